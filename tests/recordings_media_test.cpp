// Recordings that are not H.264 and AAC with exact #EXTINF, made with ffmpeg's HLS muxer:
// HEVC video and AC-3 sound with a lost segment (the filler must be of their codecs), a
// rounding writer's whole-second #EXTINF (2.08 s segments written "2", under version 3) and
// exact ones written the same way under version 2, 1 fps video with a lost segment, a
// segment that carries sound alone, and a session whose playlists differ in shape; and more
// of what recordings carry: GStreamer's 1 fps segments, rates written otherwise, cut pieces
// of HEVC, pictures re-encoded as recorded (odd sizes, interlacing, aspect), damaged
// segments, data streams and second audio tracks, a picture that starts late, and a shape
// change inside a playlist. Each is
// joined re-encoded and copied by the built program with the installed ffmpeg; the MP4
// must be as long as the recording, decode without an error, be black and silent where a
// segment was lost, and hold every marker where the recording has it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/process.h"
#include "support/recording.h"
#include "support/sample_media.h"
#include "support/testutil.h"

namespace recmux {
namespace {

using testing::HlsSource;
using testing::Listed;
using testing::kLengthTolerance;
using testing::ProbeDuration;
using testing::RecordHls;
using testing::StreamKind;
using testing::TempDir;
using Strings = std::vector<std::string>;

const std::string kBin = RECMUX_BIN;

// How far a marker may land from its place in the recording: the one-time shift after the
// first segment (up to 0.08 s, and a frame at 1 fps) and the detectors' own steps.
constexpr double kMarkerSlack = 0.12;

class RecordingsMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
    Fresh();
  }

  // A fresh working folder with in/, out/ and ./ffmpeg linked to the installed one.
  void Fresh() {
    dir = std::make_unique<TempDir>();
    ::mkdir((Dir() / "in").c_str(), 0755);
    ::mkdir((Dir() / "out").c_str(), 0755);
    ASSERT_TRUE(testing::LinkRealFfmpeg(Dir().path()));
  }
  const TempDir& Dir() const { return *dir; }

