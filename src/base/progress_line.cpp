#include "base/progress_line.h"

#include <string>

#include "base/write_all.h"

namespace recmux {

void ProgressLine::Show(std::string_view text) {
  // Back to the line's start, the text, then erase what a longer earlier text left.
  std::string out = "\r";
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  out += "\x1b[K";
  // A terminal that cannot be written is no reason to fail the run: the line is a view.
  (void)WriteAll(fd_, out);
  shown_ = true;
}

void ProgressLine::End() {
  if (!shown_) return;
  (void)WriteAll(fd_, "\n");
  shown_ = false;
}

}  // namespace recmux
