#pragma once
// A line on a terminal that keeps being rewritten in place while a long step runs, then is
// left as it last read. Only for a terminal: a log file or a pipe never sees it.

#include <cstddef>
#include <string>
#include <string_view>

namespace recmux {

class ProgressLine {
 public:
  // Writes to the terminal open as `fd` (standard error).
  explicit ProgressLine(int fd) : fd_(fd) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The terminal's width in columns as it is now (a window may be resized between two
  // drawings), or 0 when it cannot be read (not a terminal).
  size_t Columns() const;
  // Replaces the line with `text` (control characters shown as "?", so that a name cannot
  // move the cursor), cut at its end to one column less than the terminal's width, so that
  // it never wraps (a wrapped line leaves a line behind at each redraw).
  void Show(std::string_view text);
  // Leaves the line as it reads and moves to the next, so that what is written next
  // starts on a line of its own. Nothing when nothing is shown.
  void End();

 private:
  int fd_;
  bool shown_ = false;
};

// `text` in at most `bytes` bytes: whole when it fits, else its start and end around "...",
// cut between UTF-8 characters. Bytes, not columns: a character never takes more columns
// than it has bytes, so what fits here fits on the terminal.
std::string ShortenMiddle(std::string_view text, size_t bytes);
// `text` cut at its end to at most `bytes` bytes, between UTF-8 characters.
std::string_view CutEnd(std::string_view text, size_t bytes);

}  // namespace recmux
