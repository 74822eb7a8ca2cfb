#include "ffmpeg/concat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/fake_ffmpeg.h"
#include "support/testutil.h"
#include "support/tool_runs.h"
#include "support/work_folder_test.h"

namespace recmux {
namespace {

using testing::ConcatList;
using testing::Exists;
using testing::FakeFfmpeg;
using Args = std::vector<std::string>;

class ConcatTest : public testing::WorkFolderTest {
 protected:
  Status Join(const std::vector<JoinEntry>& entries, const std::string& mp4 = "m.mp4") {
    return concatTs(entries, mp4, layout, cfg, files);
  }
  VedioInfo layout{"mono", "640x360", "15", "48000", 2};
};

TEST_F(ConcatTest, WritesTheListThenJoinsIt) {
  FakeFfmpeg fake(dir.path());
  ASSERT_TRUE(Join({{"tmp_s1_4.00.ts", 4.004}, {"C.ts", 0}}, "x_0.mp4").ok());

  const Args join = {"-y", "-f", "concat", "-i", "in/tmp_x_0.mp4.txt",
                     "-c:a", "aac", "-c:v", "libx264", "out/x_0.mp4"};
  EXPECT_EQ(fake.Calls(), std::vector<Args>{join});
  EXPECT_EQ(LogMessages(), Args{"ffmpeg " + JoinList(join)});
  EXPECT_EQ(fake.ConcatList(1), ConcatList({{"tmp_s1_4.00.ts", 4.004}, "C.ts"}));
  EXPECT_FALSE(Exists("in/tmp_x_0.mp4.txt"));  // deleted after the success
  EXPECT_TRUE(Exists("out/x_0.mp4"));
  // Nothing for the session to remove: the list is gone and the MP4 is finished.
  EXPECT_EQ(files.RemoveAfterStop().removed, Args{});
}

// No entry at all (every segment lost): the tool is still run, on an empty list.
TEST_F(ConcatTest, NoEntriesJoinAnEmptyList) {
  FakeFfmpeg fake(dir.path());
  ASSERT_TRUE(Join({}).ok());
  ASSERT_EQ(fake.CallCount(), 1);
  EXPECT_TRUE(fake.HasConcatList(1));
  EXPECT_EQ(fake.ConcatList(1), "");
}

TEST_F(ConcatTest, CodecArguments) {
  struct Case {
    int64_t streamType;
    bool copy;
    Args codecs;
  } cases[] = {
      {0, false, {"-c:a", "aac"}},
      {1, false, {"-c:v", "libx264"}},
      {2, false, {"-c:a", "aac", "-c:v", "libx264"}},  // audio first
      {0, true, {"-c", "copy"}},
      {1, true, {"-c", "copy"}},
      {2, true, {"-c", "copy"}},
  };
  FakeFfmpeg fake(dir.path());
  for (const auto& c : cases) {
    layout.streamType = c.streamType;
    cfg.DisableTranscoding = c.copy;
    ASSERT_TRUE(Join({{"a.ts"}}).ok());
    Args want = {"-y", "-f", "concat", "-i", "in/tmp_m.mp4.txt"};
    want.insert(want.end(), c.codecs.begin(), c.codecs.end());
    want.push_back("out/m.mp4");
    EXPECT_EQ(fake.Calls().back(), want) << c.streamType << " copy=" << c.copy;
  }
}

TEST_F(ConcatTest, QuotesInNamesAreEscaped) {
  FakeFfmpeg fake(dir.path());
  ASSERT_TRUE(Join({{"it's.ts"}, {"''.ts"}}).ok());
  EXPECT_EQ(fake.ConcatList(1), "file 'it'\\''s.ts'\nfile ''\\'''\\''.ts'\n");
}

// The duration line after each file line: six decimals for a length the join can use,
// none otherwise (ffmpeg then measures the file). The playlist reader, the filler
// generator and the cutter set these lengths; the values they cannot give (NaN, the
// infinities, a length that prints as 0.000000) are tried here.
TEST_F(ConcatTest, DurationLines) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double seconds;
    std::string line;  // after the file line; empty for none
  } cases[] = {
      {"an #EXTINF length", 2.002, "duration 2.002000\n"},
      {"rounded to six decimals", 1.9600000381469727, "duration 1.960000\n"},
      {"a microsecond", 0.000001, "duration 0.000001\n"},
      {"every decimal of a long length", 33.333333, "duration 33.333333\n"},
      {"a day", 86400, "duration 86400.000000\n"},
      {"none set", 0, ""},
      {"prints as 0", 0.0000004, ""},
      {"negative", -2, ""},
      {"above a day", 86400.5, ""},
      {"not a number", std::nan(""), ""},
      {"infinite", inf, ""},
      {"minus infinite", -inf, ""},
  };
  FakeFfmpeg fake(dir.path());
  int call = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(Join({{"a.ts", c.seconds}, {"b'.ts", 3}}).ok());
    EXPECT_EQ(fake.ConcatList(++call), "file 'a.ts'\n" + c.line + "file 'b'\\''.ts'\nduration 3.000000\n")
        << c.what;
  }
}

