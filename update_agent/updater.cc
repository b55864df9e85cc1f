/*
 * Creates the update agent and runs its background work. create starts a notice check that
 * reschedules itself and holds only a weak pointer. A readable notice goes to handle_notice, where
 * the announced-versions set lets a single caller announce a newer version and spawn its update
 * task. That task keeps the agent alive and downloads through download_update. It then swaps under
 * swap_mutex_, the lock shut_down also takes, so a started swap finishes before shutdown returns.
 */
#include "update_agent/updater.h"

#include <unistd.h>

#include "update_agent/binary_swap.h"
#include "update_agent/build_settings.h"
#include "update_agent/notice_feed.h"

namespace velmarune {

UpdateAgentOptions UpdateAgentOptions::for_program(const Environment& environment) {
  UpdateAgentOptions options;
  options.signing_key_hex = std::string(built_in_update_signing_key());
  // A variable that is set but empty turns the checks off, whatever the build says.
  options.notice_url =
      environment.get("VELMARUNE_UPDATE_FEED").value_or(std::string(built_in_update_feed_url()));
  return options;
}

std::shared_ptr<UpdateAgent> UpdateAgent::create(Runtime& runtime) {
  return create(runtime, UpdateAgentOptions::for_program(Environment::process()));
}

std::shared_ptr<UpdateAgent> UpdateAgent::create(Runtime& runtime, UpdateAgentOptions options) {
  // The constructor is private, so std::make_shared cannot be used here.
  std::shared_ptr<UpdateAgent> agent(new UpdateAgent(runtime, std::move(options)));
  if (!agent->options_.notice_url.empty()) {
    // A weak pointer lets the agent die while a check is pending; the next check then finds
    // nothing and the chain stops.
    runtime.spawn([weak_agent = std::weak_ptr(agent)] { check_for_notice(weak_agent); });
  }
  return agent;
}

UpdateAgent::UpdateAgent(Runtime& runtime, UpdateAgentOptions options)
    : runtime_(runtime), options_(std::move(options)) {
  // Filling in the unset options here lets the other methods dereference transport, files, console
  // and error_output without checks.
  if (!options_.transport) options_.transport = make_curl_transport();
  if (options_.files == nullptr) options_.files = &FileOps::real();
  if (options_.console == nullptr) options_.console = &Console::standard_output();
  // Held in an atomic so print_through can redirect output while tasks on other threads are
  // printing.
  console_.store(options_.console);
  if (options_.error_output == nullptr) {
    // Never destroyed: tasks may still report while the process exits.
    static auto* standard_error = new FileDescriptorSink(STDERR_FILENO);
    options_.error_output = standard_error;
  }
}

void UpdateAgent::check_for_notice(const std::weak_ptr<UpdateAgent>& weak_agent) {
  const std::shared_ptr<UpdateAgent> agent = weak_agent.lock();
  if (!agent) return;
  // An unreadable or unreachable notice is not worth a word: the command goes on undisturbed.
  if (Result<UpdateMetadata> notice = fetch_notice(
          *agent->options_.transport, agent->options_.notice_url, agent->options_.notice_timeout)) {
    handle_notice(agent, *notice);
  }
  // Scheduled even when the fetch failed, so the check is retried after notice_interval.
  agent->runtime_.spawn_after(agent->options_.notice_interval,
                              [weak_agent] { check_for_notice(weak_agent); });
}

bool UpdateAgent::mark_announced(const std::string& version) {
  std::lock_guard lock(announced_mutex_);
  return announced_versions_.insert(version).second;
}

std::set<std::string> UpdateAgent::announced_versions() const {
  std::lock_guard lock(announced_mutex_);
  return announced_versions_;
}

Result<Bytes> UpdateAgent::download(const UpdateMetadata& notice) const {
  const DownloadContext context{*options_.transport, console(), options_.signing_key_hex,
                                options_.download_timeout};
  return download_update(context, notice);
}

std::optional<Status> UpdateAgent::swap(ByteView buffer, std::string_view sha256_text) {
  // The lock spans the whole swap: shut_down blocks on it until the swap ends, and two swaps
  // cannot overlap.
  std::lock_guard lock(swap_mutex_);
  if (shut_down_) return std::nullopt;
  return swap_in_executable(*options_.files, console(), buffer, sha256_text);
}

void UpdateAgent::report_error(std::string_view line) const {
  (void)options_.error_output->write_all(std::string(line) + "\n");
}

void UpdateAgent::shut_down() {
  std::lock_guard lock(swap_mutex_);
  shut_down_ = true;
}

void handle_notice(const std::shared_ptr<UpdateAgent>& agent, const UpdateMetadata& notice) {
  if (!is_newer_version(agent->current_version(), notice.version_available)) return;
  // insert succeeds only once per version, so among concurrent callers just one prints and spawns
  // a task.
  if (!agent->mark_announced(notice.version_available)) return;
  (void)agent->console().print_line(
      "[OTA UPDATER] New version available: v" + notice.version_available + " (Current: v" +
      agent->current_version() + ") | Mandatory: " + (notice.mandatory ? "true" : "false"));
  agent->runtime().spawn([agent, notice] { run_update_task(agent, notice); });
}

void run_update_task(const std::shared_ptr<UpdateAgent>& agent, const UpdateMetadata& notice) {
  // Marks the version even when the task is run directly, without handle_notice; the result is not
  // needed here.
  agent->mark_announced(notice.version_available);
  if (!is_newer_version(agent->current_version(), notice.version_available)) {
    agent->report_error("[OTA UPDATER] Background download failed: Available version '" +
                        notice.version_available + "' is not newer than current '" +
                        agent->current_version() + "'");
    return;
  }
  Result<Bytes> buffer = agent->download(notice);
  if (!buffer) {
    agent->report_error("[OTA UPDATER] Background download failed: " + buffer.error().message);
    return;
  }
  const std::optional<Status> swapped = agent->swap(*buffer, notice.sha256);
  // A nullopt result means the agent was shut down and is not reported; only an actual failure
  // reaches the error output.
  if (swapped && !*swapped) {
    agent->report_error("[OTA UPDATER] Failed to apply binary swap: " + swapped->error().message);
  }
}

}  // namespace velmarune
