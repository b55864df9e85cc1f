// Reading notices (both JSON forms, and what makes one unreadable) and fetching them from the
// notice URL, once at start and again at each interval.
#include "update_agent/notice_feed.h"

#include <gtest/gtest.h>

#include <thread>

#include "update_agent/digest_text.h"
#include "update_agent/testing/capturing_sink.h"
#include "update_agent/testing/temporary_directory.h"
#include "update_agent/testing/test_server.h"
#include "update_agent/testing/test_signing_key.h"
#include "update_agent/updater.h"

namespace velmarune {
namespace {

using namespace std::chrono_literals;

// The second case reorders keys and adds unknown ones, including "x" twice and "a" twice inside a
// nested object. It still reads, because only the five notice names at the top level are counted.
TEST(NoticeReaderTest, ReadsObjectAndArrayForms) {
  const UpdateMetadata full{"v0.2.0", "https://u.example/app", "ab", true, "cd"};
  const UpdateMetadata unsigned_notice{"v0.2.0", "https://u.example/app", "ab", false,
                                       std::nullopt};
  const std::pair<std::string_view, UpdateMetadata> cases[] = {
      {R"({"version_available":"v0.2.0","download_url":"https://u.example/app","sha256":"ab",
          "mandatory":true,"signature_hex":"cd"})",
       full},
      {R"( {"signature_hex":"cd","mandatory":true,"sha256":"ab","download_url":"https://u.example/app",
           "version_available":"v0.2.0","released":"2024-06-01","extra":{"a":1,"a":2},"x":1,"x":2} )",
       full},
      {R"({"version_available":"v0.2.0","download_url":"https://u.example/app","sha256":"ab",
          "mandatory":false})",
       unsigned_notice},
      {R"({"version_available":"v0.2.0","download_url":"https://u.example/app","sha256":"ab",
          "mandatory":false,"signature_hex":null})",
       unsigned_notice},
      {R"(["v0.2.0","https://u.example/app","ab",true,"cd"])", full},
      {R"(["v0.2.0","https://u.example/app","ab",false,null])", unsigned_notice},
  };
  // Every case must read successfully and equal its expected value field by field.
  for (const auto& [text, expected] : cases) {
    const Result<UpdateMetadata> notice = parse_update_metadata(text);
    ASSERT_TRUE(notice.ok()) << text << ": " << notice.error().message;
    EXPECT_EQ(*notice, expected) << text;
  }
}

// The cases cover a missing required key, a repeated notice key (even a null signature followed by
// a string), a mistyped value, arrays of four, six or mistyped values, non-container documents,
// truncated text and empty text.
TEST(NoticeReaderTest, RefusesMissingRepeatedAndMistypedKeys) {
  const std::string_view unreadable[] = {
      R"({"download_url":"https://u","sha256":"ab","mandatory":true})",
      R"({"version_available":"1","download_url":"https://u","mandatory":true})",
      R"({"version_available":"1","download_url":"https://u","sha256":"ab"})",
      R"({"version_available":"1","download_url":"https://u","sha256":"ab","sha256":"ab",
          "mandatory":true})",
      R"({"version_available":"1","version_available":"2","download_url":"https://u",
          "sha256":"ab","mandatory":true})",
      R"({"version_available":"1","download_url":"https://u","sha256":"ab","mandatory":true,
          "signature_hex":null,"signature_hex":"cd"})",
      R"({"version_available":1,"download_url":"https://u","sha256":"ab","mandatory":true})",
      R"({"version_available":"1","download_url":"https://u","sha256":"ab","mandatory":"true"})",
      R"({"version_available":"1","download_url":"https://u","sha256":"ab","mandatory":1})",
      R"({"version_available":"1","download_url":"https://u","sha256":"ab","mandatory":true,
          "signature_hex":7})",
      R"({"version_available":"1","download_url":null,"sha256":"ab","mandatory":true})",
      R"(["1","https://u","ab",true])",
      R"(["1","https://u","ab",true,null,null])",
      R"(["1","https://u","ab","true",null])",
      R"("1")",
      R"(null)",
      R"({"version_available":"1",)",
      "",
  };
  for (const std::string_view text : unreadable) {
    EXPECT_FALSE(parse_update_metadata(text).ok()) << text;
  }
  // A reader failure carries the reader's own description.
  EXPECT_EQ(parse_update_metadata("[1,]").error().message, "trailing comma at line 1 column 4");
}

// The digest is the payload's SHA-256 in hex, and the signature is made over that hex text with
// the test key, matching the key the agent is given.
std::string notice_json(const std::string& url, std::string_view payload) {
  const std::string digest = sha256_hex(as_bytes(payload));
  return R"({"version_available":"0.2.0","download_url":")" + url + R"(","sha256":")" + digest +
         R"(","mandatory":false,"signature_hex":")" + testing::sign_with_test_key(digest) + R"("})";
}

class NoticeFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& routes = server_.server();
    // The notice names /update.bin on this server, so the agent downloads the very bytes whose
    // digest the notice carries.
    routes.Get("/notice.json", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(notice_json(server_.url("/update.bin"), "new program"),
                           "application/json");
    });
    routes.Get("/update.bin", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("new program", "application/octet-stream");
    });
    routes.Get("/big.json", [](const httplib::Request&, httplib::Response& response) {
      // The body is 65538 bytes, "[" plus 65536 spaces plus "]", so it exceeds the 65536-byte cap
      // by two.
      response.set_content("[" + std::string(kMaximumNoticeSize, ' ') + "]", "application/json");
    });
    routes.Get("/garbled.json", [](const httplib::Request&, httplib::Response& response) {
      // Truncated JSON, so the fetch succeeds but reading fails.
      response.set_content("{\"version_available\":", "application/json");
    });
    routes.Get("/missing.json", [](const httplib::Request&, httplib::Response& response) {
      // The body is a readable notice, so only the 404 status can make this fetch fail.
      response.status = 404;
      response.set_content(notice_json("https://u.example/app", ""), "application/json");
    });
    server_.start();
  }

  testing::TestServer server_;
  std::shared_ptr<HttpTransport> transport_ = make_curl_transport();
};

TEST_F(NoticeFetchTest, FetchesAndReadsTheNotice) {
  const Result<UpdateMetadata> notice = fetch_notice(*transport_, server_.url("/notice.json"), 10s);
  ASSERT_TRUE(notice.ok()) << notice.error().message;
  EXPECT_EQ(notice->version_available, "0.2.0");
  EXPECT_EQ(notice->download_url, server_.url("/update.bin"));
}

TEST_F(NoticeFetchTest, FailsForStatusSizeAndUnreadableText) {
  for (const char* path : {"/missing.json", "/big.json", "/garbled.json"}) {
    EXPECT_FALSE(fetch_notice(*transport_, server_.url(path), 10s).ok()) << path;
  }
  // Three requests show that each failing path was really fetched, not refused beforehand.
  EXPECT_EQ(server_.requests(), 3);
  // Replaces the first 16 characters of the server's URL with another loopback host, keeping port
  // and path. The unchanged count afterwards shows the URL rule refused it before any request.
  const std::string refused = "http://127.0.0.2" + server_.url("/notice.json").substr(16);
  EXPECT_FALSE(fetch_notice(*transport_, refused, 10s).ok());
  EXPECT_EQ(server_.requests(), 3);
}

// Drops the test's agent once no task or check holds it, so none outlives the objects it uses.
void release_when_idle(std::shared_ptr<UpdateAgent>& agent) {
  while (agent.use_count() > 1) std::this_thread::sleep_for(1ms);
  // Reached once only the test's pointer remains; use_count includes every copy that a running
  // task or check holds.
  agent.reset();
}

Runtime& feed_runtime() {
  // The first call creates the runtime, and every agent in these tests shares it.
  static Runtime* runtime = Runtime::create().value().release();  // never destroyed
  return *runtime;
}

TEST_F(NoticeFetchTest, AgentChecksAtStartAndAtEachInterval) {
  testing::TemporaryDirectory directory;
  const auto executable = directory.path() / "velmarune-vault";
  testing::write_file(executable, "old program");
  // The wrapped real operations report the temporary file as the executable, so the swap replaces
  // it and not the test binary.
  FaultyFileOps files(FileOps::real());
  files.set_executable_path(executable);
  testing::CapturedConsole out;
  testing::CapturingSink err;

  UpdateAgentOptions options;
  options.signing_key_hex = testing::test_public_key_hex();
  options.notice_url = server_.url("/notice.json");
  // A short interval lets several checks happen within the test.
  options.notice_interval = 20ms;
  options.files = &files;
  options.console = &out.console;
  options.error_output = &err;
  auto agent = UpdateAgent::create(feed_runtime(), options);
  // The agent's first check, at start, fetches the notice, downloads and verifies the program, and
  // swaps it in.
  const bool swapped = out.sink.wait_for("Atomic binary swap successful");
  ASSERT_TRUE(swapped);
  EXPECT_EQ(testing::read_file(executable), "new program");
  // Later checks find the same version again: nothing more is announced or downloaded.
  while (server_.requests() < 6) std::this_thread::sleep_for(5ms);
  // Equal first and last positions mean the announcement appears at most once, even after several
  // checks.
  EXPECT_EQ(out.sink.text().find("New version available"),
            out.sink.text().rfind("New version available"));
  EXPECT_EQ(err.text(), "");

  // Unreadable or unreachable notices print nothing at all.
  for (const char* path : {"/garbled.json", "/missing.json", "/nothing-here"}) {
    testing::CapturedConsole quiet_out;
    testing::CapturingSink quiet_err;
    options.notice_url = server_.url(path);
    options.console = &quiet_out.console;
    options.error_output = &quiet_err;
    // Waiting for two more requests covers the check at start and at least one interval check.
    const int before = server_.requests();
    auto quiet = UpdateAgent::create(feed_runtime(), options);
    while (server_.requests() < before + 2) std::this_thread::sleep_for(5ms);
    release_when_idle(quiet);  // the next check finds the agent gone and stops
    EXPECT_EQ(quiet_out.sink.text(), "") << path;
    EXPECT_EQ(quiet_err.text(), "") << path;
  }
  release_when_idle(agent);
}

}  // namespace
}  // namespace velmarune
