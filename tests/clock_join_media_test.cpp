// The join follows the recording's own clock: segments whose time stamps continue each other
// are read as one stream, so every frame keeps its place. Recordings of ffmpeg's HLS muxer
// and of GStreamer, in AAC, MP3 and AC-3, in 0.5, 2 and 6 s segments, at 25 and 60 fps, and
// sessions with a restart, a lost segment, and a cut and a gap; each joined copied and
// re-encoded. Where ffmpeg's own playlist input applies (one recording, nothing missing) it
// is the peer: no more holes or overlaps in the sound than it leaves, and the same length.
// Placing each file by its earliest packet instead moved the picture at every junction by
// that segment's audio lead (frame intervals of 28-81 ms for 40 ms frames, dts warnings).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "base/process.h"
#include "support/sample_media.h"
#include "support/testutil.h"

namespace recmux {
namespace {

using testing::HlsSource;
using testing::StreamKind;
using testing::TempDir;
using testing::Timeline;
using Strings = std::vector<std::string>;

const std::string kBin = RECMUX_BIN;

// What a case does to its recording before the join.
enum class Twist {
  None,       // one recording, one playlist
  Lost,       // a segment in the middle is missing (filled, -ignoreNotExist)
  Restart,    // the recorder restarted inside the playlist: the clock starts again
  CutAndGap,  // strategy 0: an overlap cut away and a 4 s gap filled
};

struct Case {
  const char* what;
  const char* id;  // the test's name
  HlsSource source;
  double seconds = 8;
  Twist twist = Twist::None;
  bool gstreamer = false;
};

// Shown by the test runner for the case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Where the MP4's pieces meet, when the playlist input is no peer: the sound may hole or
// overlap by up to a codec frame at each.
int Junctions(Twist t) {
  switch (t) {
    case Twist::Lost: return 2;         // into the filler and out of it
    case Twist::Restart: return 1;
    case Twist::CutAndGap: return 4;    // main, cut piece, backup 0, filler, backup 1
    default: return 0;
  }
}

class ClockJoinMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  }

  // Records the case into dir/in; *planned gets the MP4's planned length, *peer whether
  // ffmpeg's playlist input reads the same recording.
  std::string Record(const TempDir& dir, const Case& c, double* planned, bool* peer) {
    auto record = [&](const std::string& playlist, const std::string& prefix, int startMs,
                      double seconds, double* length) {
      return c.gstreamer ? testing::RecordGstHls(dir / "in", playlist, prefix, startMs, seconds, c.source, length)
                         : testing::RecordHls(dir / "in", playlist, prefix, startMs, seconds, c.source, length);
    };
    *peer = c.twist == Twist::None;
    switch (c.twist) {
      case Twist::None:
        return record("S1_cam.m3u8", "S1_cam_", 0, c.seconds, planned);
      case Twist::Lost: {
        if (std::string e = record("S1_cam.m3u8", "S1_cam_", 0, c.seconds, planned); !e.empty()) return e;
        const std::vector<testing::Listed> segs = testing::ReadPlaylist(dir / "in/S1_cam.m3u8");
        if (segs.size() < 3) return "too few segments";
        return ::unlink((dir / ("in/" + segs[segs.size() / 2].name)).c_str()) == 0 ? "" : "unlink";
      }
      case Twist::Restart: {
        // Two recordings, the second's segments named on from the first's: one playlist.
        double a = 0, b = 0;
        if (std::string e = record("A.m3u8", "S1_cam_", 0, c.seconds / 2, &a); !e.empty()) return e;
        if (std::string e = record("B.m3u8", "S1_cam_", static_cast<int>(std::lround(a * 1000)), c.seconds / 2, &b);
            !e.empty())
          return e;
        std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n";
        for (const char* p : {"A.m3u8", "B.m3u8"}) {
          for (const testing::Listed& s : testing::ReadPlaylist(dir / ("in/" + std::string(p))))
            text += "#EXTINF:" + std::to_string(s.extinf) + ",\n" + s.name + "\n";
          ::unlink((dir / ("in/" + std::string(p))).c_str());
        }
        testing::WriteFile(dir / "in/S1_cam.m3u8", text + "#EXT-X-ENDLIST\n");
        *planned = a + b;
        return "";
      }
      case Twist::CutAndGap: {
        // Main 0-8 s; backup 0 from 6.52 s (the main's last segment overlaps it by 1.48 s and
        // is cut) for 6 s; a 4 s gap; backup 1 from 16.52 s for 4 s.
        double m = 0, b0 = 0, b1 = 0;
        if (std::string e = record("S1_cam.m3u8", "S1_cam_", 0, 8, &m); !e.empty()) return e;
        if (std::string e = record("bak0_S1_cam.m3u8", "bak0_S1_cam_", 6520, 6, &b0); !e.empty()) return e;
        if (std::string e = record("bak1_S1_cam.m3u8", "bak1_S1_cam_", 16520, 4, &b1); !e.empty()) return e;
        *planned = 6.52 + b0 + 4 + b1;
        return "";
      }
    }
    return "no such case";
  }

  // Runs the program in `dir` with `args`; empty on success, else the log.
  std::string Run(const TempDir& dir, const Strings& args) {
    ProcessResult r = testing::RunInFolderUtc(kBin, dir.path(), args);
    if (!r.ok() || !testing::Exists(dir / "out/S1_cam_0.mp4")) return r.Reason(kBin) + "\n" + r.errOutput;
    return "";
  }
};

class ClockJoinCaseTest : public ClockJoinMediaTest, public ::testing::WithParamInterface<Case> {};

