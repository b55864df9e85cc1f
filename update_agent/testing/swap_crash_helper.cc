// Test helper for the crash-consistency test: swaps a program file made of 'n' bytes (size and
// SHA-256 given on the command line) over the file named on the command line, which stands in
// for this process's executable, after telling the parent through standard output that the
// swap starts. The parent kills it at a random
// moment.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/console.h"
#include "update_agent/binary_swap.h"

namespace {

class DiscardingSink final : public velmarune::OutputSink {
 public:
  velmarune::Status write_all(std::string_view) override { return velmarune::success(); }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace velmarune;
  if (argc != 4) return 2;
  const Bytes payload(std::strtoull(argv[2], nullptr, 10), 'n');
  const std::string digest = argv[3];
  FaultyFileOps files(FileOps::real());
  files.set_executable_path(argv[1]);
  DiscardingSink ignored;
  Console console(ignored);
  if (::write(STDOUT_FILENO, "!", 1) != 1) return 3;
  return swap_in_executable(files, console, payload, digest).ok() ? 0 : 1;
}
