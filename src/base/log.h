#pragma once
// The log on standard error. Every line starts with the local date and time and the
// source position of the call: "2026/12/15 13:54:35 loop.cpp:42: message".

#include <string>
#include <string_view>

#include "base/format.h"

namespace recmux {

// Writes one log line for a call at `file`:`line`; adds a line end unless `msg` has one.
void LogLine(const char* file, int line, std::string_view msg);

// Whether a log line could not be written whole since the start (standard error full, or
// closed: NoteLogLost).
bool LogLost();

// Notes that no log line reaches anyone (standard error was closed at the start).
void NoteLogLost();

// Ends the process the driver's way: a log line, "panic: MSG", a blank line, exit status 2.
[[noreturn]] void FatalStop(const char* file, int line, std::string_view msg);

// While alive, log lines are appended to `*sink` instead of being written (for tests).
class LogCapture {
 public:
  explicit LogCapture(std::string* sink);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

 private:
  std::string* previous_;
};

}  // namespace recmux

// LOGF(fmt, args...): formats like Format and logs with the caller's position.
#define LOGF(...) ::recmux::LogLine(__FILE__, __LINE__, ::recmux::Format(__VA_ARGS__))
// FATAL(msg): the fatal stop, with the caller's position.
#define FATAL(msg) ::recmux::FatalStop(__FILE__, __LINE__, (msg))
