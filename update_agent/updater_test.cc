// The update agent: notice handling (one announcement and one task per new version), the update
// task's reporting, the notice checks and the shutdown rule for swaps.
#include "update_agent/updater.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "update_agent/digest_text.h"
#include "update_agent/testing/capturing_sink.h"
#include "update_agent/testing/temporary_directory.h"
#include "update_agent/testing/test_server.h"
#include "update_agent/testing/test_signing_key.h"

namespace velmarune {
namespace {

using namespace std::chrono_literals;

// Eleven bytes, the size the success line reports.
constexpr std::string_view kPayload = "new program";

Runtime& test_runtime() {
  // Never destroyed: tasks of finished tests may still be running on it.
  static Runtime* runtime = Runtime::create().value().release();
  return *runtime;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every notice built by notice() carries the digest of kPayload, so only this route yields a
    // matching download.
    server_.server().Get("/update.bin", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(kPayload), "application/octet-stream");
    });
    // A 404 here makes the download fail before any digest check.
    server_.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
    });
    server_.start();
    // The starting executable; swaps replace it and tests compare its text afterwards.
    testing::write_file(executable_, "old program", std::filesystem::perms(0755));
    // Points files_ at this file, so a swap going through files_ replaces it.
    files_.set_executable_path(executable_);
  }

  // Update tasks use the fixture's console and files: they must be over before those go. A
  // finished task has dropped its share of the agent.
  void TearDown() override {
    // One deadline shared by all agents, so slow tasks cannot stretch teardown past 20 seconds in
    // total.
    const auto limit = std::chrono::steady_clock::now() + 20s;
    for (const auto& agent : agents_) {
      // A running update task holds its own shared pointer, so a count above one means it has not
      // finished.
      while (agent.use_count() > 1 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(1ms);
      }
      EXPECT_EQ(agent.use_count(), 1) << "an update task is still running";
    }
  }

  // Default options leave notice_url empty, so create starts no notice checks and each test drives
  // handle_notice or run_update_task itself.
  std::shared_ptr<UpdateAgent> make_agent(UpdateAgentOptions options = {}) {
    options.signing_key_hex = testing::test_public_key_hex();
    if (options.files == nullptr) options.files = &files_;
    options.console = &out_.console;
    options.error_output = &err_;
    agents_.push_back(UpdateAgent::create(test_runtime(), std::move(options)));
    return agents_.back();
  }

  UpdateMetadata notice(std::string version, std::string path = "/update.bin") {
    const std::string digest = sha256_hex(as_bytes(kPayload));
    // Fields are version, URL, digest, mandatory flag and a test-key signature over the digest
    // text.
    return {std::move(version), server_.url(path), digest, false,
            testing::sign_with_test_key(digest)};
  }

  testing::TestServer server_;
  testing::TemporaryDirectory directory_;
  std::filesystem::path executable_ = directory_.path() / "velmarune-vault";
  FaultyFileOps files_{FileOps::real()};
  testing::CapturedConsole out_;
  testing::CapturingSink err_;
  std::vector<std::shared_ptr<UpdateAgent>> agents_;
};

TEST_F(UpdaterTest, NewVersionIsAnnouncedOnceAndUpdatedOnce) {
  const auto agent = make_agent();
  const UpdateMetadata update = notice("v0.2.0");
  std::vector<std::thread> senders;
  // Nine calls in all, eight of them racing, must yield one announcement, one download request and
  // one swap.
  for (int i = 0; i < 8; ++i) senders.emplace_back([&] { handle_notice(agent, update); });
  for (auto& sender : senders) sender.join();
  handle_notice(agent, update);

  // The task runs on the runtime, so the test waits for its last line before reading the output.
  ASSERT_TRUE(out_.sink.wait_for("Atomic binary swap successful"));
  // The printed v precedes the notice's own v, giving vv0.2.0.
  EXPECT_EQ(out_.sink.text(),
            "[OTA UPDATER] New version available: vv0.2.0 (Current: v0.1.0) | Mandatory: false\n"
            "[OTA UPDATER] Securely downloading update binary vv0.2.0 from " +
                update.download_url +
                "\n[OTA UPDATER] SHA-256 integrity verified successfully for vv0.2.0 (11 bytes)\n"
                "[OTA UPDATER] Atomic binary swap successful. Updated binary in place: \"" +
                executable_.string() + "\"\n");
  EXPECT_EQ(err_.text(), "");
  EXPECT_EQ(testing::read_file(executable_), kPayload);
  // The test expects the previous binary beside it under the .old suffix.
  EXPECT_EQ(testing::read_file(directory_.path() / "velmarune-vault.old"), "old program");
  EXPECT_EQ(server_.requests(), 1);
}

