#include "formats/ts_streams.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/process.h"
#include "support/sample_media.h"
#include "support/testutil.h"
#include "support/ts_tables.h"

namespace recmux {
namespace {

using namespace testing::ts;

// "kind:codec" per stream, e.g. "video:h264 audio:aac", for comparing in one line.
std::string Describe(const TsStreams& t) {
  std::string out;
  for (const TsStream& s : t.streams) {
    if (!out.empty()) out += ' ';
    out += s.kind == EsKind::Video ? "video:" : s.kind == EsKind::Audio ? "audio:" : "other:";
    out += s.codec;
  }
  return out;
}

// ---- Hand-built transport streams -------------------------------------------------------

const std::string kPat = TablePackets(0, Pat({{1, 0x1000}}));
const std::string kPmt = TablePackets(0x1000, Pmt(1, {{0x1b, 0x100, ""}, {0x0f, 0x101, ""}}));

// The bytes with byte `at` changed.
std::string Flip(std::string s, size_t at) {
  s[at] = static_cast<char>(s[at] ^ 0x5a);
  return s;
}

TEST(TsStreamsTest, HandBuiltTables) {
  // Many programs make the PAT longer than one packet's payload.
  std::vector<Program> many = {{0, 0x10}};  // the network PID entry comes first: not a program
  for (unsigned n = 7; n < 7 + 60; ++n) many.push_back({n, 0x1000 + n});
  const std::string longPat = Pat(many);
  ASSERT_GT(longPat.size(), 184u);
  const std::string pmt7 = TablePackets(0x1007, Pmt(7, {{0x24, 0x100, ""}}));

  // A PMT that begins after a pointer field, behind the tail of some earlier section.
  const std::string pmtAfterTail = Packets(0x1000, std::string("\x03\xaa\xbb\xcc", 4) +
                                                       Pmt(1, {{0x1b, 0x100, ""}}));
  // A section that ends after the pointer field of the packet starting the next one.
  std::vector<Es> forty;
  std::string fortyWant;
  for (unsigned i = 0; i < 40; ++i) {
    forty.push_back({0x0f, 0x200 + i, ""});
    fortyWant += i ? " audio:aac" : "audio:aac";
  }
  const std::string longPmt = Pmt(1, forty);
  ASSERT_GT(longPmt.size(), 183u);
  const std::string tail = longPmt.substr(183);
  const std::string tailAfterPointer =
      TablePackets(0x1000, longPmt).substr(0, 188) +
      Packets(0x1000, std::string(1, static_cast<char>(tail.size())) + tail + Pmt(2, {{0x1b, 0x100, ""}}));
  // Two sections in one packet: another program's PMT first, then program 1's.
  const std::string twoPmts = Packets(0x1000, std::string(1, '\0') + Pmt(2, {{0x02, 0x200, ""}}) +
                                                  Pmt(1, {{0x81, 0x101, ""}}));
  // AC-3 as DVB signals it (private data with an AC-3 descriptor) and by registration.
  const std::string dvb = TablePackets(0x1000, Pmt(1, {{0x06, 0x101, std::string("\x6a\x01\x00", 3)},
                                                       {0x06, 0x102, "\x05\x04" "AC-3"},
                                                       {0x06, 0x103, "\x05\x04" "HEVC"},
                                                       {0x06, 0x104, std::string("\x59\x00", 2)},
                                                       {0x15, 0x105, "\x05\x04" "ID3 "},
                                                       {0x99, 0x106, ""}},
                                                   "\x05\x04" "CUEI"));
  // An ES_info_length that runs past the section.
  std::string badLoop = Pmt(1, {{0x1b, 0x100, "ab"}});
  badLoop[12 + 3] = static_cast<char>(0xf0);
  badLoop[12 + 4] = 0x40;
  badLoop = badLoop.substr(0, badLoop.size() - 4);
  const uint32_t crc = Crc(badLoop);
  badLoop += U16(crc >> 16) + U16(crc & 0xffff);
  std::string errorFlagged = kPat;
  errorFlagged[1] = static_cast<char>(errorFlagged[1] | 0x80);  // transport_error_indicator

  struct Case {
    const char* what;
    std::string bytes;
    std::string want;  // Describe() of the result, or "error: " and a part of the message
  } cases[] = {
      {"plain", kPat + kPmt, "video:h264 audio:aac"},
      {"PAT over two packets, network entry skipped", TablePackets(0, longPat) + pmt7, "video:hevc"},
      {"adaptation fields", TablePackets(0, Pat({{1, 0x1000}}), 30) +
                                TablePackets(0x1000, Pmt(1, {{0x0f, 0x101, ""}}), 100),
       "audio:aac"},
      {"PMT before the PAT", kPmt + NullPackets(2) + kPat, "video:h264 audio:aac"},
      {"junk before the first packet", std::string("\x47junk", 5) + kPat + kPmt, "video:h264 audio:aac"},
      {"pointer field past a section's tail", kPat + pmtAfterTail, "video:h264"},
      {"second section in a packet", kPat + twoPmts, "audio:ac3"},
      {"section ended after the next packet's pointer field", kPat + tailAfterPointer, fortyWant},
      {"descriptors", kPat + dvb,
       "audio:ac3 audio:ac3 video:hevc other:dvb_subtitle other:timed_id3 other:unknown"},
      {"a table with a bad CRC is passed over for its repeat",
       Flip(kPat, 10) + Flip(kPmt, 20) + kPat + kPmt, "video:h264 audio:aac"},
      {"PMT without streams", kPat + TablePackets(0x1000, Pmt(1, {})), ""},
      {"empty", "", "error: no MPEG-TS packet"},
      {"no sync byte", std::string(1000, 'x'), "error: no MPEG-TS packet"},
      {"no PAT", NullPackets(3) + kPmt, "error: no program table (PAT) in the first 752 bytes"},
      {"PAT marked as damaged", errorFlagged + kPmt, "error: no program table (PAT)"},
      {"only the network PID", TablePackets(0, Pat({{0, 0x10}})) + kPmt, "error: no program table"},
      {"no PMT", kPat + NullPackets(2), "error: no stream table (PMT) of program 1 on PID 4096"},
      {"PMT of another program", kPat + TablePackets(0x1000, Pmt(2, {{0x1b, 0x100, ""}})),
       "error: no stream table (PMT) of program 1"},
      {"PMT cut short", kPat + TablePackets(0x1000, Pmt(1, {{0x1b, 0x100, ""}})).substr(0, 20),
       "error: no stream table (PMT)"},
      {"PAT cut short", TablePackets(0, longPat).substr(0, 188) + pmt7, "error: no program table"},
      {"bad CRC only", kPat + Flip(kPmt, 25), "error: no stream table (PMT)"},
      {"loops overrun the section", kPat + TablePackets(0x1000, badLoop), "error: no valid stream table"},
  };
  for (const Case& c : cases) {
    Result<TsStreams> r = ParseTsStreams(c.bytes);
    const std::string got = r.ok() ? Describe(r.value()) : "error: " + r.error();
    if (c.want.rfind("error: ", 0) == 0) {
      EXPECT_EQ(got.rfind(c.want, 0), 0u) << c.what << ": got " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.what;
    }
  }
}

TEST(TsStreamsTest, ProgramAndPids) {
  Result<TsStreams> r = ParseTsStreams(TablePackets(0, Pat({{0, 0x10}, {3, 0x1234}})) +
                                       TablePackets(0x1234, Pmt(3, {{0x24, 0x1ff, ""}, {0x81, 0x200, ""}})));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().programNumber, 3);
  EXPECT_EQ(r.value().pmtPid, 0x1234);
  ASSERT_EQ(r.value().streams.size(), 2u);
  EXPECT_EQ(r.value().streams[0].pid, 0x1ff);
  EXPECT_EQ(r.value().streams[0].streamType, 0x24);
  EXPECT_EQ(r.value().streams[1].pid, 0x200);
  EXPECT_TRUE(r.value().Has(EsKind::Video));
  EXPECT_TRUE(r.value().Has(EsKind::Audio));
  EXPECT_FALSE(r.value().Has(EsKind::Other));
}

// Every prefix of a valid stream is read without going past its end (the sanitizer build
// catches a stray read); only whole packets count, so only the whole stream gives the answer.
TEST(TsStreamsTest, EveryPrefix) {
  const std::string all = kPat + kPmt;
  for (size_t n = 0; n <= all.size(); ++n) {
    Result<TsStreams> r = ParseTsStreams(std::string_view(all).substr(0, n));
    EXPECT_EQ(r.ok(), n == all.size()) << n << " bytes: " << r.error();
  }
}

// ---- Files -------------------------------------------------------------------------------

TEST(TsStreamsTest, FileReading) {
  testing::TempDir dir;
  // The tables after 30 packets of padding: beyond the first small read, within the limit.
  testing::WriteFile(dir / "late.ts", NullPackets(30) + kPat + kPmt);
  // Beyond the limit: taken as a file without tables.
  testing::WriteFile(dir / "too-late.ts", NullPackets(kTsTableReadLimit / 188 + 1) + kPat + kPmt);
  testing::WriteFile(dir / "empty.ts", "");
  ASSERT_EQ(::mkdir((dir / "folder.ts").c_str(), 0755), 0);

  Result<TsStreams> late = ReadTsStreams(dir / "late.ts");
  ASSERT_TRUE(late.ok()) << late.error();
  EXPECT_EQ(Describe(late.value()), "video:h264 audio:aac");

  struct Case {
    std::string path, error;
  } failures[] = {
      {dir / "too-late.ts", Format("no program table (PAT) in the first %d bytes", kTsTableReadLimit)},
      {dir / "empty.ts", "no MPEG-TS packet"},
      {dir / "missing.ts", "open " + (dir / "missing.ts") + ": no such file or directory"},
      {dir / "folder.ts", (dir / "folder.ts") + ": not a regular file"},
  };
  for (const Case& c : failures) {
    Result<TsStreams> r = ReadTsStreams(c.path);
    EXPECT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.error);
  }
}

