// The JSON-RPC side of the bridge: the message shapes it writes and the answer to one input
// line (parse, method and id rules, dispatch to the methods). Main thread, with the run's
// engine.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "crypto_vault_engine/vault_engine.h"

namespace velmarune {

inline constexpr int kParseErrorCode = -32700;
inline constexpr int kMethodNotFoundCode = -32601;
inline constexpr int kInvalidParamsCode = -32602;
inline constexpr int kVaultFailureCode = -32000;

// The notification written once, before any input is read.
nlohmann::json ready_notification();

nlohmann::json success_reply(nlohmann::json id, nlohmann::json result);
nlohmann::json error_reply(nlohmann::json id, int code, std::string message);

// The reply to one line that is not blank, or nothing when the line asks for none.
std::optional<nlohmann::json> answer_line(VaultEngine& engine, std::string_view line);

}  // namespace velmarune
