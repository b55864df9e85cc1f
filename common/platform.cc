/*
 * Supplies the real Environment and Clock and the test map lookup. Each real instance is a
 * function-local static, built on first use and returned by reference for the rest of the process.
 */
#include "common/platform.h"

#include <cstdlib>

namespace velmarune {
namespace {

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    // getenv needs a null-terminated name, hence the temporary string; the value is copied out.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace

const Environment& Environment::process() {
  static const ProcessEnvironment environment;
  return environment;
}

std::optional<std::string> MapEnvironment::get(std::string_view name) const {
  const auto found = variables_.find(std::string(name));
  if (found == variables_.end()) return std::nullopt;
  return found->second;
}

const Clock& Clock::system() {
  static const SystemClock clock;
  return clock;
}

}  // namespace velmarune
