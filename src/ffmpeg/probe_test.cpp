#include "ffmpeg/probe.h"

#include <gtest/gtest.h>

#include "support/fake_ffmpeg.h"
#include "support/testutil.h"
#include "support/work_folder_test.h"

namespace recmux {
namespace {

using testing::FakeFfmpeg;

// The parser never runs this text; it only quotes it in two of its three error messages.
const std::string kShown = "./ffmpeg -i /in/a.ts";

// The description ffmpeg gives of a usual H.264 and AAC segment.
const std::string kVideo =
    "    Stream #0:0[0x100]: Video: h264 (Main), yuv420p, 1280x720, 25 fps, 25 tbr, 90k tbn\n";
// Both sample lines end in a line feed, so they can be joined in either order, and both have the
// four fields the parser demands: six in the video line, five here.
const std::string kAudio =
    "    Stream #0:1[0x101]: Audio: aac (LC), 48000 Hz, stereo, fltp, 130 kb/s\n";

// Every stream line counts, by its kind: a second audio track and a data stream are
// counted without changing the values read for the filler.
TEST(ParseStreamReportTest, CountsEveryStream) {
  Result<VedioInfo> got = ParseStreamReport(
      kVideo + kAudio + "  Stream #0:2[0x102](eng): Audio: ac3, 48000 Hz, 5.1(side), fltp, 384 kb/s\n" +
          "  Stream #0:3[0x103]: Data: timed_id3 (ID3  / 0x20334449), a, b, c\n",
      kShown, "/in/a.ts");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got.value().streams, StreamSet(1, 2, 1));
  EXPECT_EQ(got.value().streamType(), 2);
  EXPECT_EQ(got.value().channel_layout, "5.1(side)");  // the last audio line's, as always
}

TEST(ParseStreamReportTest, Values) {
  struct Case {
    const char* what;
    std::string report;
    VedioInfo want;  // channel_layout, resolution, fps, sample_rate, streamType
  } cases[] = {
      {"video and audio", "Input #0, mpegts, from '/in/a.ts':\n" + kVideo + kAudio,
       {"stereo", "1280x720", "25", "48000", kAudioAndVideo}},
      {"audio only", kAudio, {"stereo", "", "", "48000", kAudioOnly}},
      {"video only", kVideo, {"", "1280x720", "25", "", kVideoOnly}},
      {"audio line before the video line", kAudio + kVideo, {"stereo", "1280x720", "25", "48000", kAudioAndVideo}},
      {"second video line wins",
       kVideo + "  Stream #0:2: Video: h264, yuv420p, 640x360, 30 fps, 30 tbr\n",
       {"", "640x360", "30", "", kVideoOnly}},
      {"a line with both words is a video line",
       "  Stream #0:0: Video: Audio-ish, yuv420p, 320x240, 10 fps\n", {"", "320x240", "10", "", kVideoOnly}},
      {"fps without a blank", "Stream #0:0: Video: a, b, 1x1, 30fps\n", {"", "1x1", "30", "", kVideoOnly}},
      {"a trailing blank after fps", "Stream #0:0: Video: a, b, 1x1, 30 fps \n", {"", "1x1", "30", "", kVideoOnly}},
      {"Hz without a blank", "Stream #0:0: Audio: a, 44100Hz, mono, x\n", {"mono", "", "", "44100", kAudioOnly}},
      {"only blanks are trimmed", "\tStream #0:0: Audio: a,\t8000 Hz, mono ,x\n",
       {"mono", "", "", "\t8000", kAudioOnly}},
      // Only the lines that begin with "Stream #" are read: names of files and folders,
      // service names and other metadata that hold "Stream", "Video:" or "Audio:" (with
      // commas and brackets) are passed over.
      {"names and metadata holding Stream",
       "Input #0, mpegts, from '/srv/Streams/rec/LiveStream_20261215100000000.ts':\n"
       "  Program 1\n    Metadata:\n      service_name    : Lobby Stream, Video: a, b, 9x9, 1 fps\n"
       "      service_provider: Stream #0:9: Audio: x, 1 Hz, mono, y\n" +
           kVideo + "Streams: Video: a, b, 2x2, 5 fps\n" + kAudio,
       {"stereo", "1280x720", "25", "48000", kAudioAndVideo}},
      {"Debian's form with colour information and aspect ratio",
       "  Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B), yuv420p(tv, bt709, "
       "progressive), 1280x720 [SAR 1:1 DAR 16:9], 25 fps, 25 tbr, 90k tbn\n"
       "  Stream #0:1[0x101]: Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz, stereo, fltp, "
       "130 kb/s\n",
       {"stereo", "1280x720", "25", "48000", kAudioAndVideo}},
      {"aspect ratio without colour information",
       "  Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B), yuv420p(progressive), "
       "160x120 [SAR 1:1 DAR 4:3], 25 fps, 25 tbr, 90k tbn\n",
       {"", "160x120", "25", "", kVideoOnly}},
      {"channel layout with parentheses",
       "  Stream #0:1: Audio: ac3, 48000 Hz, 5.1(side), fltp, 384 kb/s\n",
       {"5.1(side)", "", "", "48000", kAudioOnly}},
  };
  for (const auto& c : cases) {
    Result<VedioInfo> got = ParseStreamReport(c.report, kShown, "/in/a.ts");
    ASSERT_TRUE(got.ok()) << c.what << ": " << got.error();
    const VedioInfo& g = got.value();
    EXPECT_EQ(g.channel_layout, c.want.channel_layout) << c.what;
    EXPECT_EQ(g.resolution, c.want.resolution) << c.what;
    EXPECT_EQ(g.fps, c.want.fps) << c.what;
    EXPECT_EQ(g.sample_rate, c.want.sample_rate) << c.what;
    EXPECT_EQ(g.streamType(), c.want.streamType()) << c.what;
  }
}

// What the fillers are made of: the codecs, the video's profile and pixel format, and the
// frame rate where ffmpeg writes no "fps".
TEST(ParseStreamReportTest, CodecsAndRates) {
  struct Case {
    const char* what;
    std::string line;
    std::string codec, profile, pixelFormat, fps;  // for an audio line: codec alone
  } cases[] = {
      {"H.264 with colour information",
       "Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B), yuv420p(tv, bt709, "
       "progressive), 1280x720 [SAR 1:1 DAR 16:9], 25 fps, 25 tbr, 90k tbn",
       "h264", "High", "yuv420p", "25"},
      {"profile of two words", "Stream #0:0: Video: h264 (Constrained Baseline), yuv420p, 8x8, 30 fps",
       "h264", "Constrained Baseline", "yuv420p", "30"},
      {"HEVC, 10-bit", "Stream #0:0: Video: hevc (Main 10) ([36][0][0][0] / 0x0024), "
       "yuv420p10le(tv), 640x360, 29.97 fps, 29.97 tbr, 90k tbn", "hevc", "Main 10", "yuv420p10le", "29.97"},
      {"no profile", "Stream #0:0: Video: mpeg2video, yuv422p, 720x576, 25 fps", "mpeg2video", "",
       "yuv422p", "25"},
      // At 1 frame a second ffmpeg writes no fps: the rate comes from tbr.
      {"1 fps: tbr", "Stream #0:0[0x100]: Video: h264 (High), yuv420p(progressive), 320x240, 1 tbr, 90k tbn",
       "h264", "High", "yuv420p", "1"},
      {"neither fps nor tbr: the time base", "Stream #0:0: Video: h264, yuv420p, 8x8, 1k tbn",
       "h264", "", "yuv420p", "1000"},
      {"no rate at all", "Stream #0:0: Video: h264, yuv420p, 8x8, 0 kb/s", "h264", "", "yuv420p", ""},
      {"AC-3", "Stream #0:1[0x101](eng): Audio: ac3 ([129][0][0][0] / 0x0081), 48000 Hz, 5.1(side), fltp",
       "ac3", "", "", ""},
      {"MP3", "Stream #0:1: Audio: mp3 ([3][0][0][0] / 0x0003), 44100 Hz, stereo, fltp, 128 kb/s",
       "mp3", "", "", ""},
      {"AAC", "Stream #0:1: Audio: aac (LC), 48000 Hz, stereo, fltp", "aac", "", "", ""},
  };
  for (const auto& c : cases) {
    Result<VedioInfo> got = ParseStreamReport(c.line + "\n", kShown, "/in/a.ts");
    ASSERT_TRUE(got.ok()) << c.what << ": " << got.error();
    const VedioInfo& g = got.value();
    if (g.streamType() == 0) {
      EXPECT_EQ(g.audioCodec, c.codec) << c.what;
      continue;
    }
    EXPECT_EQ(g.videoCodec, c.codec) << c.what;
    EXPECT_EQ(g.videoProfile, c.profile) << c.what;
    EXPECT_EQ(g.pixelFormat, c.pixelFormat) << c.what;
    EXPECT_EQ(g.fps, c.fps) << c.what;
  }
}

// The messages come from three checks in this order: no stream line, a stream line with fewer than
// four fields, no video or audio among the lines. The second fails the whole report, even when
// good lines came before.
TEST(ParseStreamReportTest, Errors) {
  struct Case {
    const char* what;
    std::string report;
    // "h264 (a, b, c), 1x1, 25 fps" splits into only three fields, so it ends at the second check.
    // The last row carries a, b, c to reach four fields and get as far as the third, whose message
    // names the path and not the command.
    std::string want;
  } cases[] = {
      {"no stream line", "Input #0\n/in/a.ts: Invalid data found when processing input\n",
       "failed exec command: ./ffmpeg -i /in/a.ts :exit status 1"},
      {"Stream only inside other lines",
       "Input #0, mpegts, from 'Stream #0:0: Video: a, b, 1x1, 1 fps':\nStreams: Audio: a, 1 Hz, m, x\n",
       "failed exec command: ./ffmpeg -i /in/a.ts :exit status 1"},
      {"nothing at all", "", "failed exec command: ./ffmpeg -i /in/a.ts :exit status 1"},
      {"short line after good ones", kVideo + kAudio + "  Stream #0:2: Data: bin_data, x\n",
       "error info from exec command ./ffmpeg -i /in/a.ts"},
      {"commas inside parentheses do not count",
       "  Stream #0:0: Video: h264 (a, b, c), 1x1, 25 fps\n",
       "error info from exec command ./ffmpeg -i /in/a.ts"},
      {"neither video nor audio",
       "  Stream #0:2[0x102]: Data: bin_data ([6][0][0][0] / 0x0006), a, b, c\n",
       "failed parase ts file stream info: /in/a.ts"},
  };
  for (const auto& c : cases) {
    Result<VedioInfo> got = ParseStreamReport(c.report, kShown, "/in/a.ts");
    ASSERT_FALSE(got.ok()) << c.what;
    EXPECT_EQ(got.error(), c.want) << c.what;
  }
}

// Adds nothing to its base, which supplies the work folder, the file ledger and the log that the
// tests below use.
class ProbeTest : public testing::WorkFolderTest {};

TEST_F(ProbeTest, RunsTheToolAndReadsBothStreams) {
  FakeFfmpeg fake(dir.path());
  // ffmpeg prints its description on standard error and ends with status 1; a first
  // video line on standard output must come before the one on standard error.
  fake.PrintStdout(1, "  Stream #0:0: Video: h264, yuv420p, 320x240, 30 fps\n");
  fake.PrintStderr(1, kVideo + kAudio + "At least one output file must be specified\n");
  fake.FailCall(1, 1);

  auto info = Media().paraseTsInfo("in/a b.ts", files);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info.value()->resolution, "1280x720");
  EXPECT_EQ(info.value()->streamType(), 2);
  EXPECT_EQ(fake.Calls(), (std::vector<std::vector<std::string>>{{"-i", "in/a b.ts"}}));
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"./ffmpeg -i in/a b.ts"});
}

