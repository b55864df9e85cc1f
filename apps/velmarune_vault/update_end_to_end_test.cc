// The update agent through the real program: the test build of the executable (which trusts the
// test signing key) is copied into a temporary directory, started as `mcp` with its notice URL
// pointing at an in-process server, and replaces itself with the announced release.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/testing/process_runner.h"
#include "update_agent/digest_text.h"
#include "update_agent/testing/temporary_directory.h"
#include "update_agent/testing/test_server.h"
#include "update_agent/testing/test_signing_key.h"

namespace velmarune {
namespace {

using testing::ProcessOptions;
using testing::read_file;

TEST(UpdateEndToEndTest, RunningProgramSwapsInTheAnnouncedRelease) {
  testing::TemporaryDirectory directory;
  const auto program = directory.path() / "velmarune-vault";
  std::filesystem::copy_file(VELMARUNE_TEST_KEY_EXECUTABLE, program);
  const std::string old_bytes = read_file(program);
  // The new release is the same program with a few bytes more: it still runs.
  const std::string new_bytes = old_bytes + "\nvelmarune end-to-end release marker\n";
  const std::string digest = sha256_hex(as_bytes(new_bytes));

  testing::TestServer server;
  server.server().Get("/update.bin", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(new_bytes, "application/octet-stream");
  });
  server.server().Get("/notice.json", [&](const httplib::Request&, httplib::Response& response) {
    const nlohmann::json notice = {{"version_available", "0.2.0"},
                                   {"download_url", server.url("/update.bin")},
                                   {"sha256", digest},
                                   {"mandatory", false},
                                   {"signature_hex", testing::sign_with_test_key(digest)}};
    response.set_content(notice.dump(), "application/json");
  });
  server.start();

  ProcessOptions options;
  options.arguments = {"mcp"};
  options.environment =
      std::map<std::string, std::string>{{"VELMARUNE_UPDATE_FEED", server.url("/notice.json")}};
  options.close_input_on_output = "Atomic binary swap successful";
  options.timeout = std::chrono::seconds(30);
  const auto result = testing::run_process(program.string(), options);

  if (result.standard_error.find("The bridge is not built yet") != std::string::npos) {
    // `mcp` is the one command that keeps the program running; without it the program ends
    // before any update can arrive.
    GTEST_SKIP() << "this build has no bridge, so mcp ends at once";
  }
  ASSERT_FALSE(result.timed_out) << result.standard_output << result.standard_error;
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  for (const std::string& line :
       {std::string("[OTA UPDATER] New version available: v0.2.0 (Current: v0.1.0) | Mandatory: "
                    "false\n"),
        "[OTA UPDATER] Securely downloading update binary v0.2.0 from " +
            server.url("/update.bin") + "\n",
        "[OTA UPDATER] SHA-256 integrity verified successfully for v0.2.0 (" +
            std::to_string(new_bytes.size()) + " bytes)\n",
        "[OTA UPDATER] Atomic binary swap successful. Updated binary in place: \"" +
            program.string() + "\"\n"}) {
    // Under `mcp` the agent keeps standard output for protocol lines.
    EXPECT_NE(result.standard_error.find(line), std::string::npos) << line;
    EXPECT_EQ(result.standard_output.find(line), std::string::npos) << line;
  }
  // Compared as booleans: a dump of two executables helps nobody.
  EXPECT_TRUE(read_file(program) == new_bytes);
  EXPECT_TRUE(read_file(directory.path() / "velmarune-vault.old") == old_bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()),
                          std::filesystem::directory_iterator()),
            2);  // no staging file left

  // The swapped-in program starts and works.
  ProcessOptions help;
  help.arguments = {"--help"};
  help.environment = std::map<std::string, std::string>{};
  const auto rerun = testing::run_process(program.string(), help);
  EXPECT_EQ(rerun.exit_status, 0);
  EXPECT_TRUE(rerun.standard_output.starts_with("Velmarune Hardware Cryptographic Vault"));
}

TEST(UpdateEndToEndTest, OneShotCommandWithoutNoticeUrlNeverLoadsLibcurl) {
  // The dynamic loader lists every library it opens, dlopen included, when LD_DEBUG asks.
  ProcessOptions options;
  options.arguments = {"pass-get", "-s", "mail"};
  options.environment = std::map<std::string, std::string>{{"LD_DEBUG", "files"}};
  const auto result = testing::run_process(VELMARUNE_EXECUTABLE, options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.standard_error.find("Error: Service not found in vault: mail"),
            std::string::npos);
  EXPECT_EQ(result.standard_error.find("libcurl"), std::string::npos);
}

}  // namespace
}  // namespace velmarune
