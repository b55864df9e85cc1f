/*
 * Answers the bridge's Model Context Protocol requests as JSON results. initialize settles the
 * protocol version and describes the server, and ping answers with an empty object. tools/list
 * describes the two tools, and tools/call sends a tool name to the matching vault method. Each
 * tool description is rebuilt on every list call from the helpers above, pairing an input schema,
 * an output schema and behaviour annotations. A successful tool outcome is returned twice, as
 * serialized text content and as structuredContent. An engine failure becomes a result flagged
 * isError, not a protocol error.
 */
#include "apps/velmarune_vault/mcp_methods.h"

#include <algorithm>
#include <string>

#include "common/json.h"

namespace velmarune {
namespace {

using nlohmann::json;

constexpr std::string_view kServerName = "velmarune-vault";
constexpr std::string_view kServerVersion = "0.1.0";

// Builds the JSON Schema fragment for one string property, used for every string field of both
// tools.
json string_property(std::string_view description) {
  return {{"type", "string"}, {"description", description}};
}

// The annotations follow the description: storing under a service that already has an entry
// replaces it, so destructiveHint is true, and readOnlyHint is false.
json pass_store_tool() {
  json input = {{"type", "object"},
                {"properties",
                 {{"service", string_property("Name of the service the credential is for; the "
                                              "vault keeps one entry per service. Default: "
                                              "\"service\".")},
                  {"user", string_property("User name stored with the secret. Default: "
                                           "\"user\".")},
                  {"secret", string_property("The secret to encrypt and store. Default: the "
                                             "vault's built-in placeholder password.")}}}};
  json output = {{"type", "object"},
                 {"properties",
                  {{"service", string_property("Service name the entry is stored under.")},
                   {"status", string_property("Always \"stored\".")}}},
                 {"required", {"service", "status"}}};
  return {{"name", "pass_store"},
          {"title", "Store a credential in the password vault"},
          {"description",
           "Encrypts the secret under this vault's host-bound master key and stores it with the "
           "user under the service name, in memory until the bridge process ends; an entry "
           "stored earlier under the same service is replaced. Returns the service name and "
           "the status \"stored\"; the secret is never returned."},
          {"inputSchema", std::move(input)},
          {"outputSchema", std::move(output)},
          {"annotations",
           {{"title", "Store a credential"},
            {"readOnlyHint", false},
            {"destructiveHint", true},
            {"idempotentHint", true},
            {"openWorldHint", false}}}};
}

// The output schema has only the digest and the size because the envelope itself is neither
// returned nor kept, which is also why readOnlyHint is true.
json seal_tool() {
  json input = {
      {"type", "object"},
      {"properties",
       {{"secret", string_property("The secret to seal. Default: \"PLACEHOLDER_V1\".")}}}};
  json sealed_bytes = {{"type", "integer"},
                       {"minimum", 0},
                       {"description", "Size of the sealed data in bytes (the secret's size)."}};
  json output = {
      {"type", "object"},
      {"properties",
       {{"expected_digest",
         string_property("PCR digest the envelope is bound to, as 64 lower-case hex digits.")},
        {"sealed_bytes", std::move(sealed_bytes)}}},
      {"required", {"expected_digest", "sealed_bytes"}}};
  return {{"name", "seal"},
          {"title", "Seal a secret to the TPM PCR state"},
          {"description",
           "Seals the secret to the simulated TPM 2.0 PCR state of PCRs 0, 2 and 7 and returns "
           "the size of the sealed data and the expected PCR digest. Nothing is stored: the "
           "sealed envelope is neither returned nor kept."},
          {"inputSchema", std::move(input)},
          {"outputSchema", std::move(output)},
          {"annotations",
           {{"title", "Seal a secret"},
            {"readOnlyHint", true},
            {"destructiveHint", false},
            {"idempotentHint", true},
            {"openWorldHint", false}}}};
}

json text_content(std::string text) {
  return json::array({{{"type", "text"}, {"text", std::move(text)}}});
}

}  // namespace

// Example: a requested "2025-03-26" is found in kMcpProtocolVersions and echoed back, while
// "2023-01-01" or a missing protocolVersion is not found, so the last and newest entry,
// "2025-11-25", is answered.
Answer mcp_initialize(const json& params) {
  std::string_view version = kMcpProtocolVersions.back();
  const std::string_view requested = string_parameter(params, "protocolVersion", "");
  if (std::find(kMcpProtocolVersions.begin(), kMcpProtocolVersions.end(), requested) !=
      kMcpProtocolVersions.end()) {
    version = requested;
  }
  // listChanged is false because mcp_tools_list always returns the same two tools.
  return json{{"capabilities", {{"tools", {{"listChanged", false}}}}},
              {"instructions",
               "Use pass_store to keep a credential encrypted in this vault for as long as the "
               "server runs, and seal to bind a secret to the simulated TPM PCR state and learn "
               "its sealed size and PCR digest."},
              {"protocolVersion", version},
              {"serverInfo", {{"name", kServerName}, {"version", kServerVersion}}}};
}

Answer mcp_ping(const json&) { return json::object(); }

Answer mcp_tools_list(const json&) {
  return json{{"tools", json::array({pass_store_tool(), seal_tool()})}};
}

Answer mcp_tools_call(VaultEngine& engine, const json& params) {
  // Static so that arguments can point at it without a copy; a default-constructed json is null,
  // so a call without arguments hands the vault method a null value.
  static const json kNoArguments;
  const std::string_view name = string_parameter(params, "name", "");
  const json* arguments = &kNoArguments;
  if (params.is_object()) {
    // A params that is not an object, or that has no "arguments" member, leaves arguments pointing
    // at kNoArguments.
    if (const auto found = params.find("arguments"); found != params.end()) arguments = &*found;
  }

  MethodResult outcome = Error("");
  if (name == "pass_store") {
    outcome = vault_pass_store(engine, *arguments);
  } else if (name == "seal") {
    outcome = vault_seal(*arguments);
  } else {
    // A name matching neither tool, including the empty default, is a protocol-level
    // invalid-params error rather than an isError result.
    return RpcError{kInvalidParamsCode, "Unknown tool: " + std::string(name)};
  }
  if (!outcome) {
    return json{{"content", text_content(outcome.error().message)}, {"isError", true}};
  }
  // Braced-list elements are evaluated left to right, so the text is serialized from the result
  // before the result is moved into structuredContent; swapping the two entries would serialize a
  // moved-from value.
  return json{{"content", text_content(write_json(*outcome))},
              {"isError", false},
              {"structuredContent", std::move(*outcome)}};
}

}  // namespace velmarune
