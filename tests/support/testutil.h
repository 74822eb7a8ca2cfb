#pragma once
// Test support: a temporary folder per test, file helpers and running the program.

#include <string>
#include <vector>

#include "base/process.h"

namespace recmux::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder's path, without a trailing "/".
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `content` to `path` (created or truncated); aborts the test program on failure.
void WriteFile(const std::string& path, const std::string& content);
// The whole content of `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Bare names in folder `dir`, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& dir);
// Makes `path` a symbolic link to `target`.
void Symlink(const std::string& target, const std::string& path);
// The installed ffmpeg (or ffprobe) found on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

// `text` with the name of each work folder of a run (".recmux-" and six letters or
// digits, a random name) written ".recmux-WORK".
std::string WithWorkFolder(const std::string& text);

// The lines of a log, each without its header (date, time and source position) and with
// work folders named as WithWorkFolder does. A line without a header (the "panic: "
// report, say) stays whole, with `rawMark` in front.
std::vector<std::string> LogMessages(const std::string& log, const std::string& rawMark = "");

// The 17-digit local start time `ms` milliseconds after 2026-12-15 10:00:00.000 (less
// than an hour).
std::string Stamp(int ms);

}  // namespace recmux::testing
