// The bridge's vault methods: each reads its parameters from a request's "params" value and
// runs one engine operation on the run's engine. Main thread, with the run's engine.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "crypto_vault_engine/vault_engine.h"

namespace velmarune {

// The JSON-RPC error codes the bridge answers with.
inline constexpr int kParseErrorCode = -32700;
inline constexpr int kMethodNotFoundCode = -32601;
inline constexpr int kInvalidParamsCode = -32602;
inline constexpr int kVaultFailureCode = -32000;

// Stored by "vault/pass_store" when a request names no secret; a build setting.
extern const std::string_view kBridgeDefaultSecret;

// What a vault method returns: its "result" object, or the failure text of the engine
// operation.
using MethodResult = Result<nlohmann::json>;

// What any bridge method returns: its "result" value, or a JSON-RPC error.
struct RpcError {
  int code;
  std::string message;
};
using Answer = std::variant<nlohmann::json, RpcError>;

// "vault/pass_store": stores "service"/"user"/"secret" (defaults "service", "user" and the
// default secret) in the engine's password vault; result {"service", "status":"stored"}.
MethodResult vault_pass_store(VaultEngine& engine, const nlohmann::json& params);

// "vault/seal": seals "secret" (default "PLACEHOLDER_V1") to PCRs 0, 2, 7; result
// {"expected_digest", "sealed_bytes"}. Never fails.
MethodResult vault_seal(const nlohmann::json& params);

// The string member `name` of `params`, or `fallback` when `params` is not an object or the
// member is missing or not a string.
std::string_view string_parameter(const nlohmann::json& params, std::string_view name,
                                  std::string_view fallback);

}  // namespace velmarune
