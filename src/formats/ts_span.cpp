#include "formats/ts_span.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "base/errno_text.h"
#include "base/format.h"
#include "formats/ts_streams.h"
#include "base/unique_fd.h"

namespace recmux {

namespace {

constexpr size_t kPacket = 188;
// Bytes read at each end: the head for the first time stamps (B-frames put the earliest a
// few frames in), the tail for the last ones (a large picture spans many packets).
constexpr size_t kHeadBytes = 256 * 1024;
constexpr size_t kTailBytes = 1024 * 1024;
constexpr uint64_t kWrap = uint64_t{1} << 33;  // the 90 kHz clock wraps at 33 bits

uint8_t At(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// Reads `length` bytes at `offset` of `fd` into *out (fewer at the end of the file).
Error ReadAt(int fd, uint64_t offset, size_t length, const std::string& path, std::string* out) {
  out->assign(length, '\0');
  size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, out->data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PathError("read", path, errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out->resize(got);
  return std::nullopt;
}

// Calls `onPts(pts)` for each PES start of the PIDs `pids` in `bytes` that carries a
// presentation time stamp. Packets are found by their sync byte at 188-byte steps from the
// first offset where two follow each other.
template <class F>
void EachPts(std::string_view bytes, const std::set<uint16_t>& pids, F&& onPts) {
  size_t start = 0;
  while (start + kPacket < bytes.size() && !(At(bytes, start) == 0x47 && At(bytes, start + kPacket) == 0x47))
    ++start;
  for (size_t p = start; p + kPacket <= bytes.size(); p += kPacket) {
    std::string_view pkt = bytes.substr(p, kPacket);
    if (At(pkt, 0) != 0x47 || !(At(pkt, 1) & 0x40)) continue;  // no sync, or no PES start
    const uint16_t pid = static_cast<uint16_t>((At(pkt, 1) & 0x1f) << 8 | At(pkt, 2));
    if (!pids.count(pid)) continue;
    const int control = (At(pkt, 3) >> 4) & 0x3;
    size_t at = 4;
    if (control == 2 || control == 0) continue;  // no payload
    if (control == 3) at += 1 + size_t{At(pkt, 4)};
    if (at + 14 > kPacket) continue;
    if (!(At(pkt, at) == 0 && At(pkt, at + 1) == 0 && At(pkt, at + 2) == 1)) continue;
    if (!(At(pkt, at + 7) & 0x80)) continue;  // no PTS
    const size_t t = at + 9;
    const uint64_t pts = (uint64_t{At(pkt, t)} >> 1 & 0x7) << 30 | uint64_t{At(pkt, t + 1)} << 22 |
                         (uint64_t{At(pkt, t + 2)} >> 1) << 15 | uint64_t{At(pkt, t + 3)} << 7 |
                         uint64_t{At(pkt, t + 4)} >> 1;
    onPts(pts);
  }
}

// Opens the regular file at `path` for reading, without waiting on a FIFO or a device, and
// puts its size in *size; fails with the reason.
Result<UniqueFd> OpenRegular(const std::string& path, uint64_t* size) {
  using R = Result<UniqueFd>;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return R::Fail(PathError("open", path, errno));
  if (!S_ISREG(st.st_mode)) return R::Fail(Format("%s: not a regular file", path));
  *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

// Where a packet's payload begins (after its header and adaptation field); 0 for a packet
// without payload or with an adaptation field that fills it.
size_t PayloadAt(std::string_view pkt) {
  const int control = (At(pkt, 3) >> 4) & 0x3;
  if (control == 0 || control == 2) return 0;
  const size_t at = control == 3 ? 5 + size_t{At(pkt, 4)} : 4;
  return at < kPacket ? at : 0;
}

}  // namespace

Result<std::string> ReadWholeTs(const std::string& path, uint64_t limit) {
  using R = Result<std::string>;
  uint64_t size = 0;
  Result<UniqueFd> fd = OpenRegular(path, &size);
  if (!fd.ok()) return R::Fail(fd.error());
  if (size > limit) return R::Fail(Format("%s: more than %d bytes", path, limit));
  std::string bytes;
  if (Error err = ReadAt(fd.value().get(), 0, static_cast<size_t>(size), path, &bytes)) return R::Fail(*err);
  return bytes;
}

std::optional<std::string> WithoutCutOffPes(std::string_view bytes) {
  Result<TsStreams> streams = ParseTsStreams(bytes);
  if (!streams.ok()) return std::nullopt;
  std::set<uint16_t> pids;
  for (const TsStream& s : streams.value().streams)
    if (s.kind != EsKind::Other) pids.insert(s.pid);
  // Each stream's latest PES: where it starts, and whether all of it is in.
  struct Latest {
    size_t start = 0;
    uint64_t want = 0;  // its bytes from the start code on; 0: no length given
    uint64_t have = 0;
    bool whole = false;
  };
  std::map<uint16_t, Latest> latest;
  size_t first = 0;
  while (first + kPacket < bytes.size() && !(At(bytes, first) == 0x47 && At(bytes, first + kPacket) == 0x47))
    ++first;
  size_t end = first;
  for (; end + kPacket <= bytes.size() && At(bytes, end) == 0x47; end += kPacket) {
    std::string_view pkt = bytes.substr(end, kPacket);
    const uint16_t pid = static_cast<uint16_t>((At(pkt, 1) & 0x1f) << 8 | At(pkt, 2));
    const size_t at = PayloadAt(pkt);
    if (!pids.count(pid) || at == 0) continue;
    const uint64_t payload = kPacket - at;
    if (At(pkt, 1) & 0x40) {
      Latest l{end};
      if (payload >= 6 && At(pkt, at) == 0 && At(pkt, at + 1) == 0 && At(pkt, at + 2) == 1)
        if (const uint64_t length = uint64_t{At(pkt, at + 4)} << 8 | At(pkt, at + 5); length != 0) l.want = 6 + length;
      latest[pid] = l;
    }
    auto it = latest.find(pid);
    if (it == latest.end()) continue;  // the rest of a PES begun before these bytes
    it->second.have += payload;
    if (it->second.want != 0 && it->second.have >= it->second.want) it->second.whole = true;
  }
  std::string out(bytes.substr(0, first));
  out.reserve(end);
  for (size_t p = first; p < end; p += kPacket) {
    const uint16_t pid = static_cast<uint16_t>((At(bytes, p + 1) & 0x1f) << 8 | At(bytes, p + 2));
    auto it = latest.find(pid);
    if (it != latest.end() && !it->second.whole && p >= it->second.start) continue;
    out.append(bytes.substr(p, kPacket));
  }
  return out;
}

Result<double> TsSpanSeconds(const std::string& path) {
  using R = Result<double>;
  Result<TsStreams> streams = ReadTsStreams(path);
  if (!streams.ok()) return R::Fail(streams.error());
  std::set<uint16_t> pids;
  for (const TsStream& s : streams.value().streams)
    if (s.kind != EsKind::Other) pids.insert(s.pid);
  if (pids.empty()) return R::Fail(Format("%s: no audio or video stream", path));

  uint64_t size = 0;
  Result<UniqueFd> opened = OpenRegular(path, &size);
  if (!opened.ok()) return R::Fail(opened.error());
  const UniqueFd& fd = opened.value();

  std::string head, tail;
  if (Error err = ReadAt(fd.get(), 0, kHeadBytes, path, &head)) return R::Fail(*err);
  const uint64_t tailFrom = size > kTailBytes ? size - kTailBytes : 0;
  if (Error err = ReadAt(fd.get(), tailFrom, kTailBytes, path, &tail)) return R::Fail(*err);

  // The first time stamp read is the reference; the others are taken as distances from it
  // on the wrapping clock, within half its range either way.
  bool any = false;
  uint64_t ref = 0;
  int64_t lowest = 0, highest = 0;
  auto take = [&](uint64_t pts) {
    if (!any) {
      any = true;
      ref = pts;
    }
    int64_t d = static_cast<int64_t>((pts - ref) % kWrap);
    if (d >= static_cast<int64_t>(kWrap / 2)) d -= static_cast<int64_t>(kWrap);
    lowest = std::min(lowest, d);
    highest = std::max(highest, d);
  };
  EachPts(head, pids, take);
  EachPts(tail, pids, take);
  if (!any) return R::Fail(Format("%s: no time stamps", path));
  return static_cast<double>(highest - lowest) / 90000.0;
}

}  // namespace recmux
