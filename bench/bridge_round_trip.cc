// Round trip through the bridge: starts `PROGRAM mcp`, then writes one request and waits for
// its reply line, COUNT times, and prints the mean time per round trip.
// Usage: bridge_round_trip PROGRAM [COUNT]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Reads up to and including the next line feed, keeping any bytes after it for later.
bool read_line(int fd, std::string& pending) {
  for (;;) {
    const auto end = pending.find('\n');
    if (end != std::string::npos) {
      pending.erase(0, end + 1);
      return true;
    }
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [COUNT]\n", argv[0]);
    return 2;
  }
  const long count = argc > 2 ? std::atol(argv[2]) : 20000;
  int to_bridge[2];
  int from_bridge[2];
  if (::pipe(to_bridge) != 0 || ::pipe(from_bridge) != 0) return 1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(to_bridge[0], STDIN_FILENO);
    ::dup2(from_bridge[1], STDOUT_FILENO);
    ::close(to_bridge[1]);
    ::close(from_bridge[0]);
    char mcp[] = "mcp";
    char* child_argv[] = {argv[1], mcp, nullptr};
    ::execv(argv[1], child_argv);
    std::_Exit(127);
  }
  ::close(to_bridge[0]);
  ::close(from_bridge[1]);

  std::string pending;
  if (!read_line(from_bridge[0], pending)) return 1;  // the ready notification
  constexpr std::string_view kRequest =
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"vault/seal\",\"params\":{\"secret\":\"abc\"}}\n";
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) {
    if (::write(to_bridge[1], kRequest.data(), kRequest.size()) !=
        static_cast<ssize_t>(kRequest.size())) {
      return 1;
    }
    if (!read_line(from_bridge[0], pending)) return 1;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ::close(to_bridge[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const double micros = std::chrono::duration<double, std::micro>(elapsed).count();
  std::printf("round trip: %ld requests, %.1f us each\n", count, micros / static_cast<double>(count));
  return 0;
}