  // Runs the program on in/ under UTC; empty when out/S1_cam_0.mp4 was reported made, else
  // what went wrong.
  std::string Join(const Strings& args) {
    Strings argv = {kBin, "-inputPath=in/", "-outputPath=out/"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions opts;
    opts.stderrMode = StderrMode::Capture;
    opts.cwd = Dir().path();
    opts.env = {"TZ=UTC"};
    ProcessResult r = RunProcess(argv, opts);
    log = r.errOutput;
    if (!r.exited || r.exitCode != 0) return r.Reason(kBin) + "\n" + log;
    if (log.find("output: [mp4Name: S1_cam_0.mp4]") == std::string::npos) return "no MP4:\n" + log;
    return "";
  }

  // Checks the MP4 against a recording of `real` seconds with markers every 5 s from 3 s
  // on, lost from `lostFrom` to `lostTo` (none when equal); flashes are frames brighter
  // than `luma`.
  void ExpectTheRecording(double real, double lostFrom, double lostTo, bool video,
                          double luma = 200) {
    const std::string mp4 = Dir() / "out/S1_cam_0.mp4";
    EXPECT_NEAR(ProbeDuration(mp4), real, kLengthTolerance);
    EXPECT_EQ(testing::DecoderErrors(mp4), Strings{});
    if (lostTo > lostFrom) {
      if (video) {
        EXPECT_TRUE(testing::Covered(testing::BlackSpans(mp4), lostFrom, lostTo)) << "not black";
      }
      EXPECT_TRUE(testing::Covered(testing::SilentSpans(mp4), lostFrom, lostTo)) << "not silent";
    }
    std::vector<double> want;
    for (double t = 3; t + 0.2 < real; t += 5)
      if (!(t >= lostFrom && t < lostTo)) want.push_back(t);
    std::vector<std::vector<double>> found = {testing::FindBeeps(mp4)};
    if (video) found.push_back(testing::FindFlashes(mp4, luma));
    for (const std::vector<double>& times : found) {
      ASSERT_EQ(times.size(), want.size()) << (&times == &found[0] ? "beeps" : "flashes");
      for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(times[i], want[i], kMarkerSlack) << (&times == &found[0] ? "beep" : "flash");
    }
  }

  std::unique_ptr<TempDir> dir;
  std::string log;  // the last run's log
};


// One recording of one playlist, its sixth segment (10 to 12 s) lost or left with its sound
// alone when the case says so; joined with missing segments filled.
TEST_F(RecordingsMediaTest, OnePlaylist) {
  enum class Damage { None, Lost, SoundOnly };
  HlsSource hevc{.markers = true, .videoEncoder = "libx265"};
  HlsSource ac3{.markers = true, .audioEncoder = "ac3"};
  HlsSource rounded{.markers = true, .gop = 52, .roundDurations = true, .version = 3};
  HlsSource exact{.markers = true, .roundDurations = true, .version = 2};
  HlsSource slow{.markers = true, .fps = 1, .gop = 2, .noBFrames = true};
  HlsSource plain{.markers = true};
  struct Case {
    const char* what;
    HlsSource source;
    double seconds;
    Damage damage;
  } cases[] = {
      // A filler of libx264 in an HEVC track breaks the copy and freezes the re-encode.
      {"HEVC video, a segment lost", hevc, 20, Damage::Lost},
      // An AAC filler among AC-3 ends the copied join; re-encoded it is a hole in the sound.
      {"AC-3 sound, a segment lost", ac3, 20, Damage::Lost},
      // 2.08 s segments written "2,": placed by their #EXTINF the MP4 lost 0.08 s at each
      // segment; the last piece (0.88 s) is written "1,".
      {"2.08 s segments written as whole seconds, version 3", rounded, 30, Damage::None},
      // Exact 2 s segments written "2,": trusted now whatever the version.
      {"2 s segments written as whole seconds, version 2", exact, 20, Damage::None},
      // ffmpeg writes "1 tbr" and no fps: the filler's rate comes from tbr.
      {"1 fps, a segment lost", slow, 20, Damage::Lost},
      // Its sound would land in the video track: filled as lost.
      {"a segment of sound alone", plain, 20, Damage::SoundOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    double real = 0;
    ASSERT_EQ(RecordHls(Dir() / "in", "S1_cam.m3u8", "S1_cam_", 0, c.seconds, c.source, &real), "");
    ASSERT_NEAR(real, c.seconds, 0.1);
    const std::vector<Listed> listed = testing::ReadPlaylist(Dir() / "in/S1_cam.m3u8");
    ASSERT_GE(listed.size(), 7u);
    double lostFrom = 0, lostTo = 0;
    if (c.damage != Damage::None) {
      const std::string sixth = Dir() / ("in/" + listed[5].name);
      for (size_t i = 0; i < 5; ++i) lostFrom += listed[i].extinf;
      lostTo = lostFrom + listed[5].extinf;
      if (c.damage == Damage::Lost)
        ASSERT_EQ(::unlink(sixth.c_str()), 0);
      else
        ASSERT_EQ(testing::KeepOnlySound(sixth), "");
    }
    for (const testing::JoinMode& m : testing::kJoinModes) {
      SCOPED_TRACE(m.what);
      Strings args = m.args;
      args.push_back("-ignoreNotExist");
      ASSERT_EQ(Join(args), "");
      if (c.damage == Damage::SoundOnly) {
        EXPECT_NE(log.find(listed[5].name + " carries audio only where the recording carries audio "
                                             "and video: a filler takes its place"),
                  std::string::npos)
            << log;
      }
      ExpectTheRecording(real, lostFrom, lostTo, /*video=*/true);
    }
  }
}

// A main playlist of 320x180 at 25 fps with 48 kHz stereo sound for the first 10 s, and a
// backup of 160x120 at 30 fps with 44.1 kHz mono sound for the next 10 s: copied into one
// track they would make a track that changes size and sound read with the wrong settings.
// Re-encoded to the main playlist's shape, the backup's 4:3 pictures keep their aspect
// between bars (so its white frames are darker: luma threshold 150).
TEST_F(RecordingsMediaTest, PlaylistsOfDifferentShapes) {
  double main = 0, backup = 0;
  ASSERT_EQ(RecordHls(Dir() / "in", "S1_cam.m3u8", "S1_cam_", 0, 10,
                      {.markers = true, .size = "320x180"}, &main),
            "");
  ASSERT_EQ(RecordHls(Dir() / "in", "bak0_S1_cam.m3u8", "bak0_S1_cam_", 10000, 10,
                      {.markers = true, .size = "160x120", .fps = 30, .gop = 60,
                       .sampleRate = 44100, .channels = 1},
                      &backup),
            "");
  for (const testing::JoinMode& m : testing::kJoinModes) {
    SCOPED_TRACE(m.what);
    Strings args = m.args;
    args.push_back("-concatM3u8");
    ASSERT_EQ(Join(args), "");
    EXPECT_NE(log.find("the playlists of S1_cam_0.mp4 differ in shape (h264 320x180 25 fps yuv420p, "
                       "aac 48000 Hz stereo; h264 160x120 30 fps yuv420p, aac 44100 Hz mono)"),
              std::string::npos)
        << log;
    const std::string mp4 = Dir() / "out/S1_cam_0.mp4";
    const std::map<std::string, int> sizes = testing::DecodedFrameSizes(mp4);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes.begin()->first, "320x180");
    const std::vector<testing::ProbedStream> streams = testing::ProbeStreams(mp4);
    ASSERT_EQ(streams.size(), 2u);
    for (const testing::ProbedStream& s : streams) {
      if (s.type != "audio") continue;
      EXPECT_EQ(s.sampleRate, "48000");
      EXPECT_EQ(s.channelLayout, "stereo");
    }
    ExpectTheRecording(main + backup, 0, 0, /*video=*/true, 150);
  }
}

// Runs of the probe ("./ffmpeg -i PATH") that print the real description rewritten by
// `sed` (a sed script): how other builds of ffmpeg write their stream lines. Every other
// run goes to the installed ffmpeg unchanged.
void RewriteProbeReports(const std::string& dir, const std::string& sed) {
  const std::string real = testing::FindProgram("ffmpeg");
  const std::string path = dir + "/ffmpeg";
  ::unlink(path.c_str());
  testing::WriteFile(path, "#!/bin/sh\nif [ \"$#\" = 2 ] && [ \"$1\" = -i ]; then\n  " + real +
                               " -hide_banner -i \"$2\" 2>&1 | sed '" + sed + "'\n  exit 1\nfi\nexec " + real +
                               " \"$@\"\n");
  ::chmod(path.c_str(), 0755);
}

// A frame rate written "30 FPS", or "30 fps" and a tab, at the end of its line (no tbr
// after it): read as 30, so the filler of the lost segment is made at the recording's rate
// (it was made at "rate=:" and failed).
TEST_F(RecordingsMediaTest, RatesWrittenOtherwise) {
  struct Case {
    const char* what;
    const char* sed;
  } cases[] = {{"FPS", "s/ fps, .*/ FPS/"}, {"a tab after fps", "s/ fps, .*/ fps\\t/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    double real = 0;
    ASSERT_EQ(RecordHls(Dir() / "in", "S1_cam.m3u8", "S1_cam_", 0, 10, {.markers = true, .fps = 30, .gop = 60},
                        &real),
              "");
    const std::vector<Listed> listed = testing::ReadPlaylist(Dir() / "in/S1_cam.m3u8");
    ASSERT_EQ(listed.size(), 5u);
    ASSERT_EQ(::unlink((Dir() / ("in/" + listed[2].name)).c_str()), 0);
    RewriteProbeReports(Dir().path(), c.sed);
    for (const testing::JoinMode& m : testing::kJoinModes) {
      SCOPED_TRACE(m.what);
      Strings args = m.args;
      args.push_back("-ignoreNotExist");
      ASSERT_EQ(Join(args), "");
      EXPECT_NE(log.find("color=size=160x120:rate=30:color=black"), std::string::npos) << log;
      ExpectTheRecording(real, listed[0].extinf + listed[1].extinf,
                         listed[0].extinf + listed[1].extinf + listed[2].extinf, /*video=*/true);
    }
  }
}

// GStreamer's HLS sink at 1 fps: segments of four frames, the last #EXTINF a frame short
// ("3" for four frames), written whole or with three decimals. The MP4 holds the whole 12 s
// and is made; with a tolerance of half a second the decimal form was refused for running a
// second past the listed 11 s.
TEST_F(RecordingsMediaTest, GstreamerAtOneFrameASecond) {
  if (testing::FindProgram("gst-launch-1.0").empty()) GTEST_SKIP() << "GStreamer is not installed";
  for (bool decimals : {false, true}) {
    SCOPED_TRACE(decimals ? "#EXTINF:3.000," : "#EXTINF:3,");
    Fresh();
    ASSERT_EQ(testing::RecordGstFrames(Dir() / "in", "S1_cam.m3u8", "S1_cam_", 0, 12, 1, 4, true, decimals), "");
    const std::vector<Listed> listed = testing::ReadPlaylist(Dir() / "in/S1_cam.m3u8");
    ASSERT_EQ(listed.size(), 3u);
    ASSERT_EQ(listed.back().extinf, 3);
    for (const testing::JoinMode& m : testing::kJoinModes) {
      SCOPED_TRACE(m.what);
      ASSERT_EQ(Join(m.args), "");
      const std::string mp4 = Dir() / "out/S1_cam_0.mp4";
      EXPECT_NEAR(ProbeDuration(mp4), 12, 0.1);
      EXPECT_EQ(testing::DecoderErrors(mp4), Strings{});
      EXPECT_EQ(testing::ProbeStreams(mp4).size(), 2u);
    }
  }
}

// An HEVC recording whose backup starts 1.5 s before the main playlist ends: the main
// playlist's last segment is cut to its first 0.5 s. The piece is HEVC like its track (it
// was H.264, and copied 13 of its frames would not decode).
TEST_F(RecordingsMediaTest, CutPieceInTheRecordingsCodecs) {
  double main = 0, backup = 0;
  ASSERT_EQ(RecordHls(Dir() / "in", "S1_cam.m3u8", "S1_cam_", 0, 10, {.videoEncoder = "libx265"}, &main), "");
  ASSERT_EQ(RecordHls(Dir() / "in", "bak0_S1_cam.m3u8", "bak0_S1_cam_", 8500, 6, {.videoEncoder = "libx265"},
                      &backup),
            "");
  for (const testing::JoinMode& m : testing::kJoinModes) {
    SCOPED_TRACE(m.what);
    Strings args = m.args;
    args.push_back("-concatM3u8");
    ASSERT_EQ(Join(args), "");
    EXPECT_NE(log.find("-c:v libx265"), std::string::npos) << log;
    const std::string mp4 = Dir() / "out/S1_cam_0.mp4";
    EXPECT_EQ(testing::DecoderErrors(mp4), Strings{});
    EXPECT_NEAR(ProbeDuration(mp4), 8.5 + backup, kLengthTolerance);
    const std::vector<testing::ProbedStream> streams = testing::ProbeStreams(mp4);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].codec, m.args.empty() ? "h264" : "hevc");
  }
}

