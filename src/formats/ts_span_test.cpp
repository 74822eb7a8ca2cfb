#include "formats/ts_span.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ts_tables.h"

namespace recmux {
namespace {

using namespace testing::ts;

// A PES of `bytes` payload bytes for `pid`: a picture's (no length, as writers leave video)
// or a sound's (its PES_packet_length given).
std::string Pes(unsigned pid, size_t bytes, bool withLength) {
  const size_t length = withLength ? 3 + bytes : 0;  // the header's 3 bytes, then the payload
  std::string pes = {0, 0, 1, static_cast<char>(pid == 0x100 ? 0xe0 : 0xc0), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xff), static_cast<char>(0x80), 0, 0};
  return Packets(pid, pes + std::string(bytes, 'x'));
}

// What a writer that stopped mid-way leaves of a transport stream: each stream's PES that
// the stop left half written goes, and nothing else, wherever the other streams' packets lie.
TEST(WithoutCutOffPesTest, LeavesOutWhatTheStopLeftHalfWritten) {
  const std::string head = SegmentWithTypes({0x1b, 0x0f});  // H.264 on 0x100, AAC on 0x101
  const std::string v1 = Pes(0x100, 500, false), v2 = Pes(0x100, 500, false);
  const std::string a1 = Pes(0x101, 100, true), a2 = Pes(0x101, 120, true);
  const std::string longSound = Pes(0x101, 400, true);  // three packets
  const std::string soundHead = longSound.substr(0, 188), soundRest = longSound.substr(188);
  const std::string soundOnly = SegmentWithTypes({0x0f});
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> want;
  } cases[] = {
      {"the last picture, whose PES has no length", head + v1 + a1 + v2, head + v1 + a1},
      {"a sound PES short of its length, and the last picture", head + v1 + soundHead + v2, head + v1},
      {"a whole sound PES between the last picture's packets stays", head + v1 + v2.substr(0, 188) + a1 +
       v2.substr(188), head + v1 + a1},
      {"a sound PES all in, with the picture's packets inside it", head + v1 + soundHead + v2 + soundRest,
       head + v1 + soundHead + soundRest},
      {"a last packet short of 188 bytes", soundOnly + a1 + a2.substr(0, 100), soundOnly + a1},
      {"sound alone, whole", soundOnly + a1 + a2, soundOnly + a1 + a2},
      {"the only picture cut: the tables and the sound stay", head + a1 + v1.substr(0, 188), head + a1},
      {"no tables", v1 + a1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutCutOffPes(c.bytes), c.want) << c.what;
}

}  // namespace
}  // namespace recmux
