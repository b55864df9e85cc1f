// The Model Context Protocol methods of the bridge, so that assistant clients can connect:
// initialize, ping, tools/list and tools/call (whose two tools run the vault methods).
// Main thread, with the run's engine.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

#include "apps/velmarune_vault/bridge_methods.h"
#include "crypto_vault_engine/vault_engine.h"

namespace velmarune {

// Protocol versions the bridge speaks, oldest first.
inline constexpr std::array<std::string_view, 4> kMcpProtocolVersions = {
    "2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};

// Notifications (methods with this prefix, sent without an id) are never answered.
inline constexpr std::string_view kMcpNotificationPrefix = "notifications/";

// The client's "protocolVersion" when the bridge speaks it, else the newest one; the
// bridge's capabilities, identity and a line of instructions.
Answer mcp_initialize(const nlohmann::json& params);

// An empty result.
Answer mcp_ping(const nlohmann::json& params);

// The "pass_store" and "seal" tools with their schemas and annotations.
Answer mcp_tools_list(const nlohmann::json& params);

// Runs the tool "name" with "arguments" as the matching vault method would; an engine failure
// is a result marked isError, an unknown tool a -32602 error.
Answer mcp_tools_call(VaultEngine& engine, const nlohmann::json& params);

}  // namespace velmarune
