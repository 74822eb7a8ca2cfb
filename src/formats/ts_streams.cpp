#include "formats/ts_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/errno_text.h"
#include "base/format.h"
#include "base/unique_fd.h"
#include "formats/ts_clock.h"

namespace recmux {

namespace {

constexpr size_t kPacketBytes = 188;
constexpr char kSyncByte = 0x47;
constexpr uint16_t kPatPid = 0x0000;
constexpr uint8_t kPatTableId = 0x00;
constexpr uint8_t kPmtTableId = 0x02;
// The longest PAT or PMT section: a section_length of at most 1021 plus the 3 bytes before it.
constexpr size_t kMaxSectionBytes = 1024;
// The first read of a file: the tables are nearly always in its first two packets, and
// reading the whole limit for every segment of a folder would cost for nothing.
constexpr size_t kFirstReadBytes = 4096;

uint8_t Byte(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }
uint16_t Pid(std::string_view s, size_t i) {
  return static_cast<uint16_t>((Byte(s, i) & 0x1f) << 8 | Byte(s, i + 1));
}
uint16_t Length12(std::string_view s, size_t i) {
  return static_cast<uint16_t>((Byte(s, i) & 0x0f) << 8 | Byte(s, i + 1));
}

// The MPEG-2 CRC-32 (polynomial 0x04C11DB7, no reflection). Over a whole section, its CRC
// field included, it is 0 exactly when the section arrived intact.
uint32_t Crc32Mpeg(std::string_view s) {
  uint32_t crc = 0xffffffff;
  for (char c : s) {
    crc ^= static_cast<uint32_t>(static_cast<uint8_t>(c)) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

// The length of the section at the start of `s` (its first 3 bytes counted), or nothing
// when fewer than 3 bytes are at hand. Stuffing (0xff) or a length no PAT or PMT can have
// gives 0.
std::optional<size_t> SectionBytes(std::string_view s) {
  if (!s.empty() && Byte(s, 0) == 0xff) return 0;
  if (s.size() < 3) return std::nullopt;
  const size_t total = 3 + size_t{Length12(s, 1)};
  return total > kMaxSectionBytes ? 0 : total;
}

// Puts together the sections of one PID from the payloads of its packets, in order. A
// section may start in the middle of a packet (after the pointer field) and run over any
// number of packets; several may follow each other in one packet.
class SectionJoiner {
 public:
  // Feeds the payload of one packet; `unitStart` is its payload_unit_start_indicator. Calls
  // `onSection(section)` for each section completed, until it returns true (then also
  // returns true).
  template <class F>
  bool Feed(std::string_view payload, bool unitStart, F&& onSection) {
    if (!unitStart) {
      if (!open_) return false;
      buf_.append(payload);
      return Finish(onSection);
    }
    if (payload.empty()) return Reset();
    const size_t pointer = Byte(payload, 0);
    payload.remove_prefix(1);
    if (pointer > payload.size()) return Reset();
    if (open_) {
      buf_.append(payload.substr(0, pointer));
      if (Finish(onSection)) return true;
    }
    payload.remove_prefix(pointer);
    // Sections that start in this packet, one after the other, until stuffing or the end.
    while (!payload.empty()) {
      buf_.assign(payload);
      open_ = true;
      const std::optional<size_t> total = SectionBytes(buf_);
      if (!total || *total > buf_.size()) return false;  // goes on in the next packets
      if (Finish(onSection)) return true;
      if (*total == 0) break;
      payload.remove_prefix(*total);
    }
    return Reset();
  }

 private:
  // Hands out the open section once all its bytes are at hand; true when `onSection`
  // asked to stop.
  template <class F>
  bool Finish(F&& onSection) {
    const std::optional<size_t> total = SectionBytes(buf_);
    if (!total) return false;
    if (*total == 0) return Reset();
    if (buf_.size() < *total) return false;
    open_ = false;
    return onSection(std::string_view(buf_).substr(0, *total));
  }

  bool Reset() {
    open_ = false;
    buf_.clear();
    return false;
  }

  std::string buf_;
  bool open_ = false;
};

// Where the packets start: the first offset of a sync byte that is followed by another one
// a packet later (or by the end of the bytes); nothing when there is none in the first
// packet's length.
std::optional<size_t> FirstPacket(std::string_view bytes) {
  for (size_t at = 0; at < kPacketBytes && at < bytes.size(); ++at) {
    if (bytes[at] != kSyncByte) continue;
    if (at + kPacketBytes >= bytes.size() || bytes[at + kPacketBytes] == kSyncByte) return at;
  }
  return std::nullopt;
}

// Calls `onSection` with each intact section (CRC checked) of table `tableId` on `pid`,
// in the order the packets carry them, until it returns true; true when it did.
template <class F>
bool ScanSections(std::string_view bytes, size_t first, uint16_t pid, uint8_t tableId,
                  F&& onSection) {
  SectionJoiner joiner;
  const auto take = [&](std::string_view section) {
    // A table needs its syntax bit and must be in force now (current_next_indicator).
    if (section.size() < 12 || Byte(section, 0) != tableId || !(Byte(section, 1) & 0x80) ||
        !(Byte(section, 5) & 0x01) || Crc32Mpeg(section) != 0)
      return false;
    return onSection(section);
  };
  for (size_t at = first; at + kPacketBytes <= bytes.size(); at += kPacketBytes) {
    const std::string_view packet = bytes.substr(at, kPacketBytes);
    if (packet[0] != kSyncByte) continue;           // out of step: not a packet
    if (Byte(packet, 1) & 0x80) continue;           // transport_error_indicator
    if (Pid(packet, 1) != pid) continue;
    const uint8_t control = (Byte(packet, 3) >> 4) & 0x3;  // adaptation_field_control
    if (!(control & 0x1)) continue;                 // no payload
    size_t payloadAt = 4;
    if (control & 0x2) payloadAt += 1 + size_t{Byte(packet, 4)};  // skip the adaptation field
    if (payloadAt > kPacketBytes) continue;         // an adaptation field longer than the packet
    const bool unitStart = Byte(packet, 1) & 0x40;
    if (joiner.Feed(packet.substr(payloadAt), unitStart, take)) return true;
  }
  return false;
}

// The PMT PID and number of the first program (program 0 is the network PID, no program)
// in an intact PAT section.
bool FirstProgram(std::string_view pat, uint16_t* number, uint16_t* pmtPid) {
  const size_t end = pat.size() - 4;  // the CRC
  for (size_t at = 8; at + 4 <= end; at += 4) {
    const uint16_t program = static_cast<uint16_t>(Byte(pat, at) << 8 | Byte(pat, at + 1));
    if (program == 0) continue;
    *number = program;
    *pmtPid = Pid(pat, at + 2);
    return true;
  }
  return false;
}

// The value of descriptor `tag` in a descriptor loop, or nothing.
std::optional<std::string_view> Descriptor(std::string_view loop, uint8_t tag) {
  size_t at = 0;
  while (at + 2 <= loop.size()) {
    const size_t length = Byte(loop, at + 1);
    if (at + 2 + length > loop.size()) break;
    if (Byte(loop, at) == tag) return loop.substr(at + 2, length);
    at += 2 + length;
  }
  return std::nullopt;
}

struct Kind {
  EsKind kind;
  std::string_view codec;
};

// A stream's kind and codec from its stream_type and, for the types that do not tell by
// themselves (private data, metadata), from its descriptors: DVB's AC-3, E-AC-3, DTS and
// AAC descriptors, or a registration descriptor's format identifier.
Kind Classify(uint8_t type, std::string_view descriptors) {
  switch (type) {
    case 0x01: return {EsKind::Video, "mpeg1video"};
    case 0x02: return {EsKind::Video, "mpeg2video"};
    case 0x03:
    case 0x04: return {EsKind::Audio, "mpeg_audio"};
    case 0x0f: return {EsKind::Audio, "aac"};
    case 0x10: return {EsKind::Video, "mpeg4"};
    case 0x11: return {EsKind::Audio, "aac_latm"};
    case 0x1b: return {EsKind::Video, "h264"};
    case 0x24: return {EsKind::Video, "hevc"};
    case 0x42: return {EsKind::Video, "cavs"};
    case 0x81: return {EsKind::Audio, "ac3"};
    case 0x87: return {EsKind::Audio, "eac3"};
    case 0x86: return {EsKind::Other, "scte_35"};
    case 0xd1: return {EsKind::Video, "dirac"};
    case 0xea: return {EsKind::Video, "vc1"};
    default: break;
  }
  if (type == 0x06) {
    if (Descriptor(descriptors, 0x6a)) return {EsKind::Audio, "ac3"};
    if (Descriptor(descriptors, 0x7a)) return {EsKind::Audio, "eac3"};
    if (Descriptor(descriptors, 0x7b)) return {EsKind::Audio, "dts"};
    if (Descriptor(descriptors, 0x7c)) return {EsKind::Audio, "aac"};
    if (Descriptor(descriptors, 0x56)) return {EsKind::Other, "dvb_teletext"};
    if (Descriptor(descriptors, 0x59)) return {EsKind::Other, "dvb_subtitle"};
  }
  if (std::optional<std::string_view> reg = Descriptor(descriptors, 0x05); reg && reg->size() >= 4) {
    const std::string_view id = reg->substr(0, 4);
    if (id == "AC-3") return {EsKind::Audio, "ac3"};
    if (id == "EAC3") return {EsKind::Audio, "eac3"};
    if (id == "HEVC") return {EsKind::Video, "hevc"};
    if (id == "Opus") return {EsKind::Audio, "opus"};
    if (id == "ID3 ") return {EsKind::Other, "timed_id3"};
    if (id == "KLVA") return {EsKind::Other, "klv"};
  }
  return {EsKind::Other, "unknown"};
}

// The elementary streams listed in an intact PMT section; false when its loops do not fit
// the section.
bool ListStreams(std::string_view pmt, std::vector<TsStream>* streams) {
  const size_t end = pmt.size() - 4;  // the CRC
  size_t at = 12 + size_t{Length12(pmt, 10)};  // after program_info
  if (at > end) return false;
  while (at < end) {
    if (at + 5 > end) return false;
    const size_t infoBytes = Length12(pmt, at + 3);
    if (at + 5 + infoBytes > end) return false;
    TsStream s;
    s.streamType = Byte(pmt, at);
    s.pid = Pid(pmt, at + 1);
    const Kind k = Classify(s.streamType, pmt.substr(at + 5, infoBytes));
    s.kind = k.kind;
    s.codec = k.codec;
    streams->push_back(s);
    at += 5 + infoBytes;
  }
  return true;
}

}  // namespace

bool TsStreams::Has(EsKind kind) const { return Kinds().Has(kind); }

StreamSet TsStreams::Kinds() const {
  StreamSet set;
  for (const TsStream& s : streams) set.Add(s.kind);
  return set;
}

int64_t TsStreams::ClockLead() const {
  const int64_t clock = ClockStart();
  if (clock < 0) return -1;
  int64_t lead = 0;
  for (const TsStream& s : streams) {
    if (s.kind == EsKind::Other) continue;
    if (s.firstPts < 0) return -1;
    lead = std::max(lead, PtsDistance(s.firstPts, clock));
  }
  return lead;
}

int64_t TsStreams::ClockStart() const {
  for (EsKind kind : {EsKind::Video, EsKind::Audio})
    for (const TsStream& s : streams)
      if (s.kind == kind) return s.firstPts;
  return -1;
}

Result<TsStreams> ParseTsStreams(std::string_view bytes) {
  using R = Result<TsStreams>;
  const std::optional<size_t> first = FirstPacket(bytes);
  if (!first) return R::Fail("no MPEG-TS packet");

  TsStreams out;
  const bool havePat = ScanSections(bytes, *first, kPatPid, kPatTableId, [&](std::string_view pat) {
    return FirstProgram(pat, &out.programNumber, &out.pmtPid);
  });
  if (!havePat) return R::Fail(Format("no program table (PAT) in the first %d bytes", bytes.size()));

  // The PMT is looked for from the first packet again: a cut may have put one before the PAT.
  bool badLoops = false;
  const bool havePmt = ScanSections(bytes, *first, out.pmtPid, kPmtTableId, [&](std::string_view pmt) {
    const uint16_t program = static_cast<uint16_t>(Byte(pmt, 3) << 8 | Byte(pmt, 4));
    if (program != out.programNumber) return false;
    std::vector<TsStream> streams;
    if (!ListStreams(pmt, &streams)) {
      badLoops = true;
      return false;
    }
    out.streams = std::move(streams);
    return true;
  });
  if (!havePmt) {
    return R::Fail(Format("no %sstream table (PMT) of program %d on PID %d in the first %d bytes",
                          badLoops ? "valid " : "", out.programNumber, out.pmtPid, bytes.size()));
  }
  for (TsStream& s : out.streams)
    if (std::optional<int64_t> pts = FirstPts(bytes, *first, s.pid)) s.firstPts = *pts;
  return out;
}

Result<TsStreams> ReadTsStreams(const std::string& path, size_t limit, bool everyStream) {
  using R = Result<TsStreams>;
  // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return R::Fail(PathError("open", path, errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return R::Fail(PathError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return R::Fail(Format("%s: not a regular file", path));

  std::string bytes;
  size_t want = kFirstReadBytes;
  bool atEnd = false;
  for (;;) {
    size_t have = bytes.size();
    bytes.resize(want);
    while (have < want) {
      const ssize_t n = ::read(fd.get(), bytes.data() + have, want - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return R::Fail(PathError("read", path, errno));
      if (n == 0) {
        atEnd = true;
        break;
      }
      have += static_cast<size_t>(n);
    }
    bytes.resize(have);
    Result<TsStreams> streams = ParseTsStreams(bytes);
    bool whole = streams.ok() && streams.value().ClockStart() >= 0;
    if (whole && everyStream)
      for (const TsStream& s : streams.value().streams) whole = whole && (s.kind == EsKind::Other || s.firstPts >= 0);
    // Tables not within kTsTableReadLimit are taken for none, whatever `limit` allows.
    if (whole || atEnd || want >= limit || (!streams.ok() && want >= kTsTableReadLimit)) return streams;
    want = std::min(std::max(want * 8, kTsTableReadLimit), limit);
  }
}

}  // namespace recmux
