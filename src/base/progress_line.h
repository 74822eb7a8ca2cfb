#pragma once
// A line on a terminal that keeps being rewritten in place while a long step runs, then is
// left as it last read. Only for a terminal: a log file or a pipe never sees it.

#include <string_view>

namespace recmux {

class ProgressLine {
 public:
  // Writes to the terminal open as `fd` (standard error).
  explicit ProgressLine(int fd) : fd_(fd) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Replaces the line with `text` (control characters shown as "?", so that a name cannot
  // move the cursor).
  void Show(std::string_view text);
  // Leaves the line as it reads and moves to the next, so that what is written next
  // starts on a line of its own. Nothing when nothing is shown.
  void End();

 private:
  int fd_;
  bool shown_ = false;
};

}  // namespace recmux
