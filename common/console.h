// The process-wide console writer. Standard output goes through one line-buffered writer that
// is locked for each whole print call, so text printed by the update agent's worker threads
// never splits a line of the command's report. Safe to call from any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velmarune {

// Where console bytes end up. The real sink writes to a file descriptor; tests inject failures.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes every byte or fails with the system's description of the fault ("Broken pipe").
  virtual Status write_all(std::string_view bytes) = 0;
};

class FileDescriptorSink final : public OutputSink {
 public:
  explicit FileDescriptorSink(int fd) : fd_(fd) {}
  Status write_all(std::string_view bytes) override;

 private:
  int fd_;
};

class Console {
 public:
  explicit Console(OutputSink& sink) : sink_(sink) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The writer of standard output shared by the whole process.
  static Console& standard_output();
  // The same for standard error, for lines that must stay off standard output.
  static Console& standard_error();

  // Appends `text`; everything up to its last line feed is passed on to the sink.
  Status print(std::string_view text);
  // Prints `line` followed by one line feed, as one call.
  Status print_line(std::string_view line);
  // Passes on whatever is still buffered (text after the last line feed).
  Status flush();

 private:
  Status pass_on_complete_lines();

  OutputSink& sink_;
  std::mutex mutex_;
  std::string pending_;
};

// Writes an error report to standard error, unbuffered. Failures are ignored: there is
// nowhere left to report them.
void write_standard_error(std::string_view text);

}  // namespace velmarune
