// The media operations against the installed ffmpeg, on tiny generated segments.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ffmpeg/ffmpeg_media.h"
#include "ffmpeg/ffmpeg_media.h"
#include "ffmpeg/ffmpeg_media.h"
#include "ffmpeg/ffmpeg_media.h"
#include "ffmpeg/probe.h"
#include "session/join_list.h"
#include "session/names.h"
#include "support/sample_media.h"
#include "support/recording.h"
#include "support/testutil.h"
#include "support/work_folder_test.h"

namespace recmux {
namespace {

using testing::Exists;
using testing::GenerateSegments;
using testing::ProbeDuration;
using testing::ProbedStream;
using testing::ProbeStreams;
using testing::SegmentShape;
using testing::StreamKind;

// Two frames at 25 fps: how far a video-only length may be off.
constexpr double kTwoFrames = 0.08;

class MediaOpsTest : public testing::WorkFolderTest {
 protected:
  void SetUp() override {
    if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(testing::LinkRealFfmpeg(dir.path()));
  }

  // Generates `names` into the input folder and probes the first one.
  std::shared_ptr<VedioInfo> MakeSegments(const std::vector<std::string>& names, double seconds,
                                          const SegmentShape& shape) {
    std::string failed = GenerateSegments(dir / "in", names, seconds, shape);
    EXPECT_EQ(failed, "");
    auto info = Media().paraseTsInfo(cfg.InputPath + names[0], files);
    EXPECT_TRUE(info.ok()) << info.error();
    return info.ok() ? info.value() : nullptr;
  }

  SessionContent session_;
};

TEST_F(MediaOpsTest, ProbeOfRealSegments) {
  struct Case {
    const char* what;
    SegmentShape shape;
    VedioInfo want;  // channel_layout, resolution, fps, sample_rate, streamType
  } cases[] = {
      {"audio and video", {}, {"stereo", "160x120", "25", "48000", kAudioAndVideo}},
      // ffmpeg writes "yuv420p(tv, bt709, progressive), 320x240 [SAR 1:1 DAR 4:3]" here.
      {"colour information and aspect ratio",
       {StreamKind::AudioVideo, "320x240", 30, 44100, "mono", true},
       {"mono", "320x240", "30", "44100", kAudioAndVideo}},
      {"video only with colour information", {StreamKind::VideoOnly, "160x120", 25, 0, "", true},
       {"", "160x120", "25", "", kVideoOnly}},
      {"audio only", {StreamKind::AudioOnly, "", 0, 32000, "mono", false}, {"mono", "", "", "32000", kAudioOnly}},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "probe" + std::to_string(n++) + ".ts";
    ASSERT_EQ(GenerateSegments(dir / "in", {name}, 1, c.shape), "") << c.what;
    log.clear();
    auto info = Media().paraseTsInfo(cfg.InputPath + name, files);
    ASSERT_TRUE(info.ok()) << c.what << ": " << info.error();
    EXPECT_EQ(info.value()->channel_layout, c.want.channel_layout) << c.what;
    EXPECT_EQ(info.value()->resolution, c.want.resolution) << c.what;
    EXPECT_EQ(info.value()->fps, c.want.fps) << c.what;
    EXPECT_EQ(info.value()->sample_rate, c.want.sample_rate) << c.what;
    EXPECT_EQ(info.value()->streamType(), c.want.streamType()) << c.what;
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"./ffmpeg -i in/" + name});
  }
}

// "Stream" in a segment's name, in its folder's name and in the stream's service name: ffmpeg
// prints them in its report (the input line, the metadata), and the probe reads its stream
// lines alone.
TEST_F(MediaOpsTest, ProbeIsNotMisledByStreamInNamesAndMetadata) {
  SegmentShape lobby;
  lobby.serviceName = "Lobby Stream, Video: a, b, 9x9, 1 fps (Audio: x, 1 Hz)";
  struct Case {
    const char* what;
    std::string folder, name;
    SegmentShape shape;
  } cases[] = {
      {"segment name", "in/", "LiveStream_20261215100000000.ts", {}},
      {"folder name", "in/Streams, Video: [x]/", "a_20261215100000000.ts", {}},
      {"service name", "in/", "b_20261215100000000.ts", lobby},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::mkdir((dir / c.folder).c_str(), 0755);
    ASSERT_EQ(GenerateSegments(dir / c.folder, {c.name}, 1, c.shape), "");
    auto info = Media().paraseTsInfo(c.folder + c.name, files);
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info.value()->streamType(), 2);
    EXPECT_EQ(info.value()->resolution, "160x120");
    EXPECT_EQ(info.value()->fps, "25");
    EXPECT_EQ(info.value()->sample_rate, "48000");
    EXPECT_EQ(info.value()->channel_layout, "stereo");
  }
}

