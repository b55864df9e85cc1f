// Host facts the program reads from the operating system: environment variables and the clock.
// Each is an interface with the real implementation here, so tests can supply their own facts.
// The real implementations only read process state and may be used from any thread.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmarune {

class Environment {
 public:
  virtual ~Environment() = default;
  // The raw bytes of the variable, or nothing when it is not set.
  virtual std::optional<std::string> get(std::string_view name) const = 0;

  // The process's own environment.
  static const Environment& process();
};

// A fixed set of variables, for tests.
class MapEnvironment final : public Environment {
 public:
  explicit MapEnvironment(std::map<std::string, std::string> variables)
      : variables_(std::move(variables)) {}
  std::optional<std::string> get(std::string_view name) const override;

 private:
  std::map<std::string, std::string> variables_;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;

  // The system's wall clock.
  static const Clock& system();
};

// A clock stopped at one instant, for tests.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point instant) : instant_(instant) {}
  std::chrono::system_clock::time_point now() const override { return instant_; }

 private:
  std::chrono::system_clock::time_point instant_;
};

}  // namespace velmarune