// Re-encoding keeps the picture as recorded: an odd frame size (MPEG-2, 161x120) padded to
// 162x120 where libx264 refused it, interlaced H.264 still interlaced top field first
// (it came out progressive), and the 3:4 sample aspect ratio of a main playlist whose
// backup differs in shape (the conforming filter set 1:1 and stretched its 4:3 pictures
// to 16:9).
TEST_F(RecordingsMediaTest, ReencodingKeepsThePicture) {
  struct Case {
    const char* what;
    HlsSource source;
    bool backup;  // a backup playlist of 160x120 at 1:1
    std::string width, fieldOrder, sar, dar;
  } cases[] = {
      {"odd frame size", {.markers = true, .videoEncoder = "mpeg2video", .size = "162x120", .videoFilter = ",scale=161:120"}, false, "162", "", "", ""},
      {"interlaced", {.markers = true, .videoArgs = {"-flags", "+ildct+ilme"}}, false, "160", "tt", "", ""},
      {"sample aspect ratio", {.markers = true, .size = "320x180", .videoFilter = ",setsar=3/4"}, true, "320",
       "", "3:4", "4:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    double real = 0, backup = 0;
    ASSERT_EQ(RecordHls(Dir() / "in", "S1_cam.m3u8", "S1_cam_", 0, 10, c.source, &real), "");
    if (c.backup) {
      ASSERT_EQ(RecordHls(Dir() / "in", "bak0_S1_cam.m3u8", "bak0_S1_cam_", 10000, 10, {.markers = true}, &backup),
                "");
    }
    ASSERT_EQ(Join({"-concatM3u8"}), "");
    const std::string mp4 = Dir() / "out/S1_cam_0.mp4";
    const std::vector<testing::ProbedStream> streams = testing::ProbeStreams(mp4);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].width, c.width);
    if (!c.fieldOrder.empty()) {
      EXPECT_EQ(streams[0].fieldOrder, c.fieldOrder);
    }
    if (!c.sar.empty()) {
      EXPECT_EQ(streams[0].sar, c.sar);
      EXPECT_EQ(streams[0].dar, c.dar);
    }
    // The backup's 4:3 pictures fill the 4:3 frame: its flashes are as bright as the main's.
    ExpectTheRecording(real + backup, 0, 0, /*video=*/true);
  }
}

