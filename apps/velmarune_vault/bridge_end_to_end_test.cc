// Pipes request lines into `velmarune-vault mcp` and checks every reply line byte for byte.
#include <gtest/gtest.h>

#include "apps/velmarune_vault/testing/bridge_texts.h"
#include "common/testing/process_runner.h"

namespace velmarune {
namespace {

using testing::ProcessOptions;
using testing::ProcessResult;

// Shared expected texts: kReady is the ready notification exactly as written, line feed included,
// since every expected output starts with it and the replies are appended after it.
const std::string& kReady = testing::kReadyLine;
const std::string& kDigest = testing::kStandardPcrDigest;

// Runs the built executable with the single argument "mcp" and the whole input on standard input,
// so each session ends when the process reaches end of input; other caller options, such as a
// closed standard output, are kept.
ProcessResult run_bridge_process(std::string input, ProcessOptions options = {}) {
  options.arguments = {"mcp"};
  options.standard_input = std::move(input);
  return testing::run_process(VELMARUNE_EXECUTABLE, options);
}

// The id is spliced in as JSON text the caller has already written, so callers pass "7", "null" or
// a quoted string; members follow error_reply's order: error, id, jsonrpc.
std::string not_found(const std::string& id) {
  return R"({"error":{"code":-32601,"message":"Method not found"},"id":)" + id +
         R"(,"jsonrpc":"2.0"})";
}
// A line that fails to parse always gets a null id, because no request was read to take one from.
std::string parse_error(const std::string& message) {
  return R"({"error":{"code":-32700,"message":"Parse error: )" + message +
         R"("},"id":null,"jsonrpc":"2.0"})";
}
// In these tests sealed_bytes equals the secret's byte count: "abc" gives 3, "" gives 0, the
// two-byte escaped character gives 2, and the default secret gives 14.
std::string sealed(const std::string& id, int bytes) {
  return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{"expected_digest":")" + kDigest +
         R"(","sealed_bytes":)" + std::to_string(bytes) + "}}";
}
// The service is spliced in raw, so a caller whose service needs escaping passes it already
// escaped.
std::string stored(const std::string& id, const std::string& service) {
  return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{"service":")" + service +
         R"(","status":"stored"}})";
}

// One line of a session and what it must produce.
struct Exchange {
  std::string in;   // one input line, without its line feed
  std::string out;  // the reply line, without its line feed; empty: no reply
};

// All exchanges run in one session, in order; the output must be the ready line followed by
// exactly the expected replies.
void expect_session(const std::vector<Exchange>& exchanges) {
  // Builds the input and the expected output side by side; an exchange with no reply adds its line
  // to the input and nothing to the output.
  std::string input;
  std::string expected = kReady;
  for (const auto& exchange : exchanges) {
    input += exchange.in + "\n";
    if (!exchange.out.empty()) expected += exchange.out + "\n";
  }
  const ProcessResult result = run_bridge_process(input);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.standard_output, expected);
}

// With no input at all, the process still writes the ready line and exits with status 0.
TEST(BridgeEndToEndTest, EmptyInputGivesOnlyTheReadyLine) {
  const ProcessResult result = run_bridge_process("");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_output, kReady);
  EXPECT_EQ(result.standard_error, "");
}

