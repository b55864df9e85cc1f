#include "apps/velmarune_vault/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/utf8.h"

namespace velmarune {

Result<std::size_t> FileDescriptorSource::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(fd_, buffer, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    if (errno == EBADF) return std::size_t{0};
    return Error(std::strerror(errno));
  }
}

std::optional<std::string_view> LineReader::next_line() {
  // The previous line is done with; memory of a very long one is given back.
  if (held_line_.capacity() > 4 * buffer_.size()) std::string().swap(held_line_);
  while (!ended_) {
    const char* const start = buffer_.data() + begin_;
    const auto* line_feed = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    if (line_feed != nullptr) {
      const auto length = static_cast<std::size_t>(line_feed - start) + 1;
      begin_ += length;
      if (long_line_.empty()) return finish_line({start, length});
      long_line_.append(start, length);
      return finish_line(take_long_line());
    }
    // No line end in the buffer: keep what is there and read more.
    long_line_.append(start, end_ - begin_);
    begin_ = end_ = 0;
    const auto count = source_.read(buffer_.data(), buffer_.size());
    if (!count) break;  // a line cut short by a read failure is dropped
    if (*count == 0) {
      ended_ = true;
      if (!long_line_.empty()) return finish_line(take_long_line());
    }
    end_ = *count;
  }
  ended_ = true;
  long_line_.clear();
  return std::nullopt;
}

std::string_view LineReader::take_long_line() {
  // The next call starts a new line while the caller still reads this one.
  held_line_.swap(long_line_);
  long_line_.clear();
  return held_line_;
}

std::optional<std::string_view> LineReader::finish_line(std::string_view line) {
  if (!is_valid_utf8(line)) {
    ended_ = true;
    return std::nullopt;
  }
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  return line;
}

bool is_blank_line(std::string_view line) { return trim_unicode_white_space(line).empty(); }

}  // namespace velmarune
