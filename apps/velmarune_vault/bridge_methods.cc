/*
 * Implements the bridge's two vault methods. Each reads string parameters from the request's
 * params through string_parameter, falling back to fixed defaults when a member is absent or not a
 * string, then runs one operation and builds a small result object. vault_pass_store passes on
 * only the top-level message of an engine failure. vault_seal has no failure path.
 */
#include "apps/velmarune_vault/bridge_methods.h"

#include "crypto_vault_engine/enclave/hardware_sealer.h"
#include "crypto_vault_engine/hex.h"

namespace velmarune {

// Set from a build-time macro.
const std::string_view kBridgeDefaultSecret = VELMARUNE_BRIDGE_DEFAULT_SECRET;

std::string_view string_parameter(const nlohmann::json& params, std::string_view name,
                                  std::string_view fallback) {
  // Non-object params such as null, arrays or strings give every parameter its fallback.
  if (!params.is_object()) return fallback;
  const auto member = params.find(name);
  // Members such as "service":null or "user":7 fall back too, as the bridge test's third store
  // shows.
  if (member == params.end() || !member->is_string()) return fallback;
  // The view refers into params, so it is valid only while the request value lives.
  return member->get_ref<const std::string&>();
}

MethodResult vault_pass_store(VaultEngine& engine, const nlohmann::json& params) {
  auto entry = store_credential(engine, string_parameter(params, "service", "service"),
                                string_parameter(params, "user", "user"),
                                string_parameter(params, "secret", kBridgeDefaultSecret));
  // Only the top-level text of a failure is passed on.
  if (!entry) return Error(entry.error().message);
  nlohmann::json result = nlohmann::json::object();
  // The stored entry's service is moved into the result, so the reply echoes the service as
  // stored, including the default "service".
  result["service"] = std::move(entry->service);
  result["status"] = "stored";
  return result;
}

MethodResult vault_seal(const nlohmann::json& params) {
  const auto secret = string_parameter(params, "secret", "PLACEHOLDER_V1");
  const SealedEnvelope envelope = seal_secret(as_bytes(secret), kStandardPcrSelection);
  nlohmann::json result = nlohmann::json::object();
  result["expected_digest"] = to_hex(envelope.pcr_digest);
  // The byte count of the sealed data, not its contents.
  result["sealed_bytes"] = envelope.sealed_data.size();
  return result;
}

}  // namespace velmarune