// Damaged segments of a 10 s recording, joined with missing segments filled: bytes that
// are no segment as the first or the last one are filled like a lost segment (the first
// failed the session in the probe, the last was left out and the MP4 came out 2 s short);
// a last segment that the recorder's crash cut to half its bytes is joined at the length
// it has in whole frames, with or without the option, and named in the log (the MP4 failed
// for being short; then, copied, it ended in a frame cut off).
TEST_F(RecordingsMediaTest, DamagedSegments) {
  enum class Damage { NoiseFirst, NoiseLast, LastCutShort };
  struct Case {
    const char* what;
    Damage damage;
    Strings args;
  } cases[] = {
      {"noise as the first segment", Damage::NoiseFirst, {"-ignoreNotExist"}},
      {"noise as the last segment", Damage::NoiseLast, {"-ignoreNotExist"}},
      {"the last segment cut short", Damage::LastCutShort, {}},
      {"the last segment cut short, missing ones filled", Damage::LastCutShort, {"-ignoreNotExist"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    double real = 0;
    ASSERT_EQ(RecordHls(Dir() / "in", "S1_cam.m3u8", "S1_cam_", 0, 10, {.markers = true}, &real), "");
    const std::vector<Listed> listed = testing::ReadPlaylist(Dir() / "in/S1_cam.m3u8");
    ASSERT_EQ(listed.size(), 5u);
    const size_t at = c.damage == Damage::NoiseFirst ? 0 : 4;
    const std::string path = Dir() / ("in/" + listed[at].name);
    double lostFrom = 0, lostTo = 0;
    for (size_t i = 0; i < at; ++i) lostFrom += listed[i].extinf;
    if (c.damage == Damage::LastCutShort) {
      const std::string whole = testing::ReadFile(path);
      testing::WriteFile(path, whole.substr(0, whole.size() / 2 / 188 * 188));
      // Its last frame, which the cut may leave half written, is no part of the recording.
      real -= listed[at].extinf - testing::WholeFramesDuration(path);
    } else {
      std::string noise(60000, '\0');
      uint32_t x = 12345;
      for (char& b : noise) b = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
      testing::WriteFile(path, noise);
      lostTo = lostFrom + listed[at].extinf;
    }
    for (const testing::JoinMode& m : testing::kJoinModes) {
      SCOPED_TRACE(m.what);
      Strings args = m.args;
      args.insert(args.end(), c.args.begin(), c.args.end());
      ASSERT_EQ(Join(args), "");
      if (c.damage != Damage::LastCutShort) {
        ExpectTheRecording(real, lostFrom, lostTo, /*video=*/true);
        continue;
      }
      // Where its sound ends before its picture, the end of the sound would count as a beep.
      EXPECT_NE(log.find(listed[at].name + " is cut short"), std::string::npos) << log;
      const std::string mp4 = Dir() / "out/S1_cam_0.mp4";
      EXPECT_NEAR(ProbeDuration(mp4), real, kLengthTolerance);
      EXPECT_EQ(testing::DecoderErrors(mp4), Strings{});
      EXPECT_EQ(testing::FindFlashes(mp4).size(), 2u);
    }
  }
}

// Every stream of the recording, its sixth segment (10 to 12 s) lost and filled: a data
// stream (as timed metadata is carried) is left out with one log line, where the probe
// failed the session on its line; a second audio track at another rate and layout reaches
// the MP4, fillers included, where the MP4 had one of the two tracks.
TEST_F(RecordingsMediaTest, EveryStreamOfTheRecording) {
  struct Case {
    const char* what;
    HlsSource source;
    Strings audio;  // each audio track's sample rate and layout, "48000 stereo"
  } cases[] = {
      {"a data stream", {.markers = true, .dataStream = true}, {"48000 stereo"}},
      {"a second audio track", {.markers = true, .secondAudio = true}, {"48000 stereo", "44100 mono"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    double real = 0;
    ASSERT_EQ(RecordHls(Dir() / "in", "S1_cam.m3u8", "S1_cam_", 0, 16, c.source, &real), "");
    const std::vector<Listed> listed = testing::ReadPlaylist(Dir() / "in/S1_cam.m3u8");
    ASSERT_EQ(listed.size(), 8u);
    double lostFrom = 0;
    for (size_t i = 0; i < 5; ++i) lostFrom += listed[i].extinf;
    ASSERT_EQ(::unlink((Dir() / ("in/" + listed[5].name)).c_str()), 0);
    for (const testing::JoinMode& m : testing::kJoinModes) {
      SCOPED_TRACE(m.what);
      Strings args = m.args;
      args.push_back("-ignoreNotExist");
      ASSERT_EQ(Join(args), "");
      if (c.source.dataStream) {
        EXPECT_NE(log.find("session S1 carries bin_data (data): left out of its MP4s"), std::string::npos) << log;
      }
      const std::string mp4 = Dir() / "out/S1_cam_0.mp4";
      Strings audio;
      size_t video = 0;
      for (const testing::ProbedStream& st : testing::ProbeStreams(mp4)) {
        if (st.type == "audio") audio.push_back(st.sampleRate + " " + st.channelLayout);
        video += st.type == "video";
      }
      EXPECT_EQ(video, 1u);
      EXPECT_EQ(audio, c.audio);
      ExpectTheRecording(real, lostFrom, lostFrom + listed[5].extinf, /*video=*/true);
    }
  }
}

// A first segment whose picture starts 12.6 s after its sound (a slow camera's): ffmpeg's
// probe of it shows "Video: h264, none, 90k tbr", no size and no rate, so the probe reads
// the segment further. The filler of the lost third segment has the picture's size and
// rate (it was made at "size=90k tbr:rate=90000" and failed), and the MP4 has its video.
TEST_F(RecordingsMediaTest, PictureStartingLateInTheFirstSegment) {
  const std::string in = Dir() / "in";
  const Strings names = {"S1_cam_20261215100000000.ts", "S1_cam_20261215100020000.ts",
                         "S1_cam_20261215100022000.ts", "S1_cam_20261215100024000.ts"};
  ASSERT_EQ(testing::RunFfmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-itsoffset", "12.6", "-f", "lavfi",
                                "-i", "testsrc2=size=160x120:rate=1", "-t", "20", "-map", "1:v", "-map", "0:a",
                                "-c:v", "libx264", "-preset", "veryfast", "-g", "2", "-pix_fmt", "yuv420p", "-c:a",
                                "aac", "-f", "mpegts", in + "/" + names[0]}),
            "");
  for (size_t i = 1; i < names.size(); ++i) {
    ASSERT_EQ(testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=1", "-f", "lavfi", "-i",
                                  "sine=sample_rate=48000", "-t", "2", "-c:v", "libx264", "-preset", "veryfast",
                                  "-g", "2", "-pix_fmt", "yuv420p", "-c:a", "aac", "-output_ts_offset",
                                  std::to_string(18 + 2 * i), "-f", "mpegts", in + "/" + names[i]}),
              "");
  }
  testing::WriteFile(in + "/S1_cam.m3u8", testing::PlaylistText({{names[0], 20}, {names[1]}, {names[2], 2, false},
                                                                 {names[3]}}));
  ::unlink((in + "/" + names[2]).c_str());
  for (const testing::JoinMode& m : testing::kJoinModes) {
    SCOPED_TRACE(m.what);
    Strings args = m.args;
    args.push_back("-ignoreNotExist");
    ASSERT_EQ(Join(args), "");
    EXPECT_NE(log.find("color=size=160x120:rate=1:color=black"), std::string::npos) << log;
    const std::string mp4 = Dir() / "out/S1_cam_0.mp4";
    const std::vector<testing::ProbedStream> streams = testing::ProbeStreams(mp4);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].type + " " + streams[0].width, "video 160");
    EXPECT_NEAR(ProbeDuration(mp4), 26, 1.1);  // the last frame lasts a second
    EXPECT_EQ(testing::DecoderErrors(mp4), Strings{});
  }
}

