// The update agent: one per process, created before the command line is read and shared with
// every background update task it starts. It fetches the notice document (when one is
// configured), announces each newer version once and runs one detached task per announced
// version that downloads, verifies and swaps in the new executable. Its methods and the free
// functions below are safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/platform.h"
#include "common/runtime.h"
#include "update_agent/file_ops.h"
#include "update_agent/http_transport.h"
#include "update_agent/update_notice.h"
#include "update_agent/verified_download.h"

namespace velmarune {

// The program's own version.
inline constexpr std::string_view kCurrentVersion = "0.1.0";

struct UpdateAgentOptions {
  std::string current_version{kCurrentVersion};
  std::string signing_key_hex;  // the update service's Ed25519 public key, 64 hex digits
  std::string notice_url;       // the notice document; empty: the agent never uses the network
  std::chrono::milliseconds download_timeout = std::chrono::seconds(120);
  std::chrono::milliseconds notice_timeout = std::chrono::seconds(10);
  std::chrono::milliseconds notice_interval = std::chrono::hours(1);
  std::shared_ptr<HttpTransport> transport;  // null: libcurl, loaded at the first request
  FileOps* files = nullptr;                  // null: FileOps::real()
  Console* console = nullptr;                // null: standard output
  OutputSink* error_output = nullptr;        // null: standard error

  // What the program runs with: the signing key built into it, and the notice URL from the
  // environment variable VELMARUNE_UPDATE_FEED when it is set, else the one built in.
  static UpdateAgentOptions for_program(const Environment& environment);
};

class UpdateAgent : public std::enable_shared_from_this<UpdateAgent> {
 public:
  // The agent of the running program (UpdateAgentOptions::for_program).
  static std::shared_ptr<UpdateAgent> create(Runtime& runtime);
  // Starts the notice checks right away when `options` names a notice URL.
  static std::shared_ptr<UpdateAgent> create(Runtime& runtime, UpdateAgentOptions options);

  const std::string& current_version() const { return options_.current_version; }
  Runtime& runtime() const { return runtime_; }
  Console& console() const { return *console_.load(); }
  // From now on the agent prints its progress lines through `console` (the bridge keeps
  // standard output for protocol lines alone).
  void print_through(Console& console) { console_.store(&console); }

  // Adds `version` to the announced versions; false when it was there already.
  bool mark_announced(const std::string& version);
  std::set<std::string> announced_versions() const;

  // Downloads and verifies the executable of `notice` (progress lines on the console).
  Result<Bytes> download(const UpdateMetadata& notice) const;
  // Swaps `buffer` in as the program's executable, unless the agent has been shut down: then
  // nothing happens and nothing is returned. Two swaps never overlap.
  std::optional<Status> swap(ByteView buffer, std::string_view sha256_text);
  // Writes one line to standard error (or the configured error output).
  void report_error(std::string_view line) const;

  // Called when the command has ended, right before the process exits: waits for a swap that
  // has started, and no swap starts afterwards. Downloads still running are left to die with
  // the process.
  void shut_down();

 private:
  UpdateAgent(Runtime& runtime, UpdateAgentOptions options);
  // Fetches the notice document, hands a readable notice on, and schedules the next check.
  static void check_for_notice(const std::weak_ptr<UpdateAgent>& weak_agent);

  Runtime& runtime_;
  UpdateAgentOptions options_;
  mutable std::mutex announced_mutex_;
  std::set<std::string> announced_versions_;
  std::atomic<Console*> console_;
  std::mutex swap_mutex_;
  bool shut_down_ = false;
};

// Announces a newer, not yet announced version and starts its update task; silent otherwise.
void handle_notice(const std::shared_ptr<UpdateAgent>& agent, const UpdateMetadata& notice);

// The update task's body: re-check, download and verify, swap; failures go to standard error.
void run_update_task(const std::shared_ptr<UpdateAgent>& agent, const UpdateMetadata& notice);

}  // namespace velmarune
