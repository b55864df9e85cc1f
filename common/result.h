// Errors as values: every fallible operation of the program returns a Result<T> holding either
// its value or an Error (a message and the ordered chain of its causes, most direct first).
// Plain value types; no shared state, usable from any thread.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace velmarune {

struct Error {
  std::string message;
  std::vector<std::string> causes;

  Error() = default;
  explicit Error(std::string message_text) : message(std::move(message_text)) {}
  Error(std::string message_text, std::vector<std::string> cause_chain)
      : message(std::move(message_text)), causes(std::move(cause_chain)) {}

  // This error wrapped by an outer message: the outer message leads, this error's
  // message and causes follow as the cause chain.
  Error wrapped_in(std::string outer_message) const {
    std::vector<std::string> chain;
    chain.reserve(causes.size() + 1);
    chain.push_back(message);
    chain.insert(chain.end(), causes.begin(), causes.end());
    return Error(std::move(outer_message), std::move(chain));
  }

  friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit by design

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

inline Status success() { return {}; }

}  // namespace velmarune
