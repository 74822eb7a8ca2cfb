// The MP4 keeps the recording's timeline: recordings cut by ffmpeg's own HLS muxer (each
// segment's audio starts up to 0.08 s before its video, so a 2 s segment probes longer;
// audio-only segments probe shorter), joined by the built program with the installed
// ffmpeg, re-encoded and copied. The MP4's length against the plan, and where markers land.
// Left to ffmpeg's own measure of each file, a 30 s recording came out about 1 s long (audio
// only: short) and its markers drifted by as much.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/process.h"
#include "support/sample_media.h"
#include "support/testutil.h"

namespace recmux {
namespace {

using testing::HlsSource;
using testing::kLengthTolerance;
using testing::ProbeDuration;
using testing::RecordHls;
using testing::StreamKind;
using testing::TempDir;
using Strings = std::vector<std::string>;

const std::string kBin = RECMUX_BIN;

// A working folder with in/, out/ and ./ffmpeg linked to the installed one.
class TimelineMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
    ::mkdir((dir / "in").c_str(), 0755);
    ::mkdir((dir / "out").c_str(), 0755);
    ASSERT_TRUE(testing::LinkRealFfmpeg(dir.path()));
  }

  // Runs the program on in/ under UTC (segment names are local times); the MP4 is
  // out/`mp4`, checked to be made. Empty on success, else what went wrong.
  std::string Join(const Strings& args, const std::string& mp4) {
    Strings argv = {kBin, "-inputPath=in/", "-outputPath=out/"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions opts;
    opts.stderrMode = StderrMode::Capture;
    opts.cwd = dir.path();
    opts.env = {"TZ=" + tz};
    ProcessResult r = RunProcess(argv, opts);
    log = r.errOutput;
    if (!r.exited || r.exitCode != 0) return r.Reason(kBin) + "\n" + r.errOutput;
    if (log.find("output: [mp4Name: " + mp4 + "]") == std::string::npos)
      return "no " + mp4 + ":\n" + log;
    return "";
  }

  TempDir dir;
  std::string log;  // the last run's log
  std::string tz = "UTC";  // the zone the segment names are read in
};

// Renames the segments of playlist `playlist` in `folder` (named `prefix` + Stamp(ms)) to
// `prefix` + the clock time `ms` after `hh`:`mm`:`ss` on 2026-10-25 (within the hour), and
// rewrites the playlist with the new names.
void MoveToAutumnChange(const std::string& folder, const std::string& playlist,
                        const std::string& prefix, int hh, int mm, int ss) {
  std::string text = testing::ReadFile(folder + "/" + playlist);
  for (const testing::Listed& seg : testing::ReadPlaylist(folder + "/" + playlist)) {
    const std::string stamp = seg.name.substr(prefix.size(), 17);
    const int ms = std::stoi(stamp.substr(10, 2)) * 60000 + std::stoi(stamp.substr(12, 5));
    const int at = (mm * 60 + ss) * 1000 + ms;
    char clock[32];
    std::snprintf(clock, sizeof clock, "20261025%02d%02d%02d%03d.ts", hh, at / 60000,
                  at / 1000 % 60, at % 1000);
    const std::string name = prefix + clock;
    ASSERT_EQ(::rename((folder + "/" + seg.name).c_str(), (folder + "/" + name).c_str()), 0);
    text.replace(text.find(seg.name), seg.name.size(), name);
  }
  testing::WriteFile(folder + "/" + playlist, text);
}


// One recording of 30 s, one playlist: the MP4 is as long as the sum of its #EXTINF.
TEST_F(TimelineMediaTest, LengthMatchesThePlan) {
  struct Case {
    const char* what;
    StreamKind kind;
  } cases[] = {
      {"audio and video (each segment probes up to 0.08 s long)", StreamKind::AudioVideo},
      {"audio only (each segment probes up to 0.19 s short)", StreamKind::AudioOnly},
  };
  for (const Case& c : cases) {
    const std::string prefix = c.kind == StreamKind::AudioOnly ? "S2_mic_" : "S1_cam_";
    const std::string playlist = c.kind == StreamKind::AudioOnly ? "S2_mic.m3u8" : "S1_cam.m3u8";
    const std::string mp4 = c.kind == StreamKind::AudioOnly ? "S2_mic_0.mp4" : "S1_cam_0.mp4";
    double planned = 0;
    ASSERT_EQ(RecordHls(dir / "in", playlist, prefix, 0, 30, {c.kind}, &planned), "") << c.what;
    ASSERT_NEAR(planned, 30, 0.1) << c.what;
    for (const testing::JoinMode& m : testing::kJoinModes) {
      ASSERT_EQ(Join(m.args, mp4), "") << c.what << ", " << m.what;
      EXPECT_NEAR(ProbeDuration(dir / ("out/" + mp4)), planned, kLengthTolerance)
          << c.what << ", " << m.what;
    }
    ::unlink((dir / ("in/" + playlist)).c_str());  // the next case is a session of its own
  }
}

// Strategy 0 over three recordings: main 0-16 s, backup 0 from 14.52 s (the main
// playlist's last segment, 14-16 s, overlaps it by 1.48 s and is cut to 0.52 s) to
// 24.52 s, backup 1 from 28.52 s (a 4 s gap, filled) to 38.52 s. Planned: 38.52 s.
TEST_F(TimelineMediaTest, Strategy0CutAndFillerKeepThePlan) {
  double main = 0, b0 = 0, b1 = 0;
  ASSERT_EQ(RecordHls(dir / "in", "S1_cam.m3u8", "S1_cam_", 0, 16, {}, &main), "");
  ASSERT_EQ(RecordHls(dir / "in", "bak0_S1_cam.m3u8", "bak0_S1_cam_", 14520, 10, {}, &b0), "");
  ASSERT_EQ(RecordHls(dir / "in", "bak1_S1_cam.m3u8", "bak1_S1_cam_", 28520, 10, {}, &b1), "");
  ASSERT_NEAR(main + b0 + b1, 36, 0.1);
  const double planned = 14.52 + 10 + 4 + 10;
  for (const testing::JoinMode& m : testing::kJoinModes) {
    Strings args = m.args;
    args.push_back("-concatM3u8");
    ASSERT_EQ(Join(args, "S1_cam_0.mp4"), "") << m.what;
    // The plan was carried out: the cut and the filler were made.
    EXPECT_NE(log.find("-t 0.520000 -i out/.recmux-"), std::string::npos) << log;
    EXPECT_NE(log.find("would add 4.00 second black frame between two m3u8s"), std::string::npos)
        << log;
    EXPECT_NEAR(ProbeDuration(dir / "out/S1_cam_0.mp4"), planned, kLengthTolerance) << m.what;
  }
}

// Strategy 0, a backup that began before its main: backup 0 from 0 s for 6 s, the main
// from 0.5 s for 8 s. By time the backup comes first and is cut to 0.5 s where the main
// begins: the MP4 holds the 8.5 s that either recorded. Taken in slot order, the main was
// dropped whole and the MP4 held the backup's 6 s.
TEST_F(TimelineMediaTest, Strategy0BackupBeforeItsMainKeepsBoth) {
  double main = 0, b0 = 0;
  ASSERT_EQ(RecordHls(dir / "in", "S1_cam.m3u8", "S1_cam_", 500, 8, {}, &main), "");
  ASSERT_EQ(RecordHls(dir / "in", "bak0_S1_cam.m3u8", "bak0_S1_cam_", 0, 6, {}, &b0), "");
  ASSERT_NEAR(main, 8, 0.1);
  ASSERT_NEAR(b0, 6, 0.1);
  const double planned = 0.5 + main;
  for (const testing::JoinMode& m : testing::kJoinModes) {
    Strings args = m.args;
    args.push_back("-concatM3u8");
    ASSERT_EQ(Join(args, "S1_cam_0.mp4"), "") << m.what;
    EXPECT_NE(log.find("-t 0.500000 -i out/.recmux-"), std::string::npos) << log;
    EXPECT_NEAR(ProbeDuration(dir / "out/S1_cam_0.mp4"), planned, kLengthTolerance) << m.what;
  }
}

// Strategy 0, a backup inside its main's span: the main records 0-12 s in 4 s segments,
// backup 0 5-9.52 s (its last segment ends at the keyframe after 4.5 s). The main is cut
// to 1 s where the backup begins and goes on after it from 1.52 s into its last segment (a
// cut with a start): 12 s. Before, the main's last segment was dropped and the MP4 held
// 9.52 s.
TEST_F(TimelineMediaTest, Strategy0MainGoesOnAfterABackupInsideIt) {
  double main = 0, b0 = 0;
  testing::HlsSource fourSeconds;
  fourSeconds.gop = 100;
  ASSERT_EQ(RecordHls(dir / "in", "S1_cam.m3u8", "S1_cam_", 0, 12, fourSeconds, &main), "");
  ASSERT_EQ(RecordHls(dir / "in", "bak0_S1_cam.m3u8", "bak0_S1_cam_", 5000, 4.5, {}, &b0), "");
  ASSERT_NEAR(main, 12, 0.1);
  ASSERT_NEAR(b0, 4.5, 0.1);
  // The cutter's arguments for the main's last segment, from the backup's end on.
  char resumed[64];
  std::snprintf(resumed, sizeof resumed, "-ss %f -t %f -i out/.recmux-",
                static_cast<float>(5 + b0 - 8), static_cast<float>(12 - 5 - b0));
  for (const testing::JoinMode& m : testing::kJoinModes) {
    Strings args = m.args;
    args.push_back("-concatM3u8");
    ASSERT_EQ(Join(args, "S1_cam_0.mp4"), "") << m.what;
    EXPECT_NE(log.find("-ss 0.000000 -t 1.000000 -i out/.recmux-"), std::string::npos) << log;
    EXPECT_NE(log.find(resumed), std::string::npos) << resumed << "\n" << log;
    EXPECT_NEAR(ProbeDuration(dir / "out/S1_cam_0.mp4"), main, kLengthTolerance) << m.what;
  }
}

// Strategy 0 across the autumn change in Berlin: the main playlist records 14 s up to
// 02:59:50 CEST, the backup 6 s from 02:00:05 CET, 15 s later. The MP4 holds both with the
// 15 s between them filled: 35 s. Read with the offset of the name before, the backup
// seemed to begin an hour before the main ended, and the MP4 held the backup's 6 s.
TEST_F(TimelineMediaTest, Strategy0AcrossTheAutumnChange) {
  tz = "Europe/Berlin";
  double main = 0, b0 = 0;
  ASSERT_EQ(RecordHls(dir / "in", "S1_cam.m3u8", "S1_cam_", 0, 14, {}, &main), "");
  ASSERT_EQ(RecordHls(dir / "in", "bak0_S1_cam.m3u8", "bak0_S1_cam_", 0, 6, {}, &b0), "");
  MoveToAutumnChange(dir / "in", "S1_cam.m3u8", "S1_cam_", 2, 59, 36);
  MoveToAutumnChange(dir / "in", "bak0_S1_cam.m3u8", "bak0_S1_cam_", 2, 0, 5);
  const double gap = 29 - main;  // from the main's end to 02:00:05 CET
  const double planned = main + gap + b0;
  ASSERT_NEAR(planned, 35, 0.1);
  Strings args = {"-concatM3u8", "-disableTranscoding"};
  ASSERT_EQ(Join(args, "S1_cam_0.mp4"), "");
  EXPECT_NE(log.find("would add 15.00 second black frame between two m3u8s"), std::string::npos)
      << log;
  EXPECT_NEAR(ProbeDuration(dir / "out/S1_cam_0.mp4"), planned, kLengthTolerance);
}

// Markers every 5 s, from 3 s on, over 40 s. Where each lands minus where the plan puts it
// may carry a constant shift of up to 0.1 s (the first segment's smaller audio lead leaves
// everything after it up to 0.08 s later), but stays the same from the first marker to the
// last within 45 ms, and each beep stays within 45 ms of its flash. The markers start in
// the second segment, past that one-time shift. Without lengths in the list the markers
// drift by about 0.035 s per segment.
TEST_F(TimelineMediaTest, MarkersKeepTheirPlaces) {
  double planned = 0;
  ASSERT_EQ(RecordHls(dir / "in", "S1_cam.m3u8", "S1_cam_", 0, 40, {StreamKind::AudioVideo, true},
                      &planned),
            "");
  std::vector<double> want;
  for (double t = 3; t + 0.1 < planned; t += 5) want.push_back(t);
  ASSERT_EQ(want.size(), 8u);

  for (const testing::JoinMode& m : testing::kJoinModes) {
    SCOPED_TRACE(m.what);
    ASSERT_EQ(Join(m.args, "S1_cam_0.mp4"), "");
    const std::string mp4 = dir / "out/S1_cam_0.mp4";
    const std::vector<double> beeps = testing::FindBeeps(mp4);
    const std::vector<double> flashes = testing::FindFlashes(mp4);
    ASSERT_EQ(beeps.size(), want.size());
    ASSERT_EQ(flashes.size(), want.size());
    for (const std::vector<double>* found : {&beeps, &flashes}) {
      std::vector<double> offsets;
      for (size_t i = 0; i < want.size(); ++i) offsets.push_back((*found)[i] - want[i]);
      const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
      EXPECT_GE(*low, -0.1);
      EXPECT_LE(*high, 0.1);
      EXPECT_LE(*high - *low, 0.045) << (found == &beeps ? "beeps" : "flashes") << " from "
                                      << offsets.front() << " to " << offsets.back();
    }
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(beeps[i], flashes[i], 0.045) << "marker at " << want[i] << " s";
  }
}

}  // namespace
}  // namespace recmux