TEST_F(ConcatTest, FailuresBeforeTheRun) {
  // No tool: the list file is written first and stays, even after a stop.
  EXPECT_EQ(Join({{"a.ts"}}).error(), "error exec ffmpeg");
  EXPECT_EQ(testing::ReadFile(dir / "in/tmp_m.mp4.txt"), ConcatList({"a.ts"}));
  EXPECT_EQ(files.RemoveAfterStop().removed, Args{});

  // A list file that cannot be created: no tool is run.
  FakeFfmpeg fake(dir.path());
  cfg.InputPath = "missing/";
  EXPECT_EQ(Join({{"a.ts"}}).error(), "failed create file :tmp_m.mp4.txt");
  EXPECT_EQ(fake.CallCount(), 0);
}

TEST_F(ConcatTest, FailedJoin) {
  const std::string args = "[-y -f concat -i in/tmp_m.mp4.txt -c:a aac -c:v libx264 out/m.mp4]";
  struct Case {
    const char* what;
    std::string stdoutText;
    bool kill;
    std::vector<std::string> wantLog;  // after the "ffmpeg ..." line
    std::string want;
  } cases[] = {
      {"output logged as byte values", "ok\n", false, {"[111 107 10]"},
       "failed exec command ffmpeg: " + args + " : exit status 1"},
      {"no output, no byte line", "", true, {},
       "failed exec command ffmpeg: " + args + " : signal: terminated"},
  };
  for (const auto& c : cases) {
    FakeFfmpeg fake(FreshFolder());
    fake.PrintStdout(1, c.stdoutText);
    if (c.kill)
      fake.KillCall(1, "TERM");
    else
      fake.FailCall(1, 1);

    EXPECT_EQ(Join({{"a.ts"}}).error(), c.want) << c.what;
    Args logged = LogMessages();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(Args(logged.begin() + 1, logged.end()), c.wantLog) << c.what;
    EXPECT_TRUE(Exists("in/tmp_m.mp4.txt")) << c.what;  // the list stays
    EXPECT_EQ(files.RemoveAfterStop().removed, Args{}) << c.what;  // and is the session's no more
  }
}

// An entry, its file line with its duration line, is one write: one log line per entry.
TEST_F(ConcatTest, LinesThatCannotBeWrittenAreLoggedAndSkipped) {
  FakeFfmpeg fake(dir.path());
  testing::Symlink("/dev/full", dir / "in/tmp_m.mp4.txt");  // every write fails
  ASSERT_TRUE(Join({{"a.ts", 1}, {"b.ts", 1}}).ok());
  Args logged = LogMessages();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0], "failed write a.ts to in/tmp_m.mp4.txt");
  EXPECT_EQ(logged[1], "failed write b.ts to in/tmp_m.mp4.txt");
  EXPECT_EQ(fake.CallCount(), 1);  // the tool still runs
}

TEST_F(ConcatTest, ListFileThatCannotBeDeleted) {
  FakeFfmpeg fake(dir.path());
  fake.DeleteFile(1, "in/tmp_m.mp4.txt");
  ASSERT_TRUE(Join({{"a.ts"}}).ok());
  Args logged = LogMessages();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1],
            "failed delete temp file tmp_m.mp4.txt : remove in/tmp_m.mp4.txt: no such file or "
            "directory");
}

}  // namespace
}  // namespace recmux
