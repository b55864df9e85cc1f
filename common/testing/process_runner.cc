/*
 * Runs a child program through fork and exec with three pipes for its standard streams, then
 * drives them from one poll loop until both output pipes close or the timeout passes. The parent
 * writes standard_input as the pipe accepts it, collects output and error, and closes the input
 * pipe once input_may_close holds. Afterwards every descriptor is closed and the child is reaped
 * with waitpid for its exit status or signal. Pipe or fork failures throw std::runtime_error.
 */
#include "common/testing/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmarune::testing {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
};

Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
  return {fds[0], fds[1]};
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ProcessResult run_process(const std::string& executable, const ProcessOptions& options) {
  // Ignoring SIGPIPE makes a write to a child that closed its input return an error instead of
  // killing this process.
  std::signal(SIGPIPE, SIG_IGN);
  // O_CLOEXEC means the child keeps only the copies dup2 places on descriptors 0 to 2 once exec
  // runs.
  Pipe input = make_pipe();
  Pipe output = make_pipe();
  Pipe error = make_pipe();

  // argv[0] is the executable path; argument_texts keeps the strings alive until exec, and the
  // pointer array ends in null as exec requires.
  std::vector<std::string> argument_texts{executable};
  argument_texts.insert(argument_texts.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (auto& text : argument_texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment_texts;
  std::vector<char*> envp;
  if (options.environment) {
    // Each pair becomes NAME=value, and the child sees only these variables.
    for (const auto& [name, value] : *options.environment) environment_texts.push_back(name + "=" + value);
    for (auto& text : environment_texts) envp.push_back(text.data());
    envp.push_back(nullptr);
  }

  // With no reader left, the program's first write to standard output fails with EPIPE.
  // With no reader left, the program's first write to standard output fails with EPIPE.
  if (options.close_standard_output) close_fd(output.read_end);
  // Everything the child needs is built before fork, so the child only redirects, resets SIGPIPE
  // and execs, exiting with 127 if exec returns.
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error(std::strerror(errno));
  if (child == 0) {
    ::dup2(input.read_end, STDIN_FILENO);
    ::dup2(output.write_end, STDOUT_FILENO);
    ::dup2(error.write_end, STDERR_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    if (options.environment) {
      ::execve(executable.c_str(), argv.data(), envp.data());
    } else {
      ::execv(executable.c_str(), argv.data());
    }
    ::_exit(127);
  }
  // Without closing its own copies of the child's ends, the parent would hold the output pipes
  // open and never see end of file.
  close_fd(input.read_end);
  close_fd(output.write_end);
  close_fd(error.write_end);

  ProcessResult result;
  std::size_t written = 0;
  // Standard input closes once it is all written and the awaited output (if any) has appeared.
  const auto input_may_close = [&] {
    return written == options.standard_input.size() &&
           (options.close_input_on_output.empty() ||
            result.standard_output.find(options.close_input_on_output) != std::string::npos ||
            result.standard_error.find(options.close_input_on_output) != std::string::npos);
  };
  // With no input and no awaited text, input closes before the loop and the child sees end of file
  // at once.
  if (input_may_close()) close_fd(input.write_end);
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  char buffer[65536];
  // Only the two output pipes keep the loop running; an open input pipe alone does not.
  while (output.read_end >= 0 || error.read_end >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    if (output.read_end >= 0) fds[count++] = {output.read_end, POLLIN, 0};
    if (error.read_end >= 0) fds[count++] = {error.read_end, POLLIN, 0};
    // Input is polled only while unwritten bytes remain; afterwards it just waits for the awaited
    // text.
    if (input.write_end >= 0 && written < options.standard_input.size()) {
      fds[count++] = {input.write_end, POLLOUT, 0};
    }
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // When the deadline has passed, the child gets SIGKILL and the loop ends with timed_out set.
    if (remaining.count() <= 0) {
      result.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    // On EINTR the loop repeats with a freshly computed remaining time; any other poll failure
    // ends reading.
    if (::poll(fds, count, static_cast<int>(remaining.count())) < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count; ++i) {
      // revents also reports POLLHUP and POLLERR, so a closed pipe reaches read, gets 0 or -1, and
      // that end is closed.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == input.write_end) {
        const ssize_t n = ::write(input.write_end, options.standard_input.data() + written,
                                  options.standard_input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // A failed write, such as EPIPE after the child closed its input, closes the pipe without
        // retrying.
        if (n < 0 || input_may_close()) close_fd(input.write_end);
        continue;
      }
      const bool is_output = fds[i].fd == output.read_end;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close_fd(is_output ? output.read_end : error.read_end);
        continue;
      }
      std::string& target = is_output ? result.standard_output : result.standard_error;
      target.append(buffer, static_cast<std::size_t>(n));
      // Output is cut to the limit and the pipe closed; with a limit of 10 and 16 bytes read, the
      // first 10 are kept.
      if (is_output && options.read_output_limit != 0 &&
          result.standard_output.size() >= options.read_output_limit) {
        result.standard_output.resize(options.read_output_limit);
        close_fd(output.read_end);
      }
    }
    // Checked again after reading, since new output may hold the awaited text once all input is
    // written.
    if (input.write_end >= 0 && input_may_close()) close_fd(input.write_end);
  }
  close_fd(input.write_end);
  close_fd(output.read_end);
  close_fd(error.read_end);

  int status = 0;
  ::waitpid(child, &status, 0);
  // exit_status stays -1 when the child ended by a signal.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace velmarune::testing
