// Pipes Model Context Protocol sessions into `velmarune-vault mcp` and checks every reply line
// byte for byte.
#include <gtest/gtest.h>

#include "apps/velmarune_vault/testing/bridge_texts.h"
#include "common/testing/process_runner.h"

namespace velmarune {
namespace {

using testing::ProcessOptions;
using testing::ProcessResult;

// The line the bridge prints before any reply, and the PCR digest that seal reports.
const std::string& kReady = testing::kReadyLine;
const std::string& kDigest = testing::kStandardPcrDigest;

// The whole tools/list reply on one line, listing two tools, pass_store and seal, each with input
// and output schemas. As in every reply here, object keys come in alphabetical order, so output
// must keep that order to match byte for byte.
const std::string kToolsListReply =
    R"({"id":1,"jsonrpc":"2.0","result":{"tools":[{"annotations":{"destructiveHint":true,"idemp)"
    R"(otentHint":true,"openWorldHint":false,"readOnlyHint":false,"title":"Store a credential"})"
    R"(,"description":"Encrypts the secret under this vault's host-bound master key and stores )"
    R"(it with the user under the service name, in memory until the bridge process ends; an ent)"
    R"(ry stored earlier under the same service is replaced. Returns the service name and the s)"
    R"(tatus \"stored\"; the secret is never returned.","inputSchema":{"properties":{"secret":{)"
    R"("description":"The secret to encrypt and store. Default: the vault's built-in placeholde)"
    R"(r password.","type":"string"},"service":{"description":"Name of the service the credenti)"
    R"(al is for; the vault keeps one entry per service. Default: \"service\".","type":"string")"
    R"(},"user":{"description":"User name stored with the secret. Default: \"user\".","type":"s)"
    R"(tring"}},"type":"object"},"name":"pass_store","outputSchema":{"properties":{"service":{")"
    R"(description":"Service name the entry is stored under.","type":"string"},"status":{"descr)"
    R"(iption":"Always \"stored\".","type":"string"}},"required":["service","status"],"type":"o)"
    R"(bject"},"title":"Store a credential in the password vault"},{"annotations":{"destructive)"
    R"(Hint":false,"idempotentHint":true,"openWorldHint":false,"readOnlyHint":true,"title":"Sea)"
    R"(l a secret"},"description":"Seals the secret to the simulated TPM 2.0 PCR state of PCRs )"
    R"(0, 2 and 7 and returns the size of the sealed data and the expected PCR digest. Nothing )"
    R"(is stored: the sealed envelope is neither returned nor kept.","inputSchema":{"properties)"
    R"(":{"secret":{"description":"The secret to seal. Default: \"PLACEHOLDER_V1\".","type":"st)"
    R"(ring"}},"type":"object"},"name":"seal","outputSchema":{"properties":{"expected_digest":{)"
    R"("description":"PCR digest the envelope is bound to, as 64 lower-case hex digits.","type")"
    R"(:"string"},"sealed_bytes":{"description":"Size of the sealed data in bytes (the secret's)"
    R"( size).","minimum":0,"type":"integer"}},"required":["expected_digest","sealed_bytes"],"t)"
    R"(ype":"object"},"title":"Seal a secret to the TPM PCR state"}]}})";

// `id` is spliced in as raw JSON text, so callers pass '0' or '1' without quotes. `version` is the
// protocol version the server settles on.
std::string initialize_reply(const std::string& id, const std::string& version) {
  return R"({"id":)" + id +
         R"(,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},)"
         R"("instructions":"Use pass_store to keep a credential encrypted in this vault for as )"
         R"(long as the server runs, and seal to bind a secret to the simulated TPM PCR state )"
         R"(and learn its sealed size and PCR digest.","protocolVersion":")" +
         version + R"(","serverInfo":{"name":"velmarune-vault","version":"0.1.0"}}})";
}

// Runs one session: each input line is followed by its expected reply, or by nothing.
void expect_session(const std::vector<std::pair<std::string, std::string>>& exchanges) {
  // All requests go in as one block on standard input, and the session ends when input runs out.
  // The bridge must then exit with status 0 and write nothing to standard error.
  std::string input;
  // Expected output starts with the ready line, followed by one reply line per answered request.
  std::string expected = kReady;
  for (const auto& [in, out] : exchanges) {
    input += in + "\n";
    // An empty expected reply marks a line that gets no answer, such as a notification.
    if (!out.empty()) expected += out + "\n";
  }
  ProcessOptions options;
  options.arguments = {"mcp"};
  options.standard_input = input;
  const ProcessResult result = testing::run_process(VELMARUNE_EXECUTABLE, options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.standard_output, expected);
}

