// The program's main routine: creates the update agent, parses the command line, builds the
// run's VaultEngine and dispatches exactly one command handler. Runs on the main thread only.
#pragma once

#include <span>
#include <string>

#include "apps/velmarune_vault/cli.h"
#include "common/console.h"
#include "common/platform.h"
#include "common/runtime.h"
#include "crypto_vault_engine/vault_engine.h"

namespace velmarune {

struct RunContext {
  Runtime& runtime;
  Console& console;
  const Environment& environment;
  const Clock& clock;
};

// Runs the command named by `words` (the arguments after the program path) and returns the
// exit status, having printed the command's output and any help, usage error or error report.
int run_command(std::span<const std::string> words, RunContext& context);

// Runs the handler of `cli`'s command (the demonstration when it names none).
Status dispatch(const Cli& cli, VaultEngine& engine, Console& console);

}  // namespace velmarune
