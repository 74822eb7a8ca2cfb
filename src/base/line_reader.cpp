#include "base/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace recmux {

namespace {

// Room for the longest line with its line feed, and as much again for the next read.
constexpr size_t kBufferBytes = 2 * (kMaxLineBytes + 1);

std::string_view DropCr(std::string_view s) {
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

}  // namespace

LineReader::LineReader(std::string_view bytes)
    : data_(bytes.data()), end_(bytes.size()), eof_(true) {}

LineReader::LineReader(int fd)
    : fd_(fd), buf_(new char[kBufferBytes]), data_(buf_.get()), eof_(false) {}

bool LineReader::Refill() {
  size_t rest = end_ - start_;
  if (start_ > 0 && rest > 0) std::memmove(buf_.get(), buf_.get() + start_, rest);
  start_ = 0;
  end_ = rest;
  for (;;) {
    ssize_t n = ::read(fd_, buf_.get() + end_, kBufferBytes - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readErrno_ = errno;
    if (n <= 0) return false;  // end of file, or a read error: the input ends here
    end_ += static_cast<size_t>(n);
    return true;
  }
}

bool LineReader::Next(std::string_view* line) {
  while (!done_) {
    const char* from = data_ + start_;
    size_t avail = end_ - start_;
    // memchr needs a valid pointer even for no bytes, and an empty view may have none.
    if (const void* lf = avail ? std::memchr(from, '\n', avail) : nullptr) {
      size_t len = static_cast<size_t>(static_cast<const char*>(lf) - from);
      if (len > kMaxLineBytes) {
        tooLong_ = true;
        break;
      }
      *line = DropCr(std::string_view(from, len));
      start_ += len + 1;
      return true;
    }
    if (avail > kMaxLineBytes) {
      tooLong_ = true;
      break;
    }
    if (eof_ || !Refill()) {
      eof_ = true;
      if (end_ == start_) break;
      *line = DropCr(std::string_view(data_ + start_, end_ - start_));
      start_ = end_;
      return true;
    }
  }
  done_ = true;
  return false;
}

}  // namespace recmux
