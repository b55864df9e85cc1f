// The JSON-RPC side of the bridge: the message shapes it writes and the answer to one input
// line (parse, method and id rules, dispatch to the methods). Main thread, with the run's
// engine.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "apps/velmarune_vault/bridge_methods.h"
#include "crypto_vault_engine/vault_engine.h"

namespace velmarune {

// Message lines as written, without their line feed; members in byte order at every depth.

// The notification written once, before any input is read.
std::string ready_notification();

std::string success_reply(const nlohmann::json& id, const nlohmann::json& result);
// The one place where a failure becomes a JSON-RPC error object.
std::string error_reply(const nlohmann::json& id, int code, const std::string& message);

// The reply to one line that is not blank, or nothing when the line asks for none.
std::optional<std::string> answer_line(VaultEngine& engine, std::string_view line);

}  // namespace velmarune