TEST_F(UpdaterTest, VersionsThatAreNotNewerAreIgnoredSilently) {
  const auto agent = make_agent();
  for (const char* version :
       {"0.1.0", "0.1.0.0", " 0.1.0 ", "v0.1.0", "vvv0.1.0", "0.0.9", "beta", "V1.0"}) {
    // Each is rejected by the version comparison before mark_announced, so the set stays empty and
    // no download starts.
    handle_notice(agent, notice(version));
  }
  EXPECT_EQ(out_.sink.text(), "");
  EXPECT_TRUE(agent->announced_versions().empty());
  EXPECT_EQ(server_.requests(), 0);
}

TEST_F(UpdaterTest, FailedTaskKeepsItsVersionAnnounced) {
  const auto agent = make_agent();
  UpdateMetadata update = notice("0.3.0", "/missing");
  // Set so the announcement line shows Mandatory: true.
  update.mandatory = true;
  handle_notice(agent, update);
  // Waits for the task's error line, which ends with a newline.
  ASSERT_TRUE(err_.wait_for("\n"));
  EXPECT_EQ(err_.text(),
            "[OTA UPDATER] Background download failed: Update server returned HTTP error: 404 "
            "Not Found\n");
  // Same version with a working path: it is already announced, so nothing new is printed and the
  // binary stays old.
  handle_notice(agent, notice("0.3.0"));
  EXPECT_EQ(out_.sink.text(),
            "[OTA UPDATER] New version available: v0.3.0 (Current: v0.1.0) | Mandatory: true\n"
            "[OTA UPDATER] Securely downloading update binary v0.3.0 from " +
                update.download_url + "\n");
  EXPECT_EQ(agent->announced_versions(), std::set<std::string>{"0.3.0"});
  EXPECT_EQ(testing::read_file(executable_), "old program");
}

TEST_F(UpdaterTest, TaskReportsEachKindOfFailure) {
  const auto agent = make_agent();
  // Called directly, so each task finishes before the next line; 0.0.9 is recorded even though it
  // is rejected.
  run_update_task(agent, notice("0.0.9"));
  EXPECT_EQ(agent->announced_versions(), std::set<std::string>{"0.0.9"});

  UpdateMetadata unsigned_update = notice("0.2.0");
  unsigned_update.signature_hex.reset();
  run_update_task(agent, unsigned_update);

  // The download succeeds, but the staging write fails, which exercises the swap failure message.
  files_.fail(FaultyFileOps::Operation::kWriteFile, Error("No space left on device"));
  run_update_task(agent, notice("0.2.1"));

  EXPECT_EQ(err_.text(),
            "[OTA UPDATER] Background download failed: Available version '0.0.9' is not newer "
            "than current '0.1.0'\n"
            "[OTA UPDATER] Background download failed: [OTA SECURITY] CRITICAL: Update v0.2.0 "
            "rejected \u2014 Ed25519 signature absent. All OTA binaries MUST carry a "
            "server-signed Ed25519 signature. Unsigned binary discarded.\n"
            "[OTA UPDATER] Failed to apply binary swap: Failed to write new binary to staging "
            "path\n");
  EXPECT_EQ(testing::read_file(executable_), "old program");
}

