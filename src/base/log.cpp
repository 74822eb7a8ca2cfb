/*
 * Builds each log line as one string, then appends it to the capture string if one is set, or else
 * writes it to standard error. A failed write sets a flag that nothing here clears. The fatal stop
 * logs through the same path before it exits.
 */
#include "base/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/write_all.h"

namespace recmux {

namespace {

std::string* g_sink = nullptr;
bool g_lost = false;

// The log header for `file`:`line` at the current local time, without the message.
std::string LogHeader(const char* file, int line) {
  // Keeps what follows the last slash: "src/base/loop.cpp" gives "loop.cpp".
  const char* base = std::strrchr(file, '/');
  base = base ? base + 1 : file;
  time_t now = std::time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d ", tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf, n > 0 ? static_cast<size_t>(n) : 0);
  out += base;
  out += ':';
  out += std::to_string(line);
  out += ": ";
  return out;
}

}  // namespace

void LogLine(const char* file, int line, std::string_view msg) {
  std::string out = LogHeader(file, line);
  out += msg;
  if (msg.empty() || msg.back() != '\n') out += '\n';
  if (g_sink) {
    *g_sink += out;
  } else if (!WriteAll(STDERR_FILENO, out)) {  // one write for the whole line
    g_lost = true;
  }
}

bool LogLost() { return g_lost; }

void NoteLogLost() { g_lost = true; }

void FatalStop(const char* file, int line, std::string_view msg) {
  LogLine(file, line, msg);
  std::string out = "panic: ";
  out += msg;
  out += "\n\n";
  // Goes to standard error even while a capture is active, unlike the log line above.
  WriteAll(STDERR_FILENO, out);
  std::exit(2);
}

// Captures nest, so they must end in reverse order of creation, and the sink must outlive its
// capture.
LogCapture::LogCapture(std::string* sink) : previous_(g_sink) { g_sink = sink; }
LogCapture::~LogCapture() { g_sink = previous_; }

}  // namespace recmux
