#include "apps/velmarune_vault/reports.h"

#include <initializer_list>
#include <string>

namespace velmarune {
namespace {

// Prints each line with its own print call, stopping at the first that cannot be written.
Status print_lines(Console& console, std::initializer_list<std::string> lines) {
  for (const auto& line : lines) {
    if (Status printed = console.print_line(line); !printed) return printed;
  }
  return success();
}

Status not_built(std::string_view command) {
  return Error("The " + std::string(command) + " command is not built yet");
}

}  // namespace

Status report_seal(Console&, const cli::Seal&) { return not_built("seal"); }

Status report_pass_store(Console& console, VaultEngine& engine, const cli::PassStore& command) {
  auto entry = store_credential(engine, command.service, command.user, command.secret);
  if (!entry) return entry.error();
  return print_lines(console, {"[PASSWORD VAULT] Encrypted & Stored Successfully!",
                               " Service: " + entry->service, " User: " + entry->user,
                               " Nonce: " + entry->nonce_hex,
                               " Ciphertext: " + entry->ciphertext_hex});
}

Status report_pass_get(Console& console, const VaultEngine& engine, const cli::PassGet& command) {
  auto secret = retrieve_credential(engine, command.service);
  if (!secret) return secret.error();
  return print_lines(console, {"[PASSWORD VAULT] Decrypted Credential:",
                               " Service: " + command.service, " Secret: " + *secret});
}

Status report_shamir_split(Console&, const cli::ShamirSplit&) { return not_built("shamir-split"); }

Status report_fido2_register(Console&, VaultEngine&, const cli::Fido2Register&) {
  return not_built("fido2-register");
}

Status report_metal_backup(Console&, const cli::MetalBackup&) { return not_built("metal-backup"); }

}  // namespace velmarune
