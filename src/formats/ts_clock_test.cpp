#include "formats/ts_clock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/process.h"
#include "formats/ts_streams.h"
#include "support/sample_media.h"
#include "support/testutil.h"
#include "support/ts_tables.h"

namespace recmux {
namespace {

using namespace testing::ts;

// A PES header with `pts` (flags 0x80: PTS alone; 0xc0: PTS and DTS) and a few payload bytes.
std::string Pes(int64_t pts, uint8_t flags = 0x80, uint8_t streamId = 0xe0) {
  auto stamp = [](uint8_t prefix, int64_t t) {
    return std::string{static_cast<char>(prefix << 4 | (t >> 29 & 0x0e) | 1),
                       static_cast<char>(t >> 22 & 0xff), static_cast<char>((t >> 14 & 0xfe) | 1),
                       static_cast<char>(t >> 7 & 0xff), static_cast<char>((t << 1 & 0xfe) | 1)};
  };
  std::string h = {0, 0, 1, static_cast<char>(streamId), 0, 0, static_cast<char>(0x80),
                   static_cast<char>(flags), static_cast<char>(flags == 0xc0 ? 10 : 5)};
  h += stamp(flags == 0xc0 ? 3 : 2, pts);
  if (flags == 0xc0) h += stamp(1, pts - 3600);
  return h + "payload";
}

TEST(TsClockTest, FirstPtsOfHandBuiltPackets) {
  const int64_t big = kPtsWrap - 1;  // every bit of the 33 set
  std::string badMarker = Pes(1234);
  badMarker[11] = static_cast<char>(badMarker[11] & 0xfe);
  std::string noPts = Pes(1234);
  noPts[7] = 0;
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t pid;
    int64_t want;  // -1: none
  } cases[] = {
      {"PTS alone", Packets(0x100, Pes(900000)), 0x100, 900000},
      {"PTS and DTS", Packets(0x100, Pes(123456789, 0xc0)), 0x100, 123456789},
      {"all 33 bits", Packets(0x100, Pes(big)), 0x100, big},
      {"after an adaptation field (PCR)", Packets(0x100, Pes(7000), 8), 0x100, 7000},
      {"another PID first", Packets(0x101, Pes(1)) + Packets(0x100, Pes(2)), 0x100, 2},
      {"the first of two", Packets(0x100, Pes(50)) + Packets(0x100, Pes(40)), 0x100, 50},
      {"a marker bit lost, the next one read", Packets(0x100, badMarker) + Packets(0x100, Pes(9)),
       0x100, 9},
      {"no PTS flag", Packets(0x100, noPts), 0x100, -1},
      {"no such PID", Packets(0x101, Pes(5)), 0x100, -1},
      {"a PES cut short", Packets(0x100, Pes(5)).substr(0, 100), 0x100, -1},
      {"tables only", TablePackets(0, Pat({{1, 0x1000}})), 0x100, -1},
  };
  for (const Case& c : cases) {
    const std::optional<int64_t> pts = FirstPts(c.bytes, 0, c.pid);
    EXPECT_EQ(pts.value_or(-1), c.want) << c.what;
  }
  // A header that would run past the packet's end is not read past it.
  std::string tail = Packets(0x100, std::string(180, 'x') + Pes(5));
  EXPECT_EQ(FirstPts(tail.substr(0, 188), 0, 0x100).value_or(-1), -1);
}

TEST(TsClockTest, DistanceAcrossTheWrap) {
  struct Case {
    int64_t from, to, want;
  } cases[] = {
      {0, 90000, 90000},
      {90000, 0, -90000},
      {kPtsWrap - 90000, 90000, 180000},        // forward over the wrap
      {90000, kPtsWrap - 90000, -180000},       // back over it
      {0, kPtsWrap / 2 - 1, kPtsWrap / 2 - 1},  // the farthest forward
      {0, kPtsWrap / 2, -kPtsWrap / 2},         // half way round counts as back
  };
  for (const Case& c : cases) EXPECT_EQ(PtsDistance(c.from, c.to), c.want) << c.from << " to " << c.to;
}

// The table reader takes each stream's first PTS in the same read; the recording's clock is
// its video's, or the audio's when there is no video. Against ffprobe on segments cut by
// ffmpeg's HLS muxer, one of them running over the 33-bit wrap.
TEST(TsClockTest, SegmentsWrittenByFfmpeg) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  const std::string ffmpeg = testing::FindProgram("ffmpeg");
  const std::string ffprobe = testing::FindProgram("ffprobe");
  testing::TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* stream;  // whose first PTS is the clock's
  } cases[] = {
      {"audio and video", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f", "lavfi", "-i",
                           "sine=sample_rate=48000", "-c:v", "libx264", "-g", "25", "-c:a", "aac"}, "v:0"},
      {"audio only", {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-c:a", "libmp3lame"}, "a:0"},
      {"over the wrap (26.5 h)", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-c:v", "libx264",
                                  "-g", "25", "-output_ts_offset", "95441.5"}, "v:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sub = dir / std::to_string(&c - cases);
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    std::vector<std::string> argv = {ffmpeg, "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"-t", "3", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                             "-hls_segment_filename", sub + "/s%d.ts", sub + "/x.m3u8"});
    ProcessResult made = RunProcess(argv);
    ASSERT_TRUE(made.ok()) << made.Reason(ffmpeg);
    std::vector<int64_t> starts;
    for (int i = 0; i < 3; ++i) {
      const std::string seg = sub + "/s" + std::to_string(i) + ".ts";
      ProcessResult probe = RunProcess({ffprobe, "-v", "error", "-select_streams", c.stream,
                                        "-show_entries", "packet=pts", "-read_intervals", "%+#1",
                                        "-of", "csv=p=0", seg});
      ASSERT_TRUE(probe.ok()) << probe.Reason(ffprobe);
      Result<TsStreams> read = ReadTsStreams(seg);
      ASSERT_TRUE(read.ok()) << read.error();
      // ffprobe unwraps the clock (even below 0); the file holds it modulo 2^33.
      EXPECT_EQ(read.value().ClockStart(), (std::stoll(probe.output) % kPtsWrap + kPtsWrap) % kPtsWrap)
          << seg;
      starts.push_back(read.value().ClockStart());
      // Read on to every stream's first packet: how far the sound leads the picture.
      if (std::string(c.what) == "audio and video") {
        ProcessResult sound = RunProcess({ffprobe, "-v", "error", "-select_streams", "a:0", "-show_entries",
                                          "packet=pts", "-read_intervals", "%+#1", "-of", "csv=p=0", seg});
        ASSERT_TRUE(sound.ok()) << sound.Reason(ffprobe);
        Result<TsStreams> every = ReadTsStreams(seg, kTsEveryStreamReadLimit, true);
        ASSERT_TRUE(every.ok()) << every.error();
        EXPECT_EQ(every.value().ClockLead(), std::stoll(probe.output) - std::stoll(sound.output)) << seg;
        EXPECT_GT(every.value().ClockLead(), 0) << seg;
      }
    }
    // One second apart, the wrap included.
    for (size_t i = 1; i < starts.size(); ++i)
      EXPECT_NEAR(PtsDistance(starts[i - 1], starts[i]), kPtsHz, kPtsHz / 10) << i;
    if (std::string(c.what).find("wrap") != std::string::npos) {
      EXPECT_LT(starts.back(), starts.front()) << "the clock wrapped";
    }
  }
}

}  // namespace
}  // namespace recmux
