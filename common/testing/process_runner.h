// Test support: runs an executable with given arguments, environment and standard input, and
// collects its standard output, standard error and exit status. No shell in between. Any
// thread; each call is independent.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmarune::testing {

struct ProcessOptions {
  std::vector<std::string> arguments;                            // after the program path
  std::optional<std::map<std::string, std::string>> environment;  // whole environment; unset: inherit
  std::string standard_input;
  // Keep standard input open (after standard_input is written) until standard output or
  // standard error contains this text; empty: close it once written.
  std::string close_input_on_output;
  bool close_standard_output = false;  // standard output is a pipe whose reading end is closed
  std::size_t read_output_limit = 0;   // stop reading standard output (and close it) after this many bytes; 0: no limit
  std::chrono::milliseconds timeout{60000};
};

struct ProcessResult {
  int exit_status = -1;  // -1 when the process died from a signal
  int signal = 0;
  bool timed_out = false;
  std::string standard_output;
  std::string standard_error;
};

ProcessResult run_process(const std::string& executable, const ProcessOptions& options);

}  // namespace velmarune::testing