const Case kCases[] = {
    {"ffmpeg, AAC, 2 s, 25 fps", "FfmpegAac", {}},
    {"ffmpeg, MP3", "FfmpegMp3", {.audioEncoder = "libmp3lame"}},
    {"ffmpeg, AC-3", "FfmpegAc3", {.audioEncoder = "ac3"}},
    {"ffmpeg, 0.5 s segments", "HalfSecondSegments", {.gop = 12, .segmentSeconds = 0.5}, 4},
    {"ffmpeg, 6 s segments", "SixSecondSegments", {.gop = 150, .segmentSeconds = 6}, 13},
    {"ffmpeg, 60 fps", "Fps60", {.fps = 60, .gop = 120}},
    {"GStreamer, AAC, 2 s", "Gstreamer", {.gop = 50}, 8, Twist::None, true},
    {"a restart inside the playlist", "Restart", {}, 8, Twist::Restart},
    {"a lost segment", "LostSegment", {}, 8, Twist::Lost},
    {"AC-3, a lost segment", "Ac3LostSegment", {.audioEncoder = "ac3"}, 8, Twist::Lost},
    {"a session with a cut and a gap", "CutAndGap", {}, 8, Twist::CutAndGap},
};

INSTANTIATE_TEST_SUITE_P(Recordings, ClockJoinCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.id); });

TEST_P(ClockJoinCaseTest, FramesKeepTheRecordingsClock) {
  const Case& c = GetParam();
  {
    SCOPED_TRACE(c.what);
    if (c.gstreamer && !testing::MissingGstreamer().empty()) FAIL() << testing::MissingGstreamer();
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    ASSERT_TRUE(testing::LinkRealFfmpeg(dir.path()));
    double planned = 0;
    bool peer = false;
    ASSERT_EQ(Record(dir, c, &planned, &peer), "");
    const double frame = 1.0 / c.source.fps;
    for (const testing::JoinMode& m : testing::kJoinModes) {
      SCOPED_TRACE(m.what);
      Strings args = m.args;
      if (c.twist == Twist::Lost) args.push_back("-ignoreNotExist");
      if (c.twist == Twist::CutAndGap) args.push_back("-concatM3u8");
      ASSERT_EQ(Run(dir, args), "");
      const Timeline t = testing::ReadTimeline(dir / "out/S1_cam_0.mp4");
      Timeline p;
      if (peer) {
        const Strings codecs = m.args.empty() ? Strings{"-c:a", "aac", "-c:v", "libx264"} : Strings{"-c", "copy"};
        ASSERT_EQ(testing::PlaylistJoin(dir / "in/S1_cam.m3u8", dir / "peer.mp4", codecs), "");
        p = testing::ReadTimeline(dir / "peer.mp4");
      }
      std::printf("timeline | %s | %s | frames %.4f-%.4f s | dts %d | sound holes %d overlaps %d | length %.3f"
                  " | plan %.3f | peer: holes %d overlaps %d length %.3f\n",
                  c.what, m.what, t.frameMin, t.frameMax, t.dtsWarnings, t.audioHoles, t.audioOverlaps,
                  t.length, planned, p.audioHoles, p.audioOverlaps, p.length);
      EXPECT_GT(t.frames, 10);
      EXPECT_NEAR(t.frameMin, frame, 0.001);
      EXPECT_NEAR(t.frameMax, frame, 0.001);
      EXPECT_EQ(t.dtsWarnings, 0);
      if (peer) {
        EXPECT_LE(t.audioHoles + t.audioOverlaps, p.audioHoles + p.audioOverlaps);
        EXPECT_NEAR(t.length, p.length, 0.05);
      } else {
        EXPECT_NEAR(t.length, planned, testing::kLengthTolerance);
        EXPECT_LE(t.audioHoles + t.audioOverlaps, 2 * Junctions(c.twist));
      }
    }
  }
}

// No recorded name reaches ffmpeg as anything but a file: quotes, blanks, "|", "\", "#",
// "?" and ":" in the segments' names and in the output folder (where the run files lie),
// read directly as one run and through the list (a lost segment splits the run).
TEST_F(ClockJoinMediaTest, NamesOfEveryKindInBothForms) {
  const std::string odd = "S1_it's a|b\\c#d?e:f_";
  for (bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "through the list" : "read directly");
    TempDir dir;
    const std::string out = "out 'x'|\\#?:";
    ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / out).c_str(), 0755), 0);
    ASSERT_TRUE(testing::LinkRealFfmpeg(dir.path()));
    double planned = 0;
    ASSERT_EQ(testing::RecordHls(dir / "in", "S1_cam.m3u8", odd, 0, 8, {}, &planned), "");
    if (lost) {
      const std::vector<testing::Listed> segs = testing::ReadPlaylist(dir / "in/S1_cam.m3u8");
      ASSERT_GE(segs.size(), 3u);
      ASSERT_EQ(::unlink((dir / ("in/" + segs[1].name)).c_str()), 0);
    }
    Strings argv = {kBin, "-inputPath=in/", "-outputPath=" + out + "/", "-disableTranscoding"};
    if (lost) argv.push_back("-ignoreNotExist");
    RunOptions opts;
    opts.stderrMode = StderrMode::Capture;
    opts.cwd = dir.path();
    opts.env = {"TZ=UTC"};
    ProcessResult r = RunProcess(argv, opts);
    ASSERT_TRUE(r.ok()) << r.errOutput;
    const std::string mp4 = dir / (out + "/S1_cam_0.mp4");
    ASSERT_TRUE(testing::Exists(mp4)) << r.errOutput;
    EXPECT_NE(r.errOutput.find(lost ? "-f concat -safe 0 -protocol_whitelist file,concatf" : "-f mpegts"),
              std::string::npos)
        << r.errOutput;
    EXPECT_NEAR(testing::ProbeDuration(mp4), planned, testing::kLengthTolerance);
  }
}

}  // namespace
}  // namespace recmux