TEST_F(MediaOpsTest, FillerOfEachStreamTypeMatchesTheProbedSegment) {
  struct Case {
    const char* what;
    SegmentShape shape;
    std::vector<std::string> types;
  } cases[] = {
      {"audio and video", {StreamKind::AudioVideo, "160x120", 25, 44100, "mono", true}, {"video", "audio"}},
      {"video only", {StreamKind::VideoOnly, "320x240", 15, 0, "", false}, {"video"}},
      {"audio only", {StreamKind::AudioOnly, "", 0, 48000, "stereo", false}, {"audio"}},
  };
  for (const auto& c : cases) {
    std::string seg = std::string("seg_") + std::to_string(c.shape.fps) + ".ts";
    auto info = MakeSegments({seg}, 1, c.shape);
    ASSERT_TRUE(info) << c.what;
    std::string name = FillerName("s1", 1.5);
    Result<TsPtr> filler = Media().generateTs(name, *info, 1.5, files);
    ASSERT_TRUE(filler.ok()) << c.what << ": " << filler.error();

    std::vector<ProbedStream> streams = ProbeStreams(dir / ("work/" + name));
    std::vector<std::string> types;
    for (const auto& s : streams) {
      types.push_back(s.type);
      if (s.type == "video") {
        EXPECT_EQ(s.codec, "h264") << c.what;
        EXPECT_EQ(s.width + "x" + s.height, c.shape.size) << c.what;
        EXPECT_EQ(s.frameRate, std::to_string(c.shape.fps) + "/1") << c.what;
      } else if (s.type == "audio") {
        EXPECT_EQ(s.codec, "aac") << c.what;
        EXPECT_EQ(s.sampleRate, std::to_string(c.shape.sampleRate)) << c.what;
        EXPECT_EQ(s.channelLayout, c.shape.channelLayout) << c.what;
      }
    }
    EXPECT_EQ(types, c.types) << c.what;
    // AAC priming and frame rounding make TS lengths a little longer; two frames at most.
    EXPECT_NEAR(ProbeDuration(dir / ("work/" + name)), 1.5, kTwoFrames) << c.what;
    files = MadeFiles("work/");
  }
}

TEST_F(MediaOpsTest, RealCut) {
  ASSERT_TRUE(MakeSegments({"seg.ts"}, 2, {}));
  Result<TsPtr> cut = Media().CutTs("seg.ts", 0, 1.0f, files);
  ASSERT_TRUE(cut.ok()) << cut.error();
  EXPECT_FALSE(Exists(dir / "work/temp_seg.ts"));
  EXPECT_EQ(files.Temporaries(), std::vector<std::string>{"cut_seg.ts"});
  std::vector<ProbedStream> streams = ProbeStreams(dir / "work/cut_seg.ts");
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].type, "video");
  EXPECT_EQ(streams[1].type, "audio");
  EXPECT_NEAR(ProbeDuration(dir / "work/cut_seg.ts"), 1.0, kTwoFrames);
}

// Four 2 s segments, the middle two lost: a 4 s filler takes their place, made through
// the real media tool, and the join places it.
TEST_F(MediaOpsTest, RealJoinWithALostStretch) {
  struct Case {
    const char* what;
    SegmentShape shape;
    std::vector<std::string> types;
    // The concat input advances each file by its own probed length; with audio a TS
    // segment counts 20-80 ms long, so the MP4 may be up to 4 % longer than the record
    // says. A video-only join comes out exact within two frames.
    double allowedOver;
  } cases[] = {
      {"audio and video", {}, {"video", "audio"}, 0.04 * 8},
      {"video only", {StreamKind::VideoOnly}, {"video"}, kTwoFrames},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names = {"j0.ts", "j1.ts", "j2.ts", "j3.ts"};
    session_ = {};
    session_.sid = "s1";
    session_.vedioInfo = MakeSegments(names, 2, c.shape);
    ASSERT_TRUE(session_.vedioInfo) << c.what;
    std::vector<TsPtr> list;
    for (size_t i = 0; i < names.size(); ++i)
      list.push_back(testing::Ts(names[i], static_cast<int64_t>(i) * 2'000'000'000, 2,
                                 /*lost=*/i == 1 || i == 2));
    files = MadeFiles("work/");

    FfmpegMedia media = Media();
    Result<JoinFiles> join = FillLostStretches(list, "s1_0.mp4", session_, *session_.vedioInfo,
                                                cfg.InputPath, media, files);
    ASSERT_TRUE(join.ok()) << c.what << ": " << join.error() << "\n" << log;
    const double duration = join.value().duration;
    Status joined =
        media.concatTs(join.value().plan, "s1_0.mp4", *session_.vedioInfo, files, nullptr);
    ASSERT_TRUE(joined.ok()) << c.what << ": " << joined.error() << "\n" << log;
    EXPECT_DOUBLE_EQ(duration, 8);
    EXPECT_EQ(files.Temporaries(), std::vector<std::string>{"tmp_s1_4.00.ts"}) << c.what;
    EXPECT_EQ(testing::ListDir(dir / "work"), std::vector<std::string>{"tmp_s1_4.00.ts"}) << c.what;

    std::vector<std::string> types;
    for (const auto& s : ProbeStreams(dir / "out/s1_0.mp4")) types.push_back(s.type);
    EXPECT_EQ(types, c.types) << c.what;
    double got = ProbeDuration(dir / "out/s1_0.mp4");
    EXPECT_GE(got, duration - kTwoFrames) << c.what;
    EXPECT_LE(got, duration + c.allowedOver) << c.what;
  }
}

}  // namespace
}  // namespace recmux
