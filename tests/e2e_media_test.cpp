// The built program over generated recordings, with the installed ffmpeg as ./ffmpeg:
// the MP4 files it writes, their streams and their lengths against the planned timeline.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "base/process.h"
#include "support/sample_media.h"
#include "support/recording.h"
#include "support/testutil.h"

namespace recmux {
namespace {

using testing::At;
using testing::ListDir;
using testing::kLengthTolerance;
using testing::Lost;
using testing::PlaylistFile;
using testing::ProbedStream;
using testing::ProbeDuration;
using testing::ProbeStreams;
using testing::Seg;
using testing::SegmentShape;
using testing::StreamKind;
using testing::TempDir;
using Strings = std::vector<std::string>;

const std::string kBin = RECMUX_BIN;

// Whether an MP4's pictures are checked against those of its playlist's segments.
enum class Pictures { Unchecked, Copied, Reencoded };

struct Mp4Want {
  std::string name;
  double timeline;  // seconds that the plan puts into it
  // Against the segments of the playlist at the MP4's own position (one per playlist).
  Pictures pictures = Pictures::Unchecked;
};

struct Case {
  const char* what;  // the test's name
  Strings args;      // besides the input and output folders
  SegmentShape shape;
  std::vector<PlaylistFile> playlists;  // a lost segment is listed but not generated
  std::vector<Mp4Want> mp4s;
};

// Runs the program in `dir` under UTC (segment names are local times).
ProcessResult Recmux(const TempDir& dir, const Strings& args) {
  return testing::RunInFolderUtc(kBin, dir.path(), args);
}

// The MD5 of each decoded picture of `path`, in order; empty when decoding fails.
Strings PictureHashes(const std::string& path) {
  RunOptions opts;
  ProcessResult r =
      RunProcess({testing::FindProgram("ffmpeg"), "-hide_banner", "-nostdin", "-loglevel", "error",
                  "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"},
                 opts);
  Strings hashes;
  if (!r.ok()) return hashes;
  size_t from = 0;
  while (from < r.output.size()) {
    size_t nl = r.output.find('\n', from);
    if (nl == std::string::npos) nl = r.output.size();
    std::string line = r.output.substr(from, nl - from);
    from = nl + 1;
    // "0,  0,  0,  1,  28800, 5e0ad8b4a6ac46e3c0a1b6e5ca8ba2f9": the hash comes last.
    const size_t comma = line.rfind(", ");
    if (!line.empty() && line[0] != '#' && comma != std::string::npos)
      hashes.push_back(line.substr(comma + 2));
  }
  return hashes;
}

// Checks the streams of `path` against the generated segments' shape. A copied join keeps
// the segments' time stamps, whose steps at the segment boundaries are off the frame
// grid: ffprobe then reports no plain frame rate (measured: 375/1), so `copied` skips it.
void ExpectStreams(const std::string& path, const SegmentShape& shape, bool copied) {
  Strings types;
  for (const ProbedStream& s : ProbeStreams(path)) {
    types.push_back(s.type);
    if (s.type == "video") {
      EXPECT_EQ(s.codec, "h264");
      EXPECT_EQ(s.width + "x" + s.height, shape.size);
      if (!copied) {
        EXPECT_EQ(s.frameRate, std::to_string(shape.fps) + "/1");
      }
    } else if (s.type == "audio") {
      EXPECT_EQ(s.codec, "aac");
      EXPECT_EQ(s.sampleRate, std::to_string(shape.sampleRate));
      EXPECT_EQ(s.channelLayout, shape.channelLayout);
    }
  }
  std::sort(types.begin(), types.end());
  const Strings want = shape.kind == StreamKind::AudioVideo  ? Strings{"audio", "video"}
                       : shape.kind == StreamKind::VideoOnly ? Strings{"video"}
                                                             : Strings{"audio"};
  EXPECT_EQ(types, want);
}

const SegmentShape kAudioVideo = {};
const SegmentShape kVideoOnly = {StreamKind::VideoOnly};
const SegmentShape kAudioOnly = {StreamKind::AudioOnly};

const Case kCases[] = {
    // Two playlists, two MP4s; re-encoded, so their pictures differ from the segments'.
    {"OnePerPlaylist",
     {},
     kAudioVideo,
     {{"S1_cam.m3u8", {At("S1_cam", 0), At("S1_cam", 2000)}},
      {"bak0_S1_cam.m3u8", {At("bak0_S1_cam", 4000), At("bak0_S1_cam", 6000)}}},
     {{"S1_cam_0.mp4", 4, Pictures::Reencoded}, {"S1_cam_1.mp4", 4}}},
    // The backup starts 1.5 s before the main playlist ends; both are joined whole, the
    // overlap twice (strategy 0 would cut it: 6.5 s).
    {"Strategy1OverOverlappingPlaylists",
     {"-concatM3u8", "-concatStrategy=1"},
     kAudioVideo,
     {{"S1_cam.m3u8", {At("S1_cam", 0), At("S1_cam", 2000)}},
      {"bak0_S1_cam.m3u8", {At("bak0_S1_cam", 2500), At("bak0_S1_cam", 4500)}}},
     {{"S1_cam_0.mp4", 8}}},
    // Main 0-4 s, backup 0 from 2.5 s (the main playlist's second segment is cut to
    // 0.5 s) to 6.5 s, backup 1 from 8 s (a 1.5 s filler) to 10 s.
    {"Strategy0WithAnOverlapAndAGap",
     {"-concatM3u8"},
     kAudioVideo,
     {{"S1_cam.m3u8", {At("S1_cam", 0), At("S1_cam", 2000)}},
      {"bak0_S1_cam.m3u8", {At("bak0_S1_cam", 2500), At("bak0_S1_cam", 4500)}},
      {"bak1_S1_cam.m3u8", {At("bak1_S1_cam", 8000)}}},
     {{"S1_cam_0.mp4", 2 + 0.5 + 4 + 1.5 + 2}}},
    // The missing middle segment becomes 2 s of black and silence.
    {"MissingSegmentFilled",
     {"-ignoreNotExist"},
     kAudioVideo,
     {{"S1_cam.m3u8", {At("S1_cam", 0), Lost("S1_cam", 2000), At("S1_cam", 4000)}}},
     {{"S1_cam_0.mp4", 6}}},
    // The filler is silence alone.
    {"AudioOnlyMissingSegmentFilled",
     {"-ignoreNotExist"},
     kAudioOnly,
     {{"S1_mic.m3u8", {At("S1_mic", 0), Lost("S1_mic", 2000), At("S1_mic", 4000)}}},
     {{"S1_mic_0.mp4", 6}}},
    // Main 0-4 s, backup from 5.5 s: a 1.5 s filler of black alone.
    {"VideoOnlyGapFilled",
     {"-concatM3u8"},
     kVideoOnly,
     {{"S1_cam.m3u8", {At("S1_cam", 0), At("S1_cam", 2000)}},
      {"bak0_S1_cam.m3u8", {At("bak0_S1_cam", 5500)}}},
     {{"S1_cam_0.mp4", 4 + 1.5 + 2}}},
    // Copied: the MP4's pictures are the segments' pictures, bit for bit.
    {"DisableTranscodingCopiesStreams",
     {"-disableTranscoding"},
     kAudioVideo,
     {{"S1_cam.m3u8", {At("S1_cam", 0), At("S1_cam", 2000)}}},
     {{"S1_cam_0.mp4", 4, Pictures::Copied}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class E2eMediaTest : public ::testing::TestWithParam<Case> {};

TEST_P(E2eMediaTest, Mp4sMatchTheirTimelines) {
  const Case& c = GetParam();
  TempDir dir;
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  ::mkdir((dir / "in").c_str(), 0755);
  ASSERT_TRUE(testing::LinkRealFfmpeg(dir.path()));
  Strings inputs;
  for (const PlaylistFile& p : c.playlists) {
    Strings present;
    for (const Seg& s : p.segs)
      if (s.present) present.push_back(s.name);
    ASSERT_EQ(testing::GenerateSegments(dir / "in", present, 2, c.shape), "");
    testing::WriteFile(dir / ("in/" + p.name), testing::PlaylistText(p.segs));
    inputs.push_back(p.name);
    inputs.insert(inputs.end(), present.begin(), present.end());
  }
  std::sort(inputs.begin(), inputs.end());

  ProcessResult r = Recmux(dir, c.args);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;

  Strings made;
  for (size_t i = 0; i < c.mp4s.size(); ++i) {
    const Mp4Want& m = c.mp4s[i];
    SCOPED_TRACE(m.name);
    made.push_back(m.name);
    const std::string path = dir / ("out/" + m.name);
    EXPECT_NE(r.errOutput.find(" run session S1 output: [mp4Name: " + m.name + "]\n"),
              std::string::npos)
        << r.errOutput;
    ExpectStreams(path, c.shape, m.pictures == Pictures::Copied);
    EXPECT_NEAR(ProbeDuration(path), m.timeline, kLengthTolerance);
    if (m.pictures != Pictures::Unchecked) {
      Strings segments;
      for (const Seg& s : c.playlists[i].segs) {
        Strings h = PictureHashes(dir / ("in/" + s.name));
        segments.insert(segments.end(), h.begin(), h.end());
      }
      const Strings joined = PictureHashes(path);
      ASSERT_FALSE(segments.empty());
      if (m.pictures == Pictures::Copied)
        EXPECT_EQ(joined, segments);
      else
        EXPECT_NE(joined, segments);
    }
  }
  EXPECT_EQ(ListDir(dir / "out"), made);
  // Every temporary file is gone from the input folder.
  EXPECT_EQ(ListDir(dir / "in"), inputs);
}

INSTANTIATE_TEST_SUITE_P(Sessions, E2eMediaTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.what);
                         });

}  // namespace
}  // namespace recmux
