#include "ffmpeg/concat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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
using testing::FakeMp4;
using testing::ReadFile;
using Args = std::vector<std::string>;

class ConcatTest : public testing::WorkFolderTest {
 protected:
  // Joins `entries` into `mp4`, planned as long as their listed lengths (2 s for an entry
  // without one), give or take half a second.
  Status Join(const std::vector<JoinEntry>& entries, const std::string& mp4 = "m.mp4") {
    JoinPlan plan{entries, 0, 0.5};
    for (const JoinEntry& e : entries) plan.seconds += ListedLength(e.seconds) ? e.seconds : 2;
    unreadable.clear();
    return concatTs(plan, mp4, layout, cfg, files, &unreadable);
  }
  // The join's arguments for `mp4` with `codecs`: the MP4 is written under its part name.
  static Args JoinArgs(const std::string& mp4, const Args& codecs = {"-c:a", "aac", "-c:v", "libx264"}) {
    Args args = {"-y", "-f", "concat", "-i", "in/tmp_" + mp4 + ".txt"};
    args.insert(args.end(), codecs.begin(), codecs.end());
    args.push_back("out/tmp_" + mp4);
    return args;
  }

  VedioInfo layout{"mono", "640x360", "15", "48000", 2};
  std::vector<size_t> unreadable;
};

TEST_F(ConcatTest, WritesTheListJoinsItAndRenamesTheCheckedMp4) {
  FakeFfmpeg fake(dir.path());
  ASSERT_TRUE(Join({{"tmp_s1_4.00.ts", 4.004}, {"C.ts", 0}}, "x_0.mp4").ok());

  EXPECT_EQ(fake.Calls(), std::vector<Args>{JoinArgs("x_0.mp4")});
  EXPECT_EQ(LogMessages(), Args{"ffmpeg " + JoinList(JoinArgs("x_0.mp4"))});
  EXPECT_EQ(fake.ConcatList(1), ConcatList({{"tmp_s1_4.00.ts", 4.004}, "C.ts"}));
  EXPECT_FALSE(Exists("in/tmp_x_0.mp4.txt"));  // deleted after the success
  EXPECT_FALSE(Exists("out/tmp_x_0.mp4"));     // renamed
  EXPECT_EQ(ReadFile("out/x_0.mp4"), FakeMp4(6.004));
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
    EXPECT_EQ(fake.Calls().back(), JoinArgs("m.mp4", c.codecs)) << c.streamType << " copy=" << c.copy;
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
    ASSERT_TRUE(Join({{"a.ts", c.seconds}, {"b'.ts", 3}}).ok()) << c.what;
    EXPECT_EQ(fake.ConcatList(++call), "file 'a.ts'\n" + c.line + "file 'b'\\''.ts'\nduration 3.000000\n")
        << c.what;
  }
}

TEST_F(ConcatTest, FailuresBeforeTheRun) {
  // No tool: the list file is written first, then goes.
  EXPECT_EQ(Join({{"a.ts"}}).error(), "error exec ffmpeg");
  EXPECT_FALSE(Exists(dir / "in/tmp_m.mp4.txt"));
  EXPECT_EQ(files.RemoveAfterStop().removed, Args{});

  // A list file that cannot be created: no tool is run.
  FakeFfmpeg fake(dir.path());
  cfg.InputPath = "missing/";
  EXPECT_EQ(Join({{"a.ts"}}).error(), "failed create file :tmp_m.mp4.txt");
  EXPECT_EQ(fake.CallCount(), 0);
}

// A list that cannot be written whole is not joined: the first failed entry fails the
// join with the system's reason, and the half list goes.
TEST_F(ConcatTest, ListThatCannotBeWrittenWholeIsNotJoined) {
  FakeFfmpeg fake(dir.path());
  testing::Symlink("/dev/full", dir / "in/tmp_m.mp4.txt");  // every write fails
  EXPECT_EQ(Join({{"a.ts", 1}, {"b.ts", 1}}).error(),
            "failed write a.ts to in/tmp_m.mp4.txt : no space left on device");
  EXPECT_EQ(LogMessages(), Args{"failed write a.ts to in/tmp_m.mp4.txt"});
  EXPECT_EQ(fake.CallCount(), 0);
  EXPECT_FALSE(Exists("in/tmp_m.mp4.txt"));
}