// A FIFO without a writer is refused at once: opening it for reading must not wait.
TEST(TsStreamsTest, FifoDoesNotBlock) {
  testing::TempDir dir;
  const std::string fifo = dir / "seg.ts";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  Result<TsStreams> r = ReadTsStreams(fifo);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error(), fifo + ": not a regular file");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Segments written by ffmpeg's MPEG-TS muxer, one per kind of recording.
TEST(TsStreamsTest, SegmentsWrittenByFfmpeg) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  const std::string ffmpeg = testing::FindProgram("ffmpeg");
  const std::vector<std::string> video = {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10"};
  const std::vector<std::string> audio = {"-f", "lavfi", "-i", "sine=sample_rate=48000"};
  const std::vector<std::string> both = {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10",
                                         "-f", "lavfi", "-i", "sine=sample_rate=48000"};
  struct Case {
    const char* name;
    std::vector<std::string> inputs, codecs;
    std::string want;
  } cases[] = {
      {"h264_aac.ts", both, {"-c:v", "libx264", "-c:a", "aac"}, "video:h264 audio:aac"},
      {"hevc_ac3.ts", both, {"-c:v", "libx265", "-x265-params", "log-level=error", "-c:a", "ac3"},
       "video:hevc audio:ac3"},
      // DVB's way of carrying AC-3: private data with an AC-3 descriptor.
      {"ac3_dvb.ts", audio, {"-c:a", "ac3", "-mpegts_flags", "system_b"}, "audio:ac3"},
      {"mpeg2_mp2.ts", both, {"-c:v", "mpeg2video", "-c:a", "mp2"}, "video:mpeg2video audio:mpeg_audio"},
      {"mp3.ts", audio, {"-c:a", "libmp3lame"}, "audio:mpeg_audio"},
      {"latm.ts", audio, {"-c:a", "aac", "-mpegts_flags", "latm"}, "audio:aac_latm"},
      {"video_only.ts", video, {"-c:v", "libx264"}, "video:h264"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    std::vector<std::string> argv = {ffmpeg, "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), c.inputs.begin(), c.inputs.end());
    argv.insert(argv.end(), {"-t", "0.5"});
    argv.insert(argv.end(), c.codecs.begin(), c.codecs.end());
    argv.insert(argv.end(), {"-f", "mpegts", dir / c.name});
    ProcessResult made = RunProcess(argv);
    ASSERT_TRUE(made.ok()) << c.name << ": " << made.Reason(ffmpeg);
    Result<TsStreams> r = ReadTsStreams(dir / c.name);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(Describe(r.value()), c.want) << c.name;
  }

  // The sound of an audio and video segment copied out alone: a segment without video, as
  // some recorders write when the picture drops out.
  ProcessResult cut = RunProcess({ffmpeg, "-nostdin", "-loglevel", "error", "-y", "-i",
                                  dir / "h264_aac.ts", "-map", "0:a", "-c", "copy", dir / "sound.ts"});
  ASSERT_TRUE(cut.ok()) << cut.Reason(ffmpeg);
  Result<TsStreams> sound = ReadTsStreams(dir / "sound.ts");
  ASSERT_TRUE(sound.ok()) << sound.error();
  EXPECT_EQ(Describe(sound.value()), "audio:aac");
  EXPECT_FALSE(sound.value().Has(EsKind::Video));
}

}  // namespace
}  // namespace recmux