// Passes everything on, but holds a staging write until the test lets it go.
class HeldFileOps final : public FileOps {
 public:
  explicit HeldFileOps(FileOps& inner) : inner_(inner) {}
  Result<std::filesystem::path> executable_path() override { return inner_.executable_path(); }
  std::uint64_t process_id() override { return inner_.process_id(); }
  Result<mode_t> permission_bits(const std::filesystem::path& path) override {
    return inner_.permission_bits(path);
  }
  Status write_file(const std::filesystem::path& path, ByteView bytes,
                    mode_t permissions) override {
    // Each promise can be set once, so this wrapper serves a single write_file call.
    entered_.set_value();
    // Blocks the swap, with swap_mutex_ held, until the test releases it.
    released_.get_future().wait();
    return inner_.write_file(path, bytes, permissions);
  }
  bool exists(const std::filesystem::path& path) override { return inner_.exists(path); }
  Status remove_file(const std::filesystem::path& path) override {
    return inner_.remove_file(path);
  }
  Result<LinkOutcome> hard_link(const std::filesystem::path& existing,
                                const std::filesystem::path& link) override {
    return inner_.hard_link(existing, link);
  }
  Status rename_replacing(const std::filesystem::path& from,
                          const std::filesystem::path& to) override {
    return inner_.rename_replacing(from, to);
  }
  Status sync_directory(const std::filesystem::path& directory) override {
    return inner_.sync_directory(directory);
  }

  std::promise<void> entered_;
  std::promise<void> released_;

 private:
  FileOps& inner_;
};

TEST_F(UpdaterTest, ShutdownWaitsForAStartedSwap) {
  HeldFileOps held(files_);
  UpdateAgentOptions options;
  options.files = &held;
  const auto agent = make_agent(std::move(options));
  std::thread task([&] { run_update_task(agent, notice("0.2.0")); });
  held.entered_.get_future().wait();  // the swap has started
  // Run on its own thread because shut_down blocks on the swap lock.
  auto shut_down = std::async(std::launch::async, [&] { agent->shut_down(); });
  // Still waiting after 100 ms shows shut_down is held back by the started swap.
  EXPECT_EQ(shut_down.wait_for(100ms), std::future_status::timeout);
  held.released_.set_value();
  shut_down.wait();
  // By the time shut_down returns, the swap is complete.
  EXPECT_EQ(testing::read_file(executable_), kPayload);
  EXPECT_TRUE(out_.sink.text().find("Atomic binary swap successful") != std::string::npos);
  task.join();
}

TEST_F(UpdaterTest, NoSwapStartsAfterShutdown) {
  const auto agent = make_agent();
  agent->shut_down();
  // The download still happens, but swap returns nullopt before touching any file.
  run_update_task(agent, notice("0.2.0"));
  EXPECT_EQ(testing::read_file(executable_), "old program");
  // No executable_path lookup shows the swap never reached the file operations.
  EXPECT_EQ(files_.calls(FaultyFileOps::Operation::kExecutablePath), 0);
  // A skipped swap is not an error, so nothing is reported.
  EXPECT_EQ(err_.text(), "");
}

TEST(UpdateAgentOptionsTest, NoticeUrlFromEnvironmentElseBuildSetting) {
  // The test build's notice URL setting is empty.
  EXPECT_EQ(UpdateAgentOptions::for_program(MapEnvironment(std::map<std::string, std::string>{}))
                .notice_url,
            "");
  // A set variable replaces the built-in URL.
  EXPECT_EQ(UpdateAgentOptions::for_program(
                MapEnvironment(std::map<std::string, std::string>{
                    {"VELMARUNE_UPDATE_FEED", "https://updates.example/n.json"}}))
                .notice_url,
            "https://updates.example/n.json");
  const auto options =
      UpdateAgentOptions::for_program(MapEnvironment(std::map<std::string, std::string>{}));
  // for_program takes the key built into the program, which in the test build is the test key.
  EXPECT_EQ(options.signing_key_hex, testing::test_public_key_hex());
  EXPECT_EQ(options.current_version, "0.1.0");
  EXPECT_EQ(options.download_timeout, 120s);
}

}  // namespace
}  // namespace velmarune
