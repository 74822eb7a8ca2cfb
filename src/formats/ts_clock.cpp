#include "formats/ts_clock.h"

namespace recmux {

namespace {

constexpr size_t kPacketBytes = 188;

uint8_t Byte(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// The 33-bit time stamp in the five bytes at `s` (PTS or DTS layout: 4 bits of prefix,
// then 3 + 15 + 15 bits each closed by a marker bit); nothing when a marker bit is 0.
std::optional<int64_t> TimeStamp(std::string_view s) {
  if (!(Byte(s, 0) & 0x01) || !(Byte(s, 2) & 0x01) || !(Byte(s, 4) & 0x01)) return std::nullopt;
  return (int64_t{Byte(s, 0) >> 1 & 0x07} << 30) | (int64_t{Byte(s, 1)} << 22) |
         (int64_t{Byte(s, 2) >> 1} << 15) | (int64_t{Byte(s, 3)} << 7) | int64_t{Byte(s, 4) >> 1};
}

// The PTS of the PES packet whose header starts `payload`; nothing when it has none.
std::optional<int64_t> PesPts(std::string_view payload) {
  // start code 00 00 01, stream_id, PES_packet_length, two flag bytes, header length, PTS.
  if (payload.size() < 14) return std::nullopt;
  if (Byte(payload, 0) != 0 || Byte(payload, 1) != 0 || Byte(payload, 2) != 1) return std::nullopt;
  if ((Byte(payload, 6) & 0xc0) != 0x80) return std::nullopt;  // no optional header
  if (!(Byte(payload, 7) & 0x80)) return std::nullopt;         // PTS_DTS_flags: no PTS
  if (Byte(payload, 8) < 5) return std::nullopt;
  return TimeStamp(payload.substr(9, 5));
}

}  // namespace

std::optional<int64_t> FirstPts(std::string_view bytes, size_t first, uint16_t pid) {
  for (size_t at = first; at + kPacketBytes <= bytes.size(); at += kPacketBytes) {
    const std::string_view packet = bytes.substr(at, kPacketBytes);
    if (Byte(packet, 0) != 0x47 || (Byte(packet, 1) & 0x80)) continue;  // no packet, or damaged
    if (!(Byte(packet, 1) & 0x40)) continue;                             // no PES starts here
    if ((static_cast<uint16_t>((Byte(packet, 1) & 0x1f) << 8 | Byte(packet, 2))) != pid) continue;
    const uint8_t control = (Byte(packet, 3) >> 4) & 0x3;
    if (!(control & 0x1)) continue;
    size_t payloadAt = 4;
    if (control & 0x2) payloadAt += 1 + size_t{Byte(packet, 4)};
    if (payloadAt >= kPacketBytes) continue;
    if (std::optional<int64_t> pts = PesPts(packet.substr(payloadAt))) return pts;
  }
  return std::nullopt;
}

int64_t PtsDistance(int64_t from, int64_t to) {
  int64_t d = (to - from) % kPtsWrap;
  if (d < 0) d += kPtsWrap;
  return d >= kPtsWrap / 2 ? d - kPtsWrap : d;
}

}  // namespace recmux
