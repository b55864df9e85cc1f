/*
 * Turns one input line into at most one reply line. answer_line parses the line, takes method, id
 * and params from the request, looks the method up in a fixed table and calls its handler with
 * params and the engine. A handler returns an Answer, either a result value or an RpcError;
 * success_reply and error_reply wrap it in a hand-written envelope whose members are in byte
 * order. Vault methods go through from_vault, which maps any engine failure to the vault failure
 * code with its message.
 */
#include "apps/velmarune_vault/bridge_protocol.h"

#include <array>
#include <utility>
#include <variant>

#include "apps/velmarune_vault/bridge_methods.h"
#include "apps/velmarune_vault/mcp_methods.h"
#include "common/json.h"

namespace velmarune {
namespace {

using nlohmann::json;

using Handler = Answer (*)(VaultEngine& engine, const json& params);

// Adapts a vault method's Result to an Answer: a failure keeps only its message and gets
// kVaultFailureCode (-32000).
Answer from_vault(MethodResult outcome) {
  if (!outcome) return RpcError{kVaultFailureCode, outcome.error().message};
  return std::move(*outcome);
}

struct Method {
  std::string_view name;
  Handler handler;
};

// The dispatch table, searched linearly. The lambdas capture nothing, so they convert to the plain
// Handler pointer; mcp_tools_call already has the Handler signature and is stored directly.
const std::array kMethods = {
    Method{"vault/pass_store",
           [](VaultEngine& engine, const json& params) {
             return from_vault(vault_pass_store(engine, params));
           }},
    Method{"vault/seal",
           [](VaultEngine&, const json& params) { return from_vault(vault_seal(params)); }},
    Method{"initialize", [](VaultEngine&, const json& params) { return mcp_initialize(params); }},
    Method{"ping", [](VaultEngine&, const json& params) { return mcp_ping(params); }},
    Method{"tools/list", [](VaultEngine&, const json& params) { return mcp_tools_list(params); }},
    Method{"tools/call", mcp_tools_call},
};

// Exact, case-sensitive match. An empty name, which is what a request without a string method
// leaves, matches nothing and returns null.
Handler find_handler(std::string_view name) {
  for (const auto& method : kMethods) {
    if (method.name == name) return method.handler;
  }
  return nullptr;
}

}  // namespace

std::string ready_notification() {
  // Through write_json, so the members of every object come out in byte order while the array
  // keeps the order given.
  return write_json(
      {{"jsonrpc", "2.0"},
       {"method", "velmarune_vault/ready"},
       {"params",
        {{"engines_active", 14},
         {"monopolies_slain", {"1Password", "HashiCorp Vault", "YubiKey", "Bitwarden"}},
         {"status", "ready"}}}});
}

// The envelopes are written around the id and the result directly: every request pays for
// them, and their members ("error" < "id" < "jsonrpc" < "result") are already in order.
std::string success_reply(const json& id, const json& result) {
  std::string reply = "{\"id\":";
  append_json(id, reply);
  reply.append(",\"jsonrpc\":\"2.0\",\"result\":");
  append_json(result, reply);
  reply.push_back('}');
  return reply;
}

std::string error_reply(const json& id, int code, const std::string& message) {
  std::string reply = "{\"error\":{\"code\":";
  reply.append(std::to_string(code));
  reply.append(",\"message\":");
  // The message goes through append_json, so quotes and control characters in engine failure texts
  // are escaped.
  append_json(message, reply);
  reply.append("},\"id\":");
  append_json(id, reply);
  reply.append(",\"jsonrpc\":\"2.0\"}");
  return reply;
}

std::optional<std::string> answer_line(VaultEngine& engine, std::string_view line) {
  json request;
  JsonParseError parse_error;
  if (!parse_json(line, request, parse_error)) {
    // No id can be known for a line that does not parse, so the reply carries a null id.
    return error_reply(nullptr, kParseErrorCode, "Parse error: " + parse_error.describe());
  }

  // A static null value, so id and params always point at a live value; a request without an id is
  // answered with id null, and handlers receive null params.
  static const json kNoParams;  // null
  std::string_view method;
  const json* id = &kNoParams;
  const json* params = &kNoParams;
  if (request.is_object()) {
    // A non-string method, such as 7, leaves method empty, so the reply is "Method not found".
    if (const auto found = request.find("method"); found != request.end() && found->is_string()) {
      method = found->get_ref<const std::string&>();
    }
    // Non-object requests, such as arrays or bare strings, skip this block and keep a null id.
    if (const auto found = request.find("id"); found != request.end()) id = &*found;
    if (const auto found = request.find("params"); found != request.end()) params = &*found;
  }

  // Assistant clients send notifications that must not be answered, not even with an error.
  if (method.starts_with(kMcpNotificationPrefix) && !request.contains("id")) return std::nullopt;

  // The notification check above uses contains, so a request with "id":null is still answered.
  const Handler handler = find_handler(method);
  if (handler == nullptr) return error_reply(*id, kMethodNotFoundCode, "Method not found");
  // The answer holds either the result or an RpcError; only RpcError is tested for, so a result is
  // always a json value.
  const Answer answer = handler(engine, *params);
  if (const auto* error = std::get_if<RpcError>(&answer)) {
    return error_reply(*id, error->code, error->message);
  }
  return success_reply(*id, std::get<json>(answer));
}

}  // namespace velmarune
