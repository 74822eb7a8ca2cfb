#pragma once
// Errors are values: an operation returns either its result or a message.

#include <optional>
#include <string>
#include <utility>

namespace recmux {

// An error or none. A set value is the error's message.
using Error = std::optional<std::string>;

// A value of T, or an error message when the operation failed.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose

  // A failed result carrying `message`.
  static Result Fail(std::string message) {
    Result r;
    r.error_ = std::move(message);
    return r;
  }

  bool ok() const { return !error_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  // The message of a failed result; empty for a successful one.
  const std::string& error() const {
    static const std::string none;
    return error_ ? *error_ : none;
  }

 private:
  Result() = default;
  std::optional<T> value_;
  Error error_;
};

}  // namespace recmux
