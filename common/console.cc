/*
 * Implements the line-buffered console. print and print_line append to a pending buffer under the
 * console's mutex, and every complete line is handed to the sink in one write_all call. Text after
 * the last line feed waits for a later line feed or for flush. FileDescriptorSink calls write
 * until all bytes are out and retries when a call is interrupted. The two shared consoles are
 * created on first use and are never freed.
 */
#include "common/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmarune {

Status FileDescriptorSink::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Error(std::strerror(errno));
    }
    // A short write drops only the bytes taken and loops for the rest: with 10 bytes and 6
    // written, 4 remain for the next write.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return success();
}

Console& Console::standard_output() {
  // Never destroyed: worker threads may still print while the process exits.
  static auto* sink = new FileDescriptorSink(STDOUT_FILENO);
  static auto* console = new Console(*sink);
  return *console;
}

Console& Console::standard_error() {
  static auto* sink = new FileDescriptorSink(STDERR_FILENO);
  static auto* console = new Console(*sink);
  return *console;
}

Status Console::print(std::string_view text) {
  std::lock_guard lock(mutex_);
  pending_.append(text);
  return pass_on_complete_lines();
}

Status Console::print_line(std::string_view line) {
  std::lock_guard lock(mutex_);
  pending_.append(line);
  pending_.push_back('\n');
  return pass_on_complete_lines();
}

Status Console::flush() {
  std::lock_guard lock(mutex_);
  if (pending_.empty()) return success();
  std::string text;
  text.swap(pending_);
  return sink_.write_all(text);
}

Status Console::pass_on_complete_lines() {
  // The search runs backwards, so several finished lines go out in one write: with "a\nb\nc"
  // pending, "a\nb\n" is written and "c" stays.
  const auto last_line_feed = pending_.rfind('\n');
  if (last_line_feed == std::string::npos) return success();
  const std::size_t complete = last_line_feed + 1;
  // Whatever happens, the text is handed over once: a failed write is not retried later.
  Status written = sink_.write_all(std::string_view(pending_).substr(0, complete));
  pending_.erase(0, complete);
  return written;
}

void write_standard_error(std::string_view text) {
  FileDescriptorSink sink(STDERR_FILENO);
  (void)sink.write_all(text);
}

}  // namespace velmarune
