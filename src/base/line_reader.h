#pragma once
// Splitting a file or a byte buffer into lines, the way playlists are read.
//
// A line ends at a line feed; one carriage return right before the line feed, or right
// before the end of the input, is dropped. A last line without a line feed counts; a line
// feed at the very end adds no empty line. A line longer than kMaxLineBytes (counting its
// carriage return, not its line feed) ends the lines, as does a read error; TooLong()
// and ReadErrno() tell them apart from the end of the input.

#include <cstddef>
#include <memory>
#include <string_view>

namespace recmux {

// The longest line accepted, in bytes.
inline constexpr size_t kMaxLineBytes = 65535;

// Hands out the lines of its input one at a time. A file is read in chunks into a fixed
// buffer, so memory does not grow with the file; line views are valid until the next call.
class LineReader {
 public:
  // Lines of `bytes`, which must outlive the reader.
  explicit LineReader(std::string_view bytes);
  // Lines of the open file `fd`, read from its current position; the fd stays open.
  explicit LineReader(int fd);

  // The next line in `*line`; false once the lines have ended.
  bool Next(std::string_view* line);

  // Whether the lines ended at a line longer than kMaxLineBytes (not at the end).
  bool TooLong() const { return tooLong_; }
  // The errno of a read that failed and ended the lines; 0 when none did.
  int ReadErrno() const { return readErrno_; }

 private:
  // Reads more of the file after moving the unread rest to the front; false at the end
  // of the file or on a read error.
  bool Refill();

  int fd_ = -1;
  std::unique_ptr<char[]> buf_;
  const char* data_ = nullptr;  // the input, or buf_
  size_t start_ = 0;            // first unread byte
  size_t end_ = 0;              // end of the bytes at hand
  bool eof_ = true;             // nothing more can be read into data_
  bool done_ = false;
  bool tooLong_ = false;
  int readErrno_ = 0;
};

}  // namespace recmux
