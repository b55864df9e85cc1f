// Line framing of the bridge's input: standard input (or any byte source) read through a
// buffer and cut into lines, each checked to be UTF-8. One reader belongs to one thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace velmarune {

// Where input bytes come from. The real source reads a file descriptor; tests inject data
// and failures.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads at most `size` bytes: how many were read (0 at end of input), or the failure.
  virtual Result<std::size_t> read(char* buffer, std::size_t size) = 0;
};

class FileDescriptorSource final : public ByteSource {
 public:
  explicit FileDescriptorSource(int fd) : fd_(fd) {}
  // Interrupted reads are retried; a closed or invalid descriptor reads as end of input.
  Result<std::size_t> read(char* buffer, std::size_t size) override;

 private:
  int fd_;
};

class LineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 64 * 1024;

  explicit LineReader(ByteSource& source, std::size_t buffer_size = kDefaultBufferSize)
      : source_(source), buffer_(buffer_size) {}

  // The next line, without one trailing line feed and then one carriage return before it.
  // A last line without a line feed counts. Nothing at end of input, when reading fails
  // (a line cut short by the failure is dropped) or when the line is not valid UTF-8; the
  // reader then stays ended. The text stays valid until the next call.
  std::optional<std::string_view> next_line();

 private:
  std::optional<std::string_view> finish_line(std::string_view line);
  std::string_view take_long_line();

  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  std::string long_line_;  // a line that did not fit in one buffer fill
  std::string held_line_;  // the long line last handed out
  bool ended_ = false;
};

// Whether `line` (valid UTF-8) is empty or holds only characters with the Unicode
// White_Space property.
bool is_blank_line(std::string_view line);

}  // namespace velmarune