TEST_F(ProbeTest, Failures) {
  // No tool: the lookup's message, nothing run or logged.
  auto missing = Media().paraseTsInfo("in/a.ts", files);
  EXPECT_EQ(missing.error(), "error exec ffmpeg");
  EXPECT_TRUE(log.empty());

  // A killed run that printed nothing is reported like ffmpeg's own status 1.
  {
    FakeFfmpeg fake(dir.path());
    fake.KillCall(1, "KILL");
    EXPECT_EQ(Media().paraseTsInfo("in/a.ts", files).error(), "failed exec command: ./ffmpeg -i in/a.ts :exit status 1");
  }

  // A tool that cannot be started: the start failure's reason.
  testing::WriteFile(dir / "ffmpeg", "not a program\n");
  EXPECT_EQ(Media().paraseTsInfo("in/a.ts", files).error(),
            "failed exec command: ./ffmpeg -i in/a.ts :fork/exec ./ffmpeg: exec format error");
}

// What ffmpeg said goes with the failure, its banner and descriptions left out.
TEST_F(ProbeTest, FailureSaysWhatFfmpegSaid) {
  FakeFfmpeg fake(FreshFolder());
  fake.PrintStderr(1, "ffmpeg version 5.1.9\n  built with gcc 12\nInput #0, mpegts, from 'in/a.ts':\n"
                      "in/a.ts: Invalid data found when processing input\n");
  fake.FailCall(1, 1);
  EXPECT_EQ(Media().paraseTsInfo("in/a.ts", files).error(),
            "failed exec command: ./ffmpeg -i in/a.ts :exit status 1; ffmpeg: "
            "\"in/a.ts: Invalid data found when processing input\"");
}

}  // namespace
}  // namespace recmux
