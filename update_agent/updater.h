// The update agent: one per process, created before the command line is read and shared with
// every background update task it starts. Its methods are safe from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "common/runtime.h"

namespace velmarune {

// The program's own version.
inline constexpr std::string_view kCurrentVersion = "0.1.0";

class UpdateAgent : public std::enable_shared_from_this<UpdateAgent> {
 public:
  static std::shared_ptr<UpdateAgent> create(Runtime& runtime);

  const std::string& current_version() const { return current_version_; }

  // Called when the command has ended, right before the process exits.
  void shut_down();

 private:
  explicit UpdateAgent(Runtime& runtime) : runtime_(runtime) {}

  [[maybe_unused]] Runtime& runtime_;
  const std::string current_version_{kCurrentVersion};
  std::mutex announced_mutex_;
  std::set<std::string> announced_versions_;
};

}  // namespace velmarune
