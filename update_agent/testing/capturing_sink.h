// Test support: an output sink that keeps everything written to it, so tests can read the lines
// the update agent printed and wait for a line that a background task will print. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "common/console.h"

namespace velmarune::testing {

class CapturingSink final : public OutputSink {
 public:
  Status write_all(std::string_view bytes) override;

  std::string text() const;
  // Waits until the captured text contains `expected`; false when `limit` passed first.
  bool wait_for(std::string_view expected,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string text_;
};

// A console on a capturing sink.
struct CapturedConsole {
  CapturingSink sink;
  Console console{sink};
};

}  // namespace velmarune::testing
