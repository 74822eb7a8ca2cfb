/*
 * Checks how a filler is made: the exact ffmpeg arguments for a given stream layout, the record
 * returned, the file's closing packets, and what is left after a failure. A fake ffmpeg in the
 * test folder records the calls and can be told to fail or be killed at a chosen one. The ledger
 * `files` and the log come from the fixture, and both are compared with what generateTs should
 * have added to them.
 */
#include "ffmpeg/ffmpeg_media.h"

#include <gtest/gtest.h>

#include "support/fake_ffmpeg.h"
#include "support/testutil.h"
#include "support/work_folder_test.h"

namespace recmux {
namespace {

using testing::FakeFfmpeg;
using Args = std::vector<std::string>;

class FillerTest : public testing::WorkFolderTest {};

TEST_F(FillerTest, ArgumentListsByStreamType) {
  struct Case {
    const char* what;
    // The values are, in order, channel layout, frame size, frame rate, sample rate and stream
    // type, then video codec, profile, pixel format and audio codec. A case that stops after the
    // stream type leaves the codecs unnamed, which gives libx264 and aac and no -pix_fmt.
    VedioInfo info;
    // Printed with six decimals for -t: 4.004 becomes 4.004000, and 1e-7 becomes 0.000000 without
    // being refused.
    double seconds;
    std::string name;
    Args want;
  } cases[] = {
      {"audio and video",
       {"mono", "640x360", "15", "48000", kAudioAndVideo}, 2.5, "tmp_s1_2.50.ts",
       {"-y", "-f", "lavfi", "-i", "color=size=640x360:rate=15:color=black", "-f", "lavfi", "-i",
        "anullsrc=channel_layout=mono:sample_rate=48000", "-t", "2.500000", "-c:v", "libx264",
        "-c:a", "aac", "work/tmp_s1_2.50.ts"}},
      {"audio only: video values unused",
       {"stereo", "1x1", "9", "44100", kAudioOnly}, 4.004, "tmp_s1_4.00.ts",
       {"-y", "-f", "lavfi", "-i", "anullsrc=channel_layout=stereo:sample_rate=44100", "-t",
        "4.004000", "-c:a", "aac", "work/tmp_s1_4.00.ts"}},
      {"video only: values put in as they are",
       {"", "1280x720 x", "29.97", "", kVideoOnly}, 1e-7, "tmp_s2_0.00.ts",
       {"-y", "-f", "lavfi", "-i", "color=size=1280x720 x:rate=29.97:color=black", "-t",
        "0.000000", "-c:v", "libx264", "work/tmp_s2_0.00.ts"}},
      // In the recording's codecs and pixel format, so that the filler copies into its tracks.
      {"HEVC 10-bit and AC-3",
       {"5.1(side)", "640x360", "25", "48000", kAudioAndVideo, "hevc", "Main 10", "yuv420p10le", "ac3"}, 2,
       "tmp_s1_2.00.ts",
       {"-y", "-f", "lavfi", "-i", "color=size=640x360:rate=25:color=black", "-f", "lavfi", "-i",
        "anullsrc=channel_layout=5.1(side):sample_rate=48000", "-t", "2.000000", "-c:v", "libx265",
        "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le", "-c:a", "ac3",
        "work/tmp_s1_2.00.ts"}},
      {"Baseline H.264 and MP3",
       {"mono", "320x240", "1", "44100", kAudioAndVideo, "h264", "Constrained Baseline", "yuv420p", "mp3"}, 2,
       "tmp_s1_2.00.ts",
       {"-y", "-f", "lavfi", "-i", "color=size=320x240:rate=1:color=black", "-f", "lavfi", "-i",
        "anullsrc=channel_layout=mono:sample_rate=44100", "-t", "2.000000", "-c:v", "libx264",
        "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-c:a", "libmp3lame", "work/tmp_s1_2.00.ts"}},
      {"Main H.264 and MPEG audio layer II",
       {"stereo", "8x8", "25", "48000", kAudioAndVideo, "h264", "Main", "yuvj420p", "mp2"}, 2, "tmp_s1_2.00.ts",
       {"-y", "-f", "lavfi", "-i", "color=size=8x8:rate=25:color=black", "-f", "lavfi", "-i",
        "anullsrc=channel_layout=stereo:sample_rate=48000", "-t", "2.000000", "-c:v", "libx264",
        "-profile:v", "main", "-pix_fmt", "yuvj420p", "-c:a", "mp2", "work/tmp_s1_2.00.ts"}},
      {"MPEG-2 video and E-AC-3",
       {"stereo", "720x576", "25", "48000", kAudioAndVideo, "mpeg2video", "Main", "yuv420p", "eac3"}, 2,
       "tmp_s1_2.00.ts",
       {"-y", "-f", "lavfi", "-i", "color=size=720x576:rate=25:color=black", "-f", "lavfi", "-i",
        "anullsrc=channel_layout=stereo:sample_rate=48000", "-t", "2.000000", "-c:v", "mpeg2video",
        "-pix_fmt", "yuv420p", "-c:a", "eac3", "work/tmp_s1_2.00.ts"}},
  };
  for (const auto& c : cases) {
    // Several cases share one file name, and the log, the calls and the ledger are each expected
    // to hold this case's entry alone, so every case starts in a new folder with a new fake.
    FakeFfmpeg fake(FreshFolder());
    Result<TsPtr> ts = Media().generateTs(c.name, c.info, c.seconds, files);
    ASSERT_TRUE(ts.ok()) << c.what << ": " << ts.error();
    EXPECT_EQ(fake.Calls(), std::vector<Args>{c.want}) << c.what;
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"ffmpeg " + JoinList(c.want)}) << c.what;
    EXPECT_EQ(ts.value()->fileName, c.name);
    // The record keeps the length as it was asked for, not as printed for ffmpeg: 1e-7 stays 1e-7.
    // A filler counts with its full length here, whereas a cut has a duration of 0 and only a list
    // length.
    EXPECT_EQ(ts.value()->duration, c.seconds);
    EXPECT_EQ(ts.value()->listDuration, c.seconds);
    EXPECT_EQ(ts.value()->startAt, 0);
    EXPECT_FALSE(ts.value()->lost);
    EXPECT_EQ(files.Temporaries(), Args{c.name}) << c.what;
    EXPECT_TRUE(testing::Exists("work/" + c.name)) << c.what;
    EXPECT_TRUE(ts.value()->made);
  }
}

