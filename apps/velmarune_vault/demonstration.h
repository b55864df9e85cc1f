// The `demo` command: a seven-step run across the engines with fixed inputs, printing a
// human-checkable report. Main thread, with the run's engine.
#pragma once

#include "common/console.h"
#include "crypto_vault_engine/vault_engine.h"

namespace velmarune {

Status run_demonstration(Console& console, VaultEngine& engine);

}  // namespace velmarune
