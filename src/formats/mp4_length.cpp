#include "formats/mp4_length.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.h"
#include "base/unique_fd.h"

namespace recmux {

namespace {

uint64_t Big(std::string_view b, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// One box: where its contents start and end, and its type.
struct Box {
  std::string type;
  uint64_t body = 0;  // offset of the contents
  uint64_t end = 0;   // offset just after the box
};

// The box at `offset` of an input of `size` bytes that ends at `limit`; fails when its
// header or its size does not fit.
Result<Box> BoxAt(const ReadAt& read, uint64_t offset, uint64_t limit) {
  const std::string h = read(offset, 16);
  if (h.size() < 8 || limit - offset < 8) return Result<Box>::Fail("a box header is cut off");
  Box box;
  box.type = h.substr(4, 4);
  uint64_t size = Big(h, 0, 4);
  uint64_t header = 8;
  if (size == 1) {  // a 64-bit size follows the type
    if (h.size() < 16 || limit - offset < 16) return Result<Box>::Fail("a box header is cut off");
    size = Big(h, 8, 8);
    header = 16;
  } else if (size == 0) {  // the box runs to the end
    size = limit - offset;
  }
  if (size < header || size > limit - offset)
    return Result<Box>::Fail("a box runs past the end of the file");
  box.body = offset + header;
  box.end = offset + size;
  return box;
}

// The first box of `type` among the boxes from `from` to `to`; none when there is none.
Result<Box> Find(const ReadAt& read, uint64_t from, uint64_t to, std::string_view type) {
  for (uint64_t at = from; at < to;) {
    Result<Box> box = BoxAt(read, at, to);
    if (!box.ok()) return box;
    if (box.value().type == type) return box;
    at = box.value().end;
  }
  return Result<Box>::Fail("no " + std::string(type) + " box");
}

}  // namespace

Result<double> Mp4Length(const ReadAt& read, uint64_t size) {
  using R = Result<double>;
  Result<Box> moov = Find(read, 0, size, "moov");
  if (!moov.ok()) return R::Fail(moov.error() == "no moov box" ? "no movie header" : moov.error());
  Result<Box> mvhd = Find(read, moov.value().body, moov.value().end, "mvhd");
  if (!mvhd.ok()) return R::Fail(mvhd.error() == "no mvhd box" ? "no movie header" : mvhd.error());
  const uint64_t body = mvhd.value().body;
  const std::string h = read(body, 32);
  const size_t have = static_cast<size_t>(std::min<uint64_t>(h.size(), mvhd.value().end - body));
  // Version 0: flags, two 32-bit times, the time scale, a 32-bit duration; version 1: the
  // times and the duration in 64 bits.
  const bool wide = have >= 1 && h[0] == 1;
  const size_t need = wide ? 32 : 20;
  if (have < need) return R::Fail("the movie header is cut off");
  const uint64_t scale = Big(h, wide ? 20 : 12, 4);
  const uint64_t duration = wide ? Big(h, 24, 8) : Big(h, 16, 4);
  if (scale == 0) return R::Fail("the movie header has no time scale");
  if (duration == (wide ? ~uint64_t{0} : 0xffffffffu)) return R::Fail("the movie header has no duration");
  return static_cast<double>(duration) / static_cast<double>(scale);
}

Result<double> Mp4LengthOfBytes(std::string_view bytes) {
  return Mp4Length(
      [bytes](uint64_t offset, size_t length) {
        if (offset >= bytes.size()) return std::string();
        return std::string(bytes.substr(static_cast<size_t>(offset), length));
      },
      bytes.size());
}

Result<double> Mp4LengthOfFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return Result<double>::Fail(PathError("open", path, errno));
  bool failed = false;
  int readErrno = 0;
  Result<double> length = Mp4Length(
      [&](uint64_t offset, size_t length) {
        std::string out(length, '\0');
        size_t got = 0;
        while (got < length) {
          const ssize_t n = ::pread(fd.get(), out.data() + got, length - got,
                                    static_cast<off_t>(offset + got));
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) {
            failed = true;
            readErrno = errno;
          }
          if (n <= 0) break;
          got += static_cast<size_t>(n);
        }
        out.resize(got);
        return out;
      },
      static_cast<uint64_t>(st.st_size));
  if (failed) return Result<double>::Fail(PathError("read", path, readErrno));
  return length;
}

}  // namespace recmux
