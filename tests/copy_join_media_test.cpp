// A copied join of one recording reads its segments as one stream, by the recording's own
// clock: the MP4 must hold the same packets, with the same time stamps, as ffmpeg's playlist
// input gives from the same playlist. Recordings where the placement of each file used to
// show: sound that starts before the picture in every segment (B-frames), 1 fps video (two
// frames a segment), and sound alone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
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

// One line of PacketChecksums: "stream, dts, pts, duration, size, checksum".
struct Packet {
  int stream = -1;
  long long dts = 0, pts = 0, duration = 0;
  std::string checksum;
};
Packet ReadPacket(const std::string& line) {
  Packet p;
  char sum[64] = "";
  long long size = 0;
  if (std::sscanf(line.c_str(), "%d, %lld, %lld, %lld, %lld, %63s", &p.stream, &p.dts, &p.pts,
                  &p.duration, &size, sum) == 6)
    p.checksum = sum;
  return p;
}

TEST(CopyJoinMediaTest, SamePacketsAsThePlaylistInput) {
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

    ASSERT_GE(testing::ReadPlaylist(dir / "in/S1_cam.m3u8").size(), 10u);
    const std::string peer = dir / "peer.mp4";
    ASSERT_EQ(testing::PlaylistJoin(dir / "in/S1_cam.m3u8", peer, {"-c", "copy"}), "");

    const Strings want = testing::PacketChecksums(peer);
    const Strings got = testing::PacketChecksums(mp4);
    ASSERT_GT(want.size(), 10u) << want.front();
    ASSERT_EQ(got.size(), want.size());
    // Where there is video, every time stamp is the peer's. Of a sound-only recording the
    // playlist input gives the first packet a length of one tick and moves the next ones up
    // to a frame early for its first second (measured: 16 packets); from then on every time
    // stamp is the same.
    const bool soundAlone = c.source.kind == StreamKind::AudioOnly;
    for (size_t i = 0; i < want.size(); ++i) {
      const Packet a = ReadPacket(got[i]), b = ReadPacket(want[i]);
      ASSERT_EQ(a.stream, b.stream) << i;
      EXPECT_EQ(a.checksum, b.checksum) << i;
      const long long slack = soundAlone && i < 50 ? b.duration + 1 : 0;
      EXPECT_LE(std::llabs(a.pts - b.pts), slack) << i << ": " << got[i] << " against " << want[i];
      EXPECT_LE(std::llabs(a.dts - b.dts), slack) << i << ": " << got[i] << " against " << want[i];
    }
  }
}

}  // namespace
}  // namespace recmux