// A typical client session: initialize, the initialized notification, listing tools, one call to
// each tool and a ping. A tool result carries the same object twice, as escaped JSON text in
// content and as structuredContent. Sealing 'abc' reports 3 sealed bytes.
TEST(McpEndToEndTest, AClientSession) {
  expect_session({
      {R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":)"
       R"("2025-06-18","capabilities":{},"clientInfo":{"name":"test","version":"1"}}})",
       initialize_reply("0", "2025-06-18")},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", kToolsListReply},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"seal",)"
       R"("arguments":{"secret":"abc"}}})",
       R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"{\"expected_digest\":\")" +
           kDigest +
           R"(\",\"sealed_bytes\":3}","type":"text"}],"isError":false,)"
           R"("structuredContent":{"expected_digest":")" +
           kDigest + R"(","sealed_bytes":3}}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"pass_store",)"
       R"("arguments":{"service":"github","user":"ann","secret":"hunter2"}}})",
       R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"{\"service\":\"github\",)"
       R"(\"status\":\"stored\"}","type":"text"}],"isError":false,"structuredContent":)"
       R"({"service":"github","status":"stored"}}})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"ping"})", R"({"id":4,"jsonrpc":"2.0","result":{}})"},
  });
}

// Versions 2024-11-05 and 2025-11-25 are echoed back, while an unknown version or none at all gets
// 2025-11-25. Requests without jsonrpc are still served. Method names are case-sensitive, so
// 'Ping' gets -32601. An unknown or missing tool name gets -32602, with the name after 'Unknown
// tool: '.
TEST(McpEndToEndTest, VersionsNotificationsAndToolErrors) {
  // A non-string secret falls back to the 14-byte default 'PLACEHOLDER_V1' that the schema names.
  // An array in place of the arguments object stores under the default service name 'service'.
  expect_session({
      {R"({"id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
       initialize_reply("1", "2024-11-05")},
      {R"({"id":2,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})",
       initialize_reply("2", "2025-11-25")},
      {R"({"id":3,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
       initialize_reply("3", "2025-11-25")},
      {R"({"id":4,"method":"initialize"})", initialize_reply("4", "2025-11-25")},
      // Notifications are never answered; with an id they are ordinary (unknown) requests.
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})", ""},
      {R"({"method":"notifications/anything-else"})", ""},
      {R"({"id":5,"method":"notifications/initialized"})",
       R"({"error":{"code":-32601,"message":"Method not found"},"id":5,"jsonrpc":"2.0"})"},
      // Other requests without an id are still answered.
      {R"({"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":6,"method":"Ping"})",
       R"({"error":{"code":-32601,"message":"Method not found"},"id":6,"jsonrpc":"2.0"})"},
      {R"({"id":7,"method":"tools/call","params":{"name":"unseal","arguments":{}}})",
       R"({"error":{"code":-32602,"message":"Unknown tool: unseal"},"id":7,"jsonrpc":"2.0"})"},
      {R"({"id":8,"method":"tools/call"})",
       R"({"error":{"code":-32602,"message":"Unknown tool: "},"id":8,"jsonrpc":"2.0"})"},
      // Arguments of the wrong type take the defaults, as the vault methods do.
      {R"({"id":9,"method":"tools/call","params":{"name":"seal","arguments":{"secret":42}}})",
       R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"{\"expected_digest\":\")" +
           kDigest +
           R"(\",\"sealed_bytes\":14}","type":"text"}],"isError":false,)"
           R"("structuredContent":{"expected_digest":")" +
           kDigest + R"(","sealed_bytes":14}}})"},
      {R"({"id":10,"method":"tools/call","params":{"name":"pass_store","arguments":[1]}})",
       R"({"id":10,"jsonrpc":"2.0","result":{"content":[{"text":"{\"service\":\"service\",)"
       R"(\"status\":\"stored\"}","type":"text"}],"isError":false,"structuredContent":)"
       R"({"service":"service","status":"stored"}}})"},
  });
}

}  // namespace
}  // namespace velmarune
