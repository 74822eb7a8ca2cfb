// A copied join spares every file but the first its full probe (no decoders, no seeking);
// the MP4 must hold the same packets, with the same time stamps, as ffmpeg's concat input
// gives from a plain list of the same files and lengths. Recordings where the probe's reach
// matters: sound that starts before the picture in every segment (B-frames), 1 fps video
// (two frames a segment), and sound alone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "base/process.h"
#include "support/sample_media.h"
#include "support/testutil.h"

namespace recmux {
namespace {

using testing::HlsSource;
using testing::StreamKind;
using testing::TempDir;
using Strings = std::vector<std::string>;

TEST(CopyJoinMediaTest, SamePacketsAsAPlainList) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  const struct Case {
    const char* what;
    HlsSource source;
  } cases[] = {
      {"sound ahead of a picture with B-frames", {.markers = true}},
      {"1 fps", {.markers = true, .fps = 1, .gop = 2, .noBFrames = true}},
      {"sound alone", {.kind = StreamKind::AudioOnly, .markers = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    ASSERT_TRUE(testing::LinkRealFfmpeg(dir.path()));
    double planned = 0;
    ASSERT_EQ(testing::RecordHls(dir / "in", "S1_cam.m3u8", "S1_cam_", 0, 20, c.source, &planned), "");

    RunOptions opts;
    opts.stderrMode = StderrMode::Capture;
    opts.cwd = dir.path();
    opts.env = {"TZ=UTC"};
    const ProcessResult run = RunProcess(
        {RECMUX_BIN, "-inputPath=in/", "-outputPath=out/", "-disableTranscoding"}, opts);
    ASSERT_TRUE(run.ok()) << run.Reason(RECMUX_BIN) << "\n" << run.errOutput;
    const std::string mp4 = dir / "out/S1_cam_0.mp4";
    ASSERT_TRUE(testing::Exists(mp4)) << run.errOutput;

    std::vector<std::pair<std::string, double>> listed;
    for (const testing::Listed& s : testing::ReadPlaylist(dir / "in/S1_cam.m3u8"))
      listed.emplace_back(dir / ("in/" + s.name), s.extinf);
    ASSERT_GE(listed.size(), 10u);
    const std::string plain = dir / "plain.mp4";
    ASSERT_EQ(testing::PlainCopyJoin(listed, plain), "");

    const Strings want = testing::PacketChecksums(plain);
    ASSERT_GT(want.size(), 10u) << want.front();
    EXPECT_EQ(testing::PacketChecksums(mp4), want);
  }
}

}  // namespace
}  // namespace recmux
