/*
 * Feeds ffmpeg's standard error text to FfmpegReport in small pieces and compares what it keeps:
 * the inputs that could not be opened, the last telling lines and the latest progress. Each case
 * uses a new reader, because all of these build up inside it. Finish has to come before the
 * results are read, or a last line without an end would be missed.
 */
#include "ffmpeg/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recmux {
namespace {

using Strings = std::vector<std::string>;

// What ffmpeg 5.1 prints for a join that stops at an input it cannot open.
const char kJoinReport[] =
    "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\n"
    "  built with gcc 12 (Debian 12.2.0-14)\n"
    "  configuration: --prefix=/usr\n"
    "Input #0, concat, from 'in/tmp_S1_cam_0.mp4.txt':\n"
    "  Duration: 00:00:06.00, start: 0.000000, bitrate: 0 kb/s\n"
    "  Stream #0:0: Video: h264 (High), yuv420p(progressive), 160x120, 25 fps, 25 tbr, 90k tbn\n"
    "Output #0, mp4, to 'out/tmp_S1_cam_0.mp4':\n"
    "  Metadata:\n"
    "    encoder         : Lavf59.27.100\n"
    "Stream mapping:\n"
    "  Stream #0:0 -> #0:0 (copy)\n"
    "Press [q] to stop, [?] for help\n"
    "frame=    1 fps=0.0 q=-1.0 size=       0kB time=00:00:00.00 bitrate=N/A speed=   0x    \r"
    "[concat @ 0x559dfe15c840] Impossible to open 'in/b.ts'\n"
    "in/tmp_S1_cam_0.mp4.txt: Invalid data found when processing input\n"
    "frame=   50 fps=0.0 q=-1.0 Lsize=      63kB time=00:00:01.94 bitrate= 267.0kbits/s speed= 218x    \n"
    "video:30kB audio:31kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: 3.6%\n";

TEST(FfmpegReportTest, ReadsWhatSaysWhy) {
  struct Case {
    const char* what;
    std::string report;
    Strings unopened;
    // Each kept line is quoted and a blank joins them. In the three-line row "\r\n" yields an
    // empty line, which is dropped, and the fourth real line pushes out "one".
    std::string said;
  } cases[] = {
      {"a join that could not open an input", kJoinReport, {"in/b.ts"},
       "\"[concat] Impossible to open 'in/b.ts'\" \"in/tmp_S1_cam_0.mp4.txt: Invalid data found when "
       "processing input\""},
      {"nothing but descriptions and progress",
       "Input #0, mpegts, from 'a.ts':\n  Stream #0:0: Audio: aac\nsize=  1kB time=00:00:01.00\r", {}, ""},
      {"the last three lines only, the latest last",
       "one\ntwo\rthree\r\nfour\n", {}, "\"two\" \"three\" \"four\""},
      {"control characters escaped, blanks at the end dropped", "a\tb\x01  \n", {}, "\"a\\tb\\x01\""},
      {"a long line cut", std::string(300, 'x'), {}, "\"" + std::string(200, 'x') + "\""},
      {"a quote in the name, and a line that does not end in it",
       "Impossible to open 'it's.ts'\nImpossible to open 'x.ts' at last\n", {"it's.ts"},
       "\"Impossible to open 'it's.ts'\" \"Impossible to open 'x.ts' at last\""},
  };
  for (const Case& c : cases) {
    FfmpegReport r;
    // Fed in pieces of 7 bytes: lines may be cut anywhere.
    for (size_t at = 0; at < c.report.size(); at += 7) r.Feed(std::string_view(c.report).substr(at, 7));
    // The row of 300 x has no line end, so only this call hands it over to be cut to 200.
    r.Finish();
    EXPECT_EQ(r.unopened(), c.unopened) << c.what;
    EXPECT_EQ(r.Said(), c.said) << c.what;
  }
}

// Here the first 16 names stay and later ones are ignored, the opposite of the telling lines,
// where the oldest goes.
TEST(FfmpegReportTest, InputsAreBounded) {
  FfmpegReport r;
  for (int i = 0; i < 40; ++i) r.Feed("Impossible to open 'in/" + std::to_string(i) + ".ts'\n");
  r.Finish();
  // Must stop the test on a mismatch, since front() on an empty vector is undefined.
  ASSERT_EQ(r.unopened().size(), FfmpegReport::kMaxInputs);
  EXPECT_EQ(r.unopened().front(), "in/0.ts");
}

// The progress lines: the output's length so far and the speed, from the latest line.
TEST(FfmpegReportTest, ReadsProgress) {
  struct Case {
    const char* what;
    std::string report;
    // 01:02:03.50 is 3600 + 120 + 3 + 0.5 = 3723.5. Minutes above 59, a clock without seconds and
    // a negative speed all give -1.
    double seconds, speed;  // -1: not reported
    // Lines count even when their values cannot be read, hence 2 in the row of odd values.
    size_t lines;
  } cases[] = {
      {"a join's two lines, the last one counts", kJoinReport, 1.94, 218, 2},
      {"sound alone: size= first, padded speed",
       "size=     256kB time=01:02:03.50 bitrate= 33.8kbits/s speed=3.25x    \r", 3723.5, 3.25, 1},
      {"before the first output", "frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A speed=N/A    \r", -1,
       -1, 1},
      {"a time before the start counts as the start", "size=0kB time=-00:00:00.02 bitrate=N/A speed=0x\r", 0, 0, 1},
      {"odd values", "frame=1 time=00:61:00.00 speed=fastx\rframe=2 time=1:2 speed=-1x\r", -1, -1, 2},
      {"not a progress line", "[mp4] time=00:00:01.00 speed=2x\nStream time=00:00:02.00\n", -1, -1, 0},
  };
  for (const Case& c : cases) {
    FfmpegReport report;
    // Fed a byte at a time: a line may come in any number of pieces.
    for (char ch : c.report) report.Feed(std::string_view(&ch, 1));
    report.Finish();
    // The fraction is summed digit by digit, 0.94 as 9 tenths and 4 hundredths, so the comparison
    // allows for rounding.
    EXPECT_DOUBLE_EQ(report.progress().seconds, c.seconds) << c.what;
    EXPECT_DOUBLE_EQ(report.progress().speed, c.speed) << c.what;
    EXPECT_EQ(report.progressLines(), c.lines) << c.what;
  }
}

}  // namespace
}  // namespace recmux
