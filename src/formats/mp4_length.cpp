#include "formats/mp4_length.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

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

// The body of `box`, read whole.
std::string BodyOf(const ReadAt& read, const Box& box) {
  return read(box.body, static_cast<size_t>(box.end - box.body));
}

// The boxes of `type` among the boxes from `from` to `to`, in order.
Result<std::vector<Box>> All(const ReadAt& read, uint64_t from, uint64_t to, std::string_view type) {
  std::vector<Box> out;
  for (uint64_t at = from; at < to;) {
    Result<Box> box = BoxAt(read, at, to);
    if (!box.ok()) return Result<std::vector<Box>>::Fail(box.error());
    if (box.value().type == type) out.push_back(box.value());
    at = box.value().end;
  }
  return out;
}

// The box at the end of the path `types` from inside `outer`.
Result<Box> Path(const ReadAt& read, const Box& outer, std::initializer_list<std::string_view> types) {
  Box at = outer;
  for (std::string_view type : types) {
    Result<Box> inner = Find(read, at.body, at.end, type);
    if (!inner.ok()) return inner;
    at = inner.value();
  }
  return at;
}

// Checks the sample tables of `trak` against a file of `size` bytes; its handler and
// sample count in *track. Every chunk the tables list must hold its samples within the
// file: an MP4 whose media data were cut short has chunk offsets or sizes past its end.
Error CheckTrack(const ReadAt& read, const Box& trak, uint64_t size, Mp4Track* track) {
  if (Result<Box> hdlr = Path(read, trak, {"mdia", "hdlr"}); hdlr.ok()) {
    const std::string h = read(hdlr.value().body, 12);
    if (h.size() == 12 && hdlr.value().end - hdlr.value().body >= 12) track->handler = h.substr(8, 4);
  }
  Result<Box> stbl = Path(read, trak, {"mdia", "minf", "stbl"});
  if (!stbl.ok()) return "a track without a sample table";
  Result<Box> stsz = Find(read, stbl.value().body, stbl.value().end, "stsz");
  Result<Box> stsc = Find(read, stbl.value().body, stbl.value().end, "stsc");
  Result<Box> stco = Find(read, stbl.value().body, stbl.value().end, "stco");
  const bool wide = !stco.ok();
  if (wide) stco = Find(read, stbl.value().body, stbl.value().end, "co64");
  if (!stsz.ok() || !stsc.ok() || !stco.ok()) return "a track without sample sizes, chunks or chunk offsets";

  const std::string sizes = BodyOf(read, stsz.value());
  const std::string chunks = BodyOf(read, stsc.value());
  const std::string offsets = BodyOf(read, stco.value());
  if (sizes.size() < 12 || chunks.size() < 8 || offsets.size() < 8) return "a sample table is cut off";
  const uint64_t uniform = Big(sizes, 4, 4), samples = Big(sizes, 8, 4);
  if (uniform == 0 && (sizes.size() - 12) / 4 < samples) return "a sample table is cut off";
  const uint64_t entries = Big(chunks, 4, 4);
  if ((chunks.size() - 8) / 12 < entries) return "a sample table is cut off";
  const size_t step = wide ? 8 : 4;
  const uint64_t chunkCount = Big(offsets, 4, 4);
  if ((offsets.size() - 8) / step < chunkCount) return "a sample table is cut off";
  track->samples = samples;

  uint64_t sample = 0;  // the next sample's number
  for (uint64_t e = 0; e < entries; ++e) {
    const uint64_t first = Big(chunks, 8 + 12 * e, 4);
    const uint64_t perChunk = Big(chunks, 12 + 12 * e, 4);
    const uint64_t next = e + 1 < entries ? Big(chunks, 8 + 12 * (e + 1), 4) : chunkCount + 1;
    if (first == 0 || next < first || next > chunkCount + 1) return "the sample tables disagree";
    for (uint64_t c = first; c < next; ++c) {
      if (perChunk > samples - sample) return "the sample tables disagree";
      uint64_t bytes = 0;
      if (uniform != 0) {
        bytes = uniform * perChunk;
      } else {
        for (uint64_t i = 0; i < perChunk; ++i) bytes += Big(sizes, 12 + 4 * (sample + i), 4);
      }
      sample += perChunk;
      const uint64_t offset = Big(offsets, 8 + step * (c - 1), step);
      if (offset > size || bytes > size - offset) return "the media data run past the end of the file";
    }
  }
  if (sample != samples) return "the sample tables disagree";
  return std::nullopt;
}

}  // namespace

size_t Mp4Summary::Count(std::string_view handler) const {
  size_t n = 0;
  for (const Mp4Track& t : tracks) n += t.handler == handler;
  return n;
}

Result<double> Mp4Length(const ReadAt& read, uint64_t size) {
  Result<Mp4Summary> mp4 = ReadMp4(read, size);
  if (!mp4.ok()) return Result<double>::Fail(mp4.error());
  return mp4.value().seconds;
}

Result<Mp4Summary> ReadMp4(const ReadAt& read, uint64_t size) {
  using R = Result<Mp4Summary>;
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
  Mp4Summary out;
  out.seconds = static_cast<double>(duration) / static_cast<double>(scale);

  // Every top-level box after the movie box lies within the file too (the media data
  // may follow the movie box).
  if (Result<std::vector<Box>> rest = All(read, moov.value().end, size, "mdat"); !rest.ok())
    return R::Fail(rest.error());
  Result<std::vector<Box>> traks = All(read, moov.value().body, moov.value().end, "trak");
  if (!traks.ok()) return R::Fail(traks.error());
  for (const Box& trak : traks.value()) {
    Mp4Track track;
    if (Error err = CheckTrack(read, trak, size, &track)) return R::Fail(*err);
    out.tracks.push_back(std::move(track));
  }
  return out;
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
  Result<Mp4Summary> mp4 = ReadMp4File(path);
  if (!mp4.ok()) return Result<double>::Fail(mp4.error());
  return mp4.value().seconds;
}

Result<Mp4Summary> ReadMp4File(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return Result<Mp4Summary>::Fail(PathError("open", path, errno));
  bool failed = false;
  int readErrno = 0;
  Result<Mp4Summary> mp4 = ReadMp4(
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
  if (failed) return Result<Mp4Summary>::Fail(PathError("read", path, readErrno));
  return mp4;
}

}  // namespace recmux
