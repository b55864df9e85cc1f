// The `mcp` command: a JSON-RPC 2.0 server on standard input and output for assistant
// processes. Writes the ready notification, then answers one line at a time until input
// ends. Main thread, with the run's engine.
#pragma once

#include "apps/velmarune_vault/line_reader.h"
#include "common/console.h"
#include "crypto_vault_engine/vault_engine.h"

namespace velmarune {

// Success when input ends (or cannot be read, or is not UTF-8); the write failure when a
// line cannot be written, leaving the rest of the input unread.
Status run_bridge(Console& console, ByteSource& input, VaultEngine& engine);

// The same on the process's standard input.
Status run_bridge(Console& console, VaultEngine& engine);

}  // namespace velmarune