// A failed run, or a run that ends well with an MP4 that is not the recording: the MP4
// never takes its name (an older one stays as it was), what the run wrote goes with the
// list, and the message says why, with what ffmpeg said.
TEST_F(ConcatTest, MadeOnlyWhenWhole) {
  const std::string args = JoinList(JoinArgs("m.mp4"));
  const std::string noSpace = "Error writing trailer of out/tmp_m.mp4: No space left on device";
  struct Case {
    const char* what;
    std::function<void(FakeFfmpeg&)> script;
    std::vector<std::string> wantLog;  // after the "ffmpeg ..." line
    std::string want;
    std::vector<size_t> unreadable = {};
  } cases[] = {
      {"failed, its output logged as byte values",
       [](FakeFfmpeg& f) {
         f.PrintStdout(1, "ok\n");
         f.FailCall(1, 1);
       },
       {"[111 107 10]"}, "failed exec command ffmpeg: " + args + " : exit status 1"},
      {"killed, nothing printed",
       [](FakeFfmpeg& f) { f.KillCall(1, "TERM"); }, {},
       "failed exec command ffmpeg: " + args + " : signal: terminated"},
      {"failed after writing part of its MP4, saying why",
       [](FakeFfmpeg& f) {
         f.PrintStderr(1, "ffmpeg version 5.1.9\nPress [q] to stop, [?] for help\nConversion failed!\n");
         f.PartialOutputThenFail(1, 1);
       },
       {}, "failed exec command ffmpeg: " + args + " : exit status 1; ffmpeg: \"Conversion failed!\""},
      // ffmpeg skips an input it cannot open, and all after it, and ends well.
      {"an input ffmpeg could not open",
       [](FakeFfmpeg& f) {
         f.PrintStderr(1, "frame=   50 fps=0.0 q=-1.0 size=0kB time=00:00:01.94\r"
                          "[concat @ 0x559dfe15c840] Impossible to open 'in/b.ts'\n"
                          "in/tmp_m.mp4.txt: Invalid data found when processing input\n");
         f.Mp4Length(1, 2);
       },
       {},
       "ffmpeg could not read [b.ts]; ffmpeg: \"[concat] Impossible to open 'in/b.ts'\" "
       "\"in/tmp_m.mp4.txt: Invalid data found when processing input\"",
       {1}},
      // The output's file system full: ffmpeg ends well without the movie header.
      {"no movie header",
       [&](FakeFfmpeg& f) {
         f.PrintStderr(1, noSpace + "\n");
         f.PartialOutputThenFail(1, 0);
       },
       {}, "m.mp4 is no whole MP4: a box runs past the end of the file; ffmpeg: \"" + noSpace + "\""},
      {"short", [](FakeFfmpeg& f) { f.Mp4Length(1, 3.4); }, {},
       "m.mp4 is 3.400000 seconds long where 4.000000 were planned"},
      {"long", [](FakeFfmpeg& f) { f.Mp4Length(1, 4.6); }, {},
       "m.mp4 is 4.600000 seconds long where 4.000000 were planned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFfmpeg fake(FreshFolder());
    testing::WriteFile("out/m.mp4", "older mp4\n");
    c.script(fake);

    Status joined = Join({{"a.ts", 2}, {"b.ts", 2}});
    EXPECT_EQ(joined.error(), c.want);
    EXPECT_EQ(unreadable, c.unreadable);
    Args logged = LogMessages();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(Args(logged.begin() + 1, logged.end()), c.wantLog);
    EXPECT_EQ(ReadFile("out/m.mp4"), "older mp4\n");
    EXPECT_EQ(testing::ListDir("out"), Args{"m.mp4"});
    EXPECT_EQ(testing::ListDir("in"), Args{});
    EXPECT_EQ(files.RemoveAfterStop().removed, Args{});
  }
  // Within half a second of the plan: made, replacing the older MP4.
  for (double seconds : {3.5, 4.5}) {
    FakeFfmpeg fake(FreshFolder());
    testing::WriteFile("out/m.mp4", "older mp4\n");
    fake.Mp4Length(1, seconds);
    EXPECT_TRUE(Join({{"a.ts", 2}, {"b.ts", 2}}).ok()) << seconds;
    EXPECT_EQ(ReadFile("out/m.mp4"), FakeMp4(seconds));
  }
}

// A link at the MP4's name is replaced by the MP4, never written through.
TEST_F(ConcatTest, LinkAtTheNameIsReplaced) {
  FakeFfmpeg fake(dir.path());
  testing::WriteFile(dir / "target", "not ours\n");
  testing::Symlink(dir / "target", dir / "out/m.mp4");
  ASSERT_TRUE(Join({{"a.ts", 2}}).ok());
  EXPECT_EQ(ReadFile(dir / "target"), "not ours\n");
  EXPECT_EQ(ReadFile(dir / "out/m.mp4"), FakeMp4(2));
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
