// The engine commands' reports: each hands its arguments to one engine operation and prints
// the result as a tagged report through the console. Main thread, with the run's engine.
#pragma once

#include "apps/velmarune_vault/cli.h"
#include "common/console.h"
#include "crypto_vault_engine/vault_engine.h"

namespace velmarune {

Status report_seal(Console& console, const cli::Seal& command);
Status report_pass_store(Console& console, VaultEngine& engine, const cli::PassStore& command);
Status report_pass_get(Console& console, const VaultEngine& engine, const cli::PassGet& command);
Status report_shamir_split(Console& console, const cli::ShamirSplit& command);
Status report_fido2_register(Console& console, VaultEngine& engine,
                             const cli::Fido2Register& command);
Status report_metal_backup(Console& console, const cli::MetalBackup& command);

}  // namespace velmarune
