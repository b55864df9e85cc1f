// The command-line grammar: nine subcommands and their options, declared once as data. The
// parser, the help texts and the usage errors are all generated from that table. Pure
// functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace velmarune {

// The passkey pair used by `fido2-register` by default and by the demonstration.
inline constexpr std::string_view kDefaultPasskeyUser = "vault.owner@velmarune.local";
inline constexpr std::string_view kDefaultRelyingParty = "login.velmarune.dev";

namespace cli {

struct Status {};
struct Seal {
  std::string secret;
};
struct PassStore {
  std::string service;
  std::string user;
  std::string secret;
};
struct PassGet {
  std::string service;
};
struct ShamirSplit {
  std::string secret;
  std::uint64_t threshold_k = 0;
  std::uint64_t total_n = 0;
};
struct Fido2Register {
  std::string user;
  std::string rp_id;
};
struct MetalBackup {
  std::string seed;
};
struct Demo {};
struct Mcp {};

}  // namespace cli

using CliCommand = std::variant<cli::Status, cli::Seal, cli::PassStore, cli::PassGet,
                                cli::ShamirSplit, cli::Fido2Register, cli::MetalBackup,
                                cli::Demo, cli::Mcp>;

struct Cli {
  std::optional<CliCommand> command;  // absent when no subcommand was named
};

// Help was asked for (status 0, text for standard output) or the command line was rejected
// (status 2, text for standard error).
struct CliExit {
  int status = 0;
  std::string stdout_text;
  std::string stderr_text;
};

// Parses the words after the program path.
std::variant<Cli, CliExit> parse_cli(std::span<const std::string> words);

}  // namespace velmarune
