#include "ffmpeg/filler.h"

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
    VedioInfo info;
    double seconds;
    std::string name;
    Args want;
  } cases[] = {
      {"audio and video",
       {"mono", "640x360", "15", "48000", 2}, 2.5, "tmp_s1_2.50.ts",
       {"-y", "-f", "lavfi", "-i", "color=size=640x360:rate=15:color=black", "-f", "lavfi", "-i",
        "anullsrc=channel_layout=mono:sample_rate=48000", "-t", "2.500000", "-c:v", "libx264",
        "-c:a", "aac", "work/tmp_s1_2.50.ts"}},
      {"audio only: video values unused",
       {"stereo", "1x1", "9", "44100", 0}, 4.004, "tmp_s1_4.00.ts",
       {"-y", "-f", "lavfi", "-i", "anullsrc=channel_layout=stereo:sample_rate=44100", "-t",
        "4.004000", "-c:a", "aac", "work/tmp_s1_4.00.ts"}},
      {"video only: values put in as they are",
       {"", "1280x720 x", "29.97", "", 1}, 1e-7, "tmp_s2_0.00.ts",
       {"-y", "-f", "lavfi", "-i", "color=size=1280x720 x:rate=29.97:color=black", "-t",
        "0.000000", "-c:v", "libx264", "work/tmp_s2_0.00.ts"}},
  };
  for (const auto& c : cases) {
    FakeFfmpeg fake(FreshFolder());
    Result<TsPtr> ts = generateTs(c.name, c.info, c.seconds, cfg, files);
    ASSERT_TRUE(ts.ok()) << c.what << ": " << ts.error();
    EXPECT_EQ(fake.Calls(), std::vector<Args>{c.want}) << c.what;
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"ffmpeg " + JoinList(c.want)}) << c.what;
    EXPECT_EQ(ts.value()->fileName, c.name);
    EXPECT_EQ(ts.value()->duration, c.seconds);
    EXPECT_EQ(ts.value()->listDuration, c.seconds);
    EXPECT_EQ(ts.value()->startAt, 0);
    EXPECT_FALSE(ts.value()->lost);
    EXPECT_EQ(files.Temporaries(), Args{c.name}) << c.what;
    EXPECT_TRUE(testing::Exists("work/" + c.name)) << c.what;
    EXPECT_TRUE(ts.value()->made);
  }
}

TEST_F(FillerTest, SameNameTwiceIsListedTwice) {
  FakeFfmpeg fake(dir.path());
  VedioInfo info{"mono", "", "", "8000", 0};
  files.Temporary("work/cut_a.ts", "cut_a.ts");
  ASSERT_TRUE(generateTs("tmp_s1_1.00.ts", info, 1, cfg, files).ok());
  ASSERT_TRUE(generateTs("tmp_s1_1.00.ts", info, 1.001, cfg, files).ok());
  EXPECT_EQ(fake.CallCount(), 2);
  EXPECT_EQ(files.Temporaries(), (Args{"cut_a.ts", "tmp_s1_1.00.ts", "tmp_s1_1.00.ts"}));
}

TEST_F(FillerTest, Failures) {
  VedioInfo info{"mono", "", "", "8000", 0};
  const std::string args =
      "[-y -f lavfi -i anullsrc=channel_layout=mono:sample_rate=8000 -t 1.000000 -c:a aac "
      "work/f.ts]";

  // No tool: the message ends with a blank; nothing run or logged.
  EXPECT_EQ(generateTs("f.ts", info, 1, cfg, files).error(), "error exec ffmpeg ");
  EXPECT_TRUE(log.empty());

  FakeFfmpeg fake(dir.path());
  fake.PartialOutputThenFail(1, 1);
  fake.KillCall(2, "KILL");
  EXPECT_EQ(generateTs("f.ts", info, 1, cfg, files).error(),
            "faild exec command:" + args + " :exit status 1");
  EXPECT_FALSE(testing::Exists("work/f.ts"));  // what the failed run wrote is gone
  EXPECT_EQ(generateTs("f.ts", info, 1, cfg, files).error(),
            "faild exec command:" + args + " :signal: killed");
  EXPECT_TRUE(files.Temporaries().empty());  // only a success is listed
}

}  // namespace
}  // namespace recmux
