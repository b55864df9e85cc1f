#include "update_agent/testing/capturing_sink.h"

namespace velmarune::testing {

Status CapturingSink::write_all(std::string_view bytes) {
  // Notified under the lock: a waiter that returns may destroy this sink right away.
  std::lock_guard lock(mutex_);
  text_ += bytes;
  changed_.notify_all();
  return success();
}

std::string CapturingSink::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

bool CapturingSink::wait_for(std::string_view expected, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return text_.find(expected) != std::string::npos; });
}

}  // namespace velmarune::testing
