/*
 * Builds transport stream bytes from the inside out. Pat and Pmt lay out a table's body, Section
 * adds the header and checksum, and TablePackets and Packets cut the result into 188-byte packets.
 * SegmentWithTypes chains them all into the start of a segment. Values are combined with flag bits
 * by OR and are not range-checked, so PIDs must fit 13 bits and lengths 12.
 */
#include "support/ts_tables.h"

#include <algorithm>

namespace recmux::testing::ts {

uint32_t Crc(const std::string& s) {
  // Starts from all ones, takes the highest bit first and has no final inversion, so running Crc
  // over a section with its CRC appended gives 0.
  uint32_t crc = 0xffffffff;
  for (unsigned char c : s) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool in = ((c >> bit) & 1) != ((crc >> 31) & 1);
      crc <<= 1;
      if (in) crc ^= 0x04c11db7;
    }
  }
  return crc;
}

std::string U16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; }

std::string Section(uint8_t table, unsigned id, const std::string& body) {
  std::string s(1, static_cast<char>(table));
  // The length counts what follows it: 5 bytes of id, version and section numbers, the body, and 4
  // of CRC. A 4-byte body gives 13, written 0xb00d.
  s += U16(0xb000 | (5 + body.size() + 4));
  s += U16(id);
  // The explicit size 3 is needed because the zero bytes would otherwise end the string.
  s += std::string("\xc1\x00\x00", 3);
  s += body;
  // The checksum covers everything from the table id on, so it must come after the body is added.
  const uint32_t crc = Crc(s);
  s += U16(crc >> 16) + U16(crc & 0xffff);
  return s;
}

std::string Pat(const std::vector<Program>& programs) {
  std::string body;
  for (const Program& p : programs) body += U16(p.number) + U16(0xe000 | p.pmtPid);
  return Section(0x00, 1, body);
}

std::string Pmt(unsigned program, const std::vector<Es>& streams, const std::string& programInfo) {
  // The first field names PID 0x100 as the clock's, which is the PID SegmentWithTypes gives its
  // first stream.
  std::string body = U16(0xe000 | 0x100) + U16(0xf000 | programInfo.size()) + programInfo;
  for (const Es& e : streams)
    body += std::string(1, static_cast<char>(e.type)) + U16(0xe000 | e.pid) +
            U16(0xf000 | e.descriptors.size()) + e.descriptors;
  return Section(0x02, program, body);
}

// An empty payload gives no packets. `adaptation` must be 0 or at least 2, since the field holds a
// length byte and a flags byte before its stuffing.
std::string Packets(unsigned pid, std::string payload, size_t adaptation) {
  std::string out;
  bool first = true;
  while (!payload.empty()) {
    std::string p = {0x47, static_cast<char>((first ? 0x40 : 0) | (pid >> 8)),
                     static_cast<char>(pid & 0xff), static_cast<char>(adaptation ? 0x30 : 0x10)};
    if (adaptation) {
      p += static_cast<char>(adaptation - 1);  // adaptation_field_length
      p += std::string(1, '\x00') + std::string(adaptation - 2, '\xff');
    }
    // With adaptation 10, the length byte says 9, then come one flags byte and 8 of stuffing,
    // leaving 174 bytes for payload.
    const size_t room = 188 - p.size();
    p += payload.substr(0, room);
    payload.erase(0, std::min(room, payload.size()));
    p.resize(188, '\xff');
    out += p;
    first = false;
  }
  return out;
}

std::string TablePackets(unsigned pid, const std::string& section, size_t adaptation) {
  return Packets(pid, std::string(1, '\0') + section, adaptation);
}

std::string NullPackets(size_t n) {
  // PID 0x1fff is spread over the low five bits of the second byte and the whole third.
  std::string p = {0x47, 0x1f, static_cast<char>(0xff), 0x10};
  p.resize(188, '\xff');
  std::string out;
  for (size_t i = 0; i < n; ++i) out += p;
  return out;
}

std::string SegmentWithTypes(const std::vector<uint8_t>& types) {
  std::vector<Es> streams;
  unsigned pid = 0x100;
  for (uint8_t t : types) streams.push_back({t, pid++, ""});
  // PID 0x1000 must be the same in the PAT and on the PMT's packets, or a reader would not find
  // the PMT.
  return TablePackets(0, Pat({{1, 0x1000}})) + TablePackets(0x1000, Pmt(1, streams)) + NullPackets(3);
}

}  // namespace recmux::testing::ts
