#pragma once
// Errors are values: an operation returns either its result, a message, or the note that
// it stopped because a stop signal came (base/stop_signal.h).

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace recmux {

// An error or none. A set value is the error's message.
using Error = std::optional<std::string>;

// A value of T, or an error message when the operation failed, or neither when it stopped.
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

  // The result of an operation that stopped for a stop signal: no value, no message. The
  // callers pass it up to the session loop, which cleans up and ends the run.
  static Result Stopped() {
    Result r;
    r.stopped_ = true;
    return r;
  }

  // The failure or the stop of `other` (which is not ok), as a result of this type.
  template <class U>
  static Result From(const Result<U>& other) {
    return other.stopped() ? Stopped() : Fail(other.error());
  }

  bool ok() const { return !error_.has_value() && !stopped_; }
  bool stopped() const { return stopped_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  // The message of a failed result; empty for a successful or a stopped one.
  const std::string& error() const {
    static const std::string none;
    return error_ ? *error_ : none;
  }

 private:
  Result() = default;
  std::optional<T> value_;
  Error error_;
  bool stopped_ = false;
};

// The outcome of an operation that makes nothing but a file: done, failed or stopped.
using Status = Result<std::monostate>;

// A successful Status.
inline Status Done() { return Status(std::monostate{}); }

}  // namespace recmux