// Each line is parsed on its own. A method must be a string that matches exactly, case included. A
// batch array gets "not found" with a null id. Duplicate keys keep the last one, so id 3 then 4
// replies with 4. The jsonrpc member is not checked. Object ids are echoed with their members
// sorted, and -0 is echoed as -0.0. Whitespace-only lines get no reply.
TEST(BridgeEndToEndTest, FramingParsingAndMethodRules) {
  expect_session({
      {"x", parse_error("expected value at line 1 column 1")},
      {"{} x", parse_error("trailing characters at line 1 column 4")},
      {R"({"method":"other","id":7})", not_found("7")},
      {R"([{"method":"vault/seal","id":1}])", not_found("null")},
      {R"({"method":"nothing","id":{"b":1,"a":2}})", not_found(R"({"a":2,"b":1})")},
      // Two requests on one line are one parse error.
      {R"({"method":"vault/seal","id":1}{"method":"vault/seal","id":2})",
       parse_error("trailing characters at line 1 column 31")},
      // A request spread over lines is never joined.
      {R"({"method":"vault/seal",)", parse_error("EOF while parsing a value at line 1 column 23")},
      {R"("id":1})", parse_error("trailing characters at line 1 column 5")},
      {R"("vault/seal")", not_found("null")},
      {"", ""},
      {" \t ", ""},
      {"\f", ""},
      {"\xE3\x80\x80", ""},
      {"\xC2\xA0{}", parse_error("expected value at line 1 column 1")},
      {R"({"method":"VAULT/SEAL","id":2})", not_found("2")},
      {R"({"method":7,"id":"seven"})", not_found(R"("seven")")},
      {R"({"id":[1,{"z":null,"y":true}]})", not_found(R"([1,{"y":true,"z":null}])")},
      {R"({"method":"vault/seal","id":3,"id":4,"jsonrpc":"1.0"})", sealed("4", 14)},
      {R"({"method":"vault/seal"})", sealed("null", 14)},
      {R"({"method":"vault/seal","id":1,"params":{"secret":"abc"}})", sealed("1", 3)},
      {R"({"method":"vault/seal","id":1.5e300,"params":[]})", sealed("1.5e300", 14)},
      {R"({"method":"vault/seal","id":-0,"params":{"secret":42}})", sealed("-0.0", 14)},
      {R"({"method":"vault/seal","id":false,"params":{"secret":""}})", sealed("false", 0)},
      {R"({"method":"vault/seal","id":"\u00e9","params":{"secret":"\u00e9"}})",
       sealed("\"\xC3\xA9\"", 2)},
      {R"({"method":"vault/seal","id":"\t\/","params":"secret"})", sealed(R"("\t/")", 14)},
      {R"({"method":"vault/pass_store","id":1,"params":{"service":"github"}})",
       stored("1", "github")},
      {R"({"method":"vault/pass_store","id":2,"params":{}})", stored("2", "service")},
      {R"({"method":"vault/pass_store","id":3,"params":{"service":null}})", stored("3", "service")},
      {R"({"method":"vault/pass_store","id":4,"params":{"service":"github"}})",
       stored("4", "github")},
      {R"({"method":"vault/pass_store","id":5,"params":{"service":"\"q\"\n"}})",
       stored("5", R"(\"q\"\n)")},
  });
}

// CR LF, LF and CR CR LF endings are all accepted, and a last line with no line feed is still
// answered, so four requests give four replies.
TEST(BridgeEndToEndTest, LineEndsAndTheLastLine) {
  const std::string request = R"({"method":"vault/seal","id":9})";
  const ProcessResult result =
      run_bridge_process(request + "\r\n" + request + "\n" + request + "\r\r\n" + request);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_output, kReady + sealed("9", 14) + "\n" + sealed("9", 14) + "\n" +
                                        sealed("9", 14) + "\n" + sealed("9", 14) + "\n");
}

// The second line holds a byte that is not valid UTF-8. The first request is answered, the session
// then ends with status 0 and nothing on standard error, and the third request is never answered.
TEST(BridgeEndToEndTest, InvalidUtf8EndsTheSessionQuietly) {
  const std::string request = R"({"method":"vault/seal","id":1})";
  const ProcessResult result = run_bridge_process(
      request + "\n{\"method\":\"vault/seal\",\"id\":\"\xFF\"}\n" + request + "\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.standard_output, kReady + sealed("1", 14) + "\n");
}

// Each oversized or malformed line gets its own parse error and the session goes on. Nesting stops
// at column 129, the 2001-digit number is out of range, and the unterminated 64 MiB string reports
// its full length as the column. An embedded NUL and a lone surrogate escape also fail. The final
// request is still answered.
TEST(BridgeEndToEndTest, HostileLinesGetParseErrorsAndTheSessionGoesOn) {
  const std::string request = R"({"method":"vault/seal","id":1})";
  const std::string huge_string = "\"" + std::string(64 * 1024 * 1024, 'a');
  const std::string input = std::string(200'000, '[') + "\n" + "1" + std::string(2000, '0') + "\n" +
                            huge_string + "\n" + std::string("[\0]", 3) + "\n" + "\"\\uD800\"\n" +
                            request + "\n";
  const ProcessResult result = run_bridge_process(input);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_output,
            kReady + parse_error("recursion limit exceeded at line 1 column 129") + "\n" +
                parse_error("number out of range at line 1 column 2001") + "\n" +
                parse_error("EOF while parsing a string at line 1 column " +
                            std::to_string(huge_string.size())) +
                "\n" + parse_error("expected value at line 1 column 2") + "\n" +
                parse_error("unexpected end of hex escape at line 1 column 8") + "\n" +
                sealed("1", 14) + "\n");
}

// When standard output is closed, the failed write ends the process with status 1 and the error
// text on standard error, not with a signal.
TEST(BridgeEndToEndTest, AnOutputFailureIsAReportedError) {
  ProcessOptions options;
  options.close_standard_output = true;
  const ProcessResult result = run_bridge_process(R"({"method":"vault/seal"})", options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "Error: Broken pipe\n");
}

}  // namespace
}  // namespace velmarune
