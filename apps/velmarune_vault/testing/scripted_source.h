// Test support: a byte source that hands out prepared chunks of input, then the end of input
// or a read failure. One thread at a time.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "apps/velmarune_vault/line_reader.h"

namespace velmarune::testing {

// Hands out its chunks one read at a time (cut to the reader's buffer), then a failure or
// the end of input.
class ScriptedSource final : public ByteSource {
 public:
  explicit ScriptedSource(std::vector<std::string> chunks, bool fail_at_end = false)
      : chunks_(chunks.begin(), chunks.end()), fail_at_end_(fail_at_end) {}

  Result<std::size_t> read(char* buffer, std::size_t size) override {
    if (before_read) before_read();
    ++reads;
    if (chunks_.empty()) {
      if (fail_at_end_) return Error("Input/output error");
      return std::size_t{0};
    }
    std::string& chunk = chunks_.front();
    const std::size_t count = std::min(size, chunk.size());
    chunk.copy(buffer, count);
    chunk.erase(0, count);
    if (chunk.empty()) chunks_.pop_front();
    return count;
  }

  int reads = 0;
  std::function<void()> before_read;  // called at the start of every read

 private:
  std::deque<std::string> chunks_;
  bool fail_at_end_;
};

}  // namespace velmarune::testing
