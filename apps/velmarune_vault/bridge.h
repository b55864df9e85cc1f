// The `mcp` command: a JSON-RPC 2.0 server on standard input and output for assistant
// processes. Main thread, with the run's engine.
#pragma once

#include "common/console.h"
#include "crypto_vault_engine/vault_engine.h"

namespace velmarune {

Status run_bridge(Console& console, VaultEngine& engine);

}  // namespace velmarune