// One playlist whose second half is of another shape: 320x180 with 44.1 kHz mono sound
// after a discontinuity tag is handled as playlists of different shapes, all re-encoded to
// the first shape, copied or not (copied, one track said 160x120 while half its frames were
// 320x180). HEVC with no tag at all (its codecs in the transport tables tell) cannot be
// joined in one stream with H.264 (ffmpeg decodes the stream with its first codec, and the
// second half was lost or frozen): that MP4 fails, saying so.
TEST_F(RecordingsMediaTest, ShapeChangeInsideAPlaylist) {
  struct Case {
    const char* what;
    HlsSource second;
    bool tag;
    std::string shape;  // the second half's, as logged
    double luma;        // the second half's white frames: darker between bars; 0: no MP4
  } cases[] = {
      {"at a discontinuity tag", {.markers = true, .size = "320x180", .sampleRate = 44100, .channels = 1}, true,
       "h264 320x180 25 fps yuv420p, aac 44100 Hz mono", 150},
      {"HEVC without a tag", {.markers = true, .videoEncoder = "libx265"}, false,
       "hevc 160x120 25 fps yuv420p, aac 48000 Hz stereo", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    double first = 0, second = 0;
    ASSERT_EQ(RecordHls(Dir() / "in", "a.m3u8", "S1_cam_", 0, 10, {.markers = true}, &first), "");
    ASSERT_EQ(RecordHls(Dir() / "in", "b.m3u8", "S1_cam_", 10000, 10, c.second, &second), "");
    // One playlist: the first recording's lines, the tag, the second's segments.
    std::string text = testing::ReadFile(Dir() / "in/a.m3u8");
    text = text.substr(0, text.find("#EXT-X-ENDLIST")) + (c.tag ? "#EXT-X-DISCONTINUITY\n" : "");
    for (const Listed& l : testing::ReadPlaylist(Dir() / "in/b.m3u8"))
      text += Format("#EXTINF:%f,\n", l.extinf) + l.name + "\n";
    testing::WriteFile(Dir() / "in/S1_cam.m3u8", text + "#EXT-X-ENDLIST\n");
    ::unlink((Dir() / "in/a.m3u8").c_str());
    ::unlink((Dir() / "in/b.m3u8").c_str());
    for (const testing::JoinMode& m : testing::kJoinModes) {
      SCOPED_TRACE(m.what);
      if (c.luma == 0) {
        EXPECT_NE(Join(m.args), "");
        EXPECT_NE(log.find("failed generate S1_cam_0.mp4 : failed concat ts files :the segments of S1_cam_0.mp4 "
                           "change codec (h264 160x120 25 fps yuv420p, aac 48000 Hz stereo; " + c.shape + " from "),
                  std::string::npos)
            << log;
        EXPECT_FALSE(testing::Exists(Dir() / "out/S1_cam_0.mp4"));
        continue;
      }
      ASSERT_EQ(Join(m.args), "");
      EXPECT_NE(log.find("the segments of S1_cam_0.mp4 differ in shape (h264 160x120 25 fps yuv420p, aac 48000 Hz "
                         "stereo; " + c.shape + " from "),
                std::string::npos)
          << log;
      const std::string mp4 = Dir() / "out/S1_cam_0.mp4";
      const std::map<std::string, int> sizes = testing::DecodedFrameSizes(mp4);
      ASSERT_EQ(sizes.size(), 1u);
      EXPECT_EQ(sizes.begin()->first, "160x120");
      EXPECT_EQ(testing::ProbeStreams(mp4).front().codec, "h264");
      ExpectTheRecording(first + second, 0, 0, /*video=*/true, c.luma);
    }
  }
}

}  // namespace
}  // namespace recmux
