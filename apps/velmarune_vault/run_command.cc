/*
 * Runs one invocation of the program. It parses the command line, then either prints help or a
 * usage error and exits with the parser's status, or builds a VaultEngine and dispatches the
 * chosen command to its handler. The update agent is created before parsing and is shut down on
 * both paths. dispatch maps each alternative of the command variant to one handler through
 * compile-time type checks.
 */
#include "apps/velmarune_vault/run_command.h"

#include <type_traits>

#include "apps/velmarune_vault/banner.h"
#include "apps/velmarune_vault/bridge.h"
#include "apps/velmarune_vault/demonstration.h"
#include "apps/velmarune_vault/error_report.h"
#include "apps/velmarune_vault/reports.h"
#include "update_agent/updater.h"

namespace velmarune {

Status dispatch(const Cli& cli, VaultEngine& engine, Console& console) {
  // A command line that names no subcommand runs the demonstration.
  const CliCommand command = cli.command.value_or(cli::Demo{});
  return std::visit(
      [&](const auto& chosen) -> Status {
        using Chosen = std::decay_t<decltype(chosen)>;
        if constexpr (std::is_same_v<Chosen, cli::Status>) return print_banner(console);
        if constexpr (std::is_same_v<Chosen, cli::Seal>) return report_seal(console, chosen);
        if constexpr (std::is_same_v<Chosen, cli::PassStore>) {
          return report_pass_store(console, engine, chosen);
        }
        if constexpr (std::is_same_v<Chosen, cli::PassGet>) {
          return report_pass_get(console, engine, chosen);
        }
        if constexpr (std::is_same_v<Chosen, cli::ShamirSplit>) {
          return report_shamir_split(console, chosen);
        }
        if constexpr (std::is_same_v<Chosen, cli::Fido2Register>) {
          return report_fido2_register(console, engine, chosen);
        }
        if constexpr (std::is_same_v<Chosen, cli::MetalBackup>) {
          return report_metal_backup(console, chosen);
        }
        if constexpr (std::is_same_v<Chosen, cli::Demo>) {
          return run_demonstration(console, engine);
        }
        if constexpr (std::is_same_v<Chosen, cli::Mcp>) return run_bridge(console, engine);
      },
      command);
}

int run_command(std::span<const std::string> words, RunContext& context) {
  const auto agent = UpdateAgent::create(context.runtime);

  auto parsed = parse_cli(words);
  if (auto* exit = std::get_if<CliExit>(&parsed)) {
    // Help and usage errors end the run here, so the agent is stopped before their text is
    // written; a failed write of stdout_text is reported in place of the parser's exit status.
    agent->shut_down();
    if (!exit->stdout_text.empty()) {
      if (Status printed = context.console.print(exit->stdout_text); !printed) {
        return report_result(printed);
      }
    }
    write_standard_error(exit->stderr_text);
    return exit->status;
  }

  const Cli& command_line = std::get<Cli>(parsed);
  // An assistant client reads standard output as protocol lines only.
  if (command_line.command && std::holds_alternative<cli::Mcp>(*command_line.command)) {
    agent->print_through(Console::standard_error());
  }
  Status result = [&] {
    // Built inside the lambda so the engine is destroyed before the flush and the agent shutdown
    // below.
    VaultEngine engine(derive_master_key(context.environment), context.clock);
    return dispatch(command_line, engine, context.console);
  }();
  // A report line may still sit in the buffer when the command stopped half-way.
  if (Status flushed = context.console.flush(); result && !flushed) result = flushed;
  agent->shut_down();
  return report_result(result);
}

}  // namespace velmarune
