#pragma once
// Test support: transport streams built by hand, byte by byte from the MPEG-TS layout, for
// the program-table reader and for segments of chosen kinds of stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace recmux::testing::ts {

// The MPEG-2 CRC-32, written here bit by bit from its definition, to seal test sections.
uint32_t Crc(const std::string& s);

// Two bytes, big-endian.
std::string U16(unsigned v);

// A long-form section: table id, length, `id` (program number or stream id), version 0
// in force, section 0 of 0, `body`, CRC.
std::string Section(uint8_t table, unsigned id, const std::string& body);

struct Program {
  unsigned number, pmtPid;
};
// A PAT listing `programs`.
std::string Pat(const std::vector<Program>& programs);

struct Es {
  uint8_t type;
  unsigned pid;
  std::string descriptors;
};
// A PMT of `program` listing `streams`.
std::string Pmt(unsigned program, const std::vector<Es>& streams, const std::string& programInfo = "");

// `payload` (a pointer field and sections) cut into packets of `pid`; the first packet has
// payload_unit_start set. `adaptation` bytes of adaptation field go into each packet.
// The last packet is padded with 0xff (stuffing after the sections).
std::string Packets(unsigned pid, std::string payload, size_t adaptation = 0);

// A table alone in its packets: pointer field 0, then the section.
std::string TablePackets(unsigned pid, const std::string& section, size_t adaptation = 0);

// `n` packets of the null PID: what a stream may hold between its tables.
std::string NullPackets(size_t n);

// A segment's start as a writer puts it: a PAT naming program 1, its PMT listing the
// stream types `types` (0x1b H.264, 0x0f AAC, ...), and a few null packets.
std::string SegmentWithTypes(const std::vector<uint8_t>& types);

}  // namespace recmux::testing::ts
