#include "base/progress_line.h"

#include <sys/ioctl.h>

#include <string>

#include "base/write_all.h"

namespace recmux {

namespace {

// Whether byte `c` continues a UTF-8 character rather than beginning one.
bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

std::string_view CutEnd(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && Continues(text[end])) --end;
  return text.substr(0, end);
}

std::string ShortenMiddle(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  if (bytes <= 3) return std::string(CutEnd(text, bytes));
  const size_t keep = bytes - 3;
  const std::string_view front = CutEnd(text, keep - keep / 2);
  size_t from = text.size() - keep / 2;
  while (from < text.size() && Continues(text[from])) ++from;
  return std::string(front) + "..." + std::string(text.substr(from));
}

size_t ProgressLine::Columns() const {
  struct winsize size {};
  if (::ioctl(fd_, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void ProgressLine::Show(std::string_view text) {
  // Back to the line's start, the text, then erase what a longer earlier text left.
  std::string shown;
  for (char c : text) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (const size_t columns = Columns(); columns > 0) shown = std::string(CutEnd(shown, columns - 1));
  // A terminal that cannot be written is no reason to fail the run: the line is a view.
  (void)WriteAll(fd_, "\r" + shown + "\x1b[K");
  shown_ = true;
}

void ProgressLine::End() {
  if (!shown_) return;
  (void)WriteAll(fd_, "\n");
  shown_ = false;
}

}  // namespace recmux
