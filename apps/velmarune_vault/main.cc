// Process entry: builds the run time, runs the one command on the main thread and turns its
// result into the exit status.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "apps/velmarune_vault/run_command.h"

int main(int argc, char** argv) {
  using namespace velmarune;
  // A closed output pipe is reported as a write error, never as a signal death.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    auto runtime = Runtime::create();
    if (!runtime) {
      write_standard_error("Failed building the Runtime: " + runtime.error().message + "\n");
      std::_Exit(101);
    }
    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    RunContext context{**runtime, Console::standard_output(), Environment::process(),
                       Clock::system()};
    const int status = run_command(words, context);
    (*runtime)->abandon();
    // Update tasks still running are abandoned: the process ends without waiting for them.
    std::_Exit(status);
  } catch (const std::exception& failure) {
    write_standard_error(std::string("Error: ") + failure.what() + "\n");
    std::_Exit(1);
  }
}