// A filler ends in eleven null packets, whatever ffmpeg wrote: a file of fewer packets is
// not read as a transport stream, and the join would end at it.
TEST_F(FillerTest, EndsInNullPackets) {
  FakeFfmpeg fake(dir.path());
  VedioInfo info{"mono", "", "", "8000", kAudioOnly};
  ASSERT_TRUE(Media().generateTs("tmp_s1_0.02.ts", info, 0.02, files).ok());
  const std::string made = testing::ReadFile("work/tmp_s1_0.02.ts");
  // Eleven packets of 188 bytes are 2068 bytes. The test has to stop here on a shorter file,
  // because the unsigned subtraction below would wrap and substr would throw.
  ASSERT_GE(made.size(), 11u * 188);
  const std::string tail = made.substr(made.size() - 11 * 188);
  for (size_t i = 0; i < tail.size(); i += 188) {
    // 0x47 is the sync byte of a transport packet and 0x1fff the packet identifier reserved for
    // null packets; these 4 header bytes and 184 bytes of filling make up the 188.
    EXPECT_EQ(tail.substr(i, 4), std::string("\x47\x1f\xff\x10", 4)) << i;
    EXPECT_EQ(tail.substr(i + 4, 184), std::string(184, '\xff')) << i;
  }
}

// A codec no encoder here makes: the session fails naming it, and ffmpeg is not run.
TEST_F(FillerTest, CodecWithoutAnEncoder) {
  FakeFfmpeg fake(dir.path());
  struct Case {
    VedioInfo info;
    // In the first case the layout has no audio, so only the video codec is looked at. In the
    // second h264 is accepted and the audio codec then fails the whole filler.
    std::string want;
  } cases[] = {
      {{"", "8x8", "25", "", kVideoOnly, "vp9", "", "yuv420p", ""}, "no encoder makes a filler for the video codec vp9"},
      {{"stereo", "8x8", "25", "48000", kAudioAndVideo, "h264", "", "yuv420p", "opus"},
       "no encoder makes a filler for the audio codec opus"},
  };
  for (const Case& c : cases) EXPECT_EQ(Media().generateTs("f.ts", c.info, 1, files).error(), c.want);
  // The argument list is complete before ffmpeg is started, so a codec that fails leaves no run,
  // no file and no ledger entry to undo.
  EXPECT_EQ(fake.CallCount(), 0);
  EXPECT_FALSE(testing::Exists("work/f.ts"));
  EXPECT_TRUE(files.Temporaries().empty());
}

TEST_F(FillerTest, SameNameTwiceIsListedTwice) {
  FakeFfmpeg fake(dir.path());
  VedioInfo info{"mono", "", "", "8000", kAudioOnly};
  // An entry from an earlier cut shows that fillers are added after what the ledger already holds,
  // in the order they were made.
  files.Temporary("work/cut_a.ts", "cut_a.ts");
  ASSERT_TRUE(Media().generateTs("tmp_s1_1.00.ts", info, 1, files).ok());
  // 1 and 1.001 seconds both read 1.00 in the name, so the second filler is written over the first
  // (-y), and the ledger still takes both entries.
  ASSERT_TRUE(Media().generateTs("tmp_s1_1.00.ts", info, 1.001, files).ok());
  EXPECT_EQ(fake.CallCount(), 2);
  EXPECT_EQ(files.Temporaries(), (Args{"cut_a.ts", "tmp_s1_1.00.ts", "tmp_s1_1.00.ts"}));
}

TEST_F(FillerTest, Failures) {
  VedioInfo info{"mono", "", "", "8000", kAudioOnly};
  const std::string args =
      "[-y -f lavfi -i anullsrc=channel_layout=mono:sample_rate=8000 -t 1.000000 -c:a aac "
      "work/f.ts]";

  // No tool: the message ends with a blank; nothing run or logged.
  EXPECT_EQ(Media().generateTs("f.ts", info, 1, files).error(), "error exec ffmpeg ");
  EXPECT_TRUE(log.empty());

  // The fake is put in place only now, because the check above needs a folder without the tool.
  FakeFfmpeg fake(dir.path());
  // The first number is the call and the second the exit status: call 1 writes part of its output
  // and exits with 1, call 2 is killed by a signal.
  fake.PartialOutputThenFail(1, 1);
  fake.KillCall(2, "KILL");
  EXPECT_EQ(Media().generateTs("f.ts", info, 1, files).error(),
            "faild exec command:" + args + " :exit status 1");
  EXPECT_FALSE(testing::Exists("work/f.ts"));  // what the failed run wrote is gone
  // A killed run is reported in the same form as a failed one; only the reason after the colon
  // differs.
  EXPECT_EQ(Media().generateTs("f.ts", info, 1, files).error(),
            "faild exec command:" + args + " :signal: killed");
  EXPECT_TRUE(files.Temporaries().empty());  // only a success is listed
}

}  // namespace
}  // namespace recmux
