#include "helper/concat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/fake_ffmpeg.h"
#include "support/recording.h"
#include "support/testutil.h"
#include "support/tool_runs.h"
#include "support/work_folder_test.h"

namespace recmux {
namespace {

using testing::ConcatList;
using testing::Exists;
using testing::FakeFfmpeg;
using testing::Ts;
using Args = std::vector<std::string>;

class ConcatTest : public testing::WorkFolderTest {
 protected:
  ConcatTest() {
    session.sid = "s1";
    session.config = &cfg;
    session.vedioInfo = std::make_shared<VedioInfo>(VedioInfo{"mono", "640x360", "15", "48000", 2});
  }
  SessionContent session;
};

TEST_F(ConcatTest, FillsLostStretchAndCountsEveryEntry) {
  FakeFfmpeg fake(dir.path());
  std::vector<TsPtr> list = {Ts("A.ts", 1000, 2.0, true), Ts("B.ts", 2000, 2.004, true),
                             Ts("C.ts", 3000, 2.0), Ts("D.ts", 4000, 1.0, true)};
  Result<Mp4Content> mp4 = concatTs(list, "x_0.mp4", cfg, session);
  ASSERT_TRUE(mp4.ok()) << mp4.error();

  EXPECT_EQ(mp4.value().fileName, "x_0.mp4");
  EXPECT_EQ(mp4.value().startAt, 1000);  // the first entry's, though it is lost
  EXPECT_DOUBLE_EQ(mp4.value().duration, 7.004);

  const Args filler = testing::FillerArgs("4.004000", "tmp_s1_4.00.ts", *session.vedioInfo);
  const Args join = {"-y", "-f", "concat", "-i", "in/tmp_x_0.mp4.txt",
                     "-c:a", "aac", "-c:v", "libx264", "out/x_0.mp4"};
  EXPECT_EQ(fake.Calls(), (std::vector<Args>{filler, join}));
  EXPECT_EQ(LogMessages(), (Args{"add 4.004 second black frame in x_0.mp4",
                                 "ffmpeg " + JoinList(filler), "ffmpeg " + JoinList(join)}));
  // The filler is given the length it was made for; D gets no filler.
  EXPECT_EQ(fake.ConcatList(2), ConcatList({{"tmp_s1_4.00.ts", 4.004}, "C.ts"}));
  EXPECT_EQ(waitToDel, Args{"tmp_s1_4.00.ts"});
  EXPECT_FALSE(Exists("in/tmp_x_0.mp4.txt"));  // deleted after the success
  EXPECT_TRUE(Exists("out/x_0.mp4"));
}

TEST_F(ConcatTest, PendingLength) {
  struct Case {
    const char* what;
    std::vector<double> lost;  // lengths of the lost entries before the present one
    std::string logged;        // the "add" line, empty for none
    std::string filler;        // the filler's name, empty for none
    std::string length;        // the filler's duration line, empty for none
  } cases[] = {
      {"none lost", {}, "", "", ""},
      {"lengths adding up to exactly 0", {1.5, -1.5}, "", "", ""},
      {"a zero-length entry", {0}, "", "", ""},
      {"whole seconds print without a point", {2, 4}, "add 6 second black frame in m.mp4", "tmp_s1_6.00.ts",
       "duration 6.000000\n"},
      {"the sum at 32 bits", {0.1, 0.2}, "add 0.3 second black frame in m.mp4", "tmp_s1_0.30.ts",
       "duration 0.300000\n"},
      // A filler of NaN seconds is made, but the join cannot use its length.
      {"not a number counts as not zero", {std::nan("")}, "add NaN second black frame in m.mp4", "tmp_s1_nan.ts",
       ""},
  };
  for (const auto& c : cases) {
    FakeFfmpeg fake(FreshFolder());
    std::vector<TsPtr> list;
    for (double d : c.lost) list.push_back(Ts("lost.ts", 0, d, true));
    list.push_back(Ts("P.ts", 0, 1));

    ASSERT_TRUE(concatTs(list, "m.mp4", cfg, session).ok()) << c.what;
    Args logged = LogMessages();
    if (c.logged.empty()) {
      EXPECT_EQ(fake.CallCount(), 1) << c.what;  // the join alone
      EXPECT_EQ(fake.ConcatList(1), ConcatList({"P.ts"})) << c.what;
    } else {
      ASSERT_FALSE(logged.empty()) << c.what;
      EXPECT_EQ(logged[0], c.logged) << c.what;
      EXPECT_EQ(fake.ConcatList(2), "file '" + c.filler + "'\n" + c.length + "file 'P.ts'\n") << c.what;
    }
  }
}

TEST_F(ConcatTest, FailedFillerStillJoinsAndRestartsTheCount) {
  FakeFfmpeg fake(dir.path());
  fake.FailCall(1, 1);  // the first filler
  std::vector<TsPtr> list = {Ts("L1.ts", 0, 1, true), Ts("P1.ts", 0, 2), Ts("L2.ts", 0, 3, true),
                             Ts("P2.ts", 0, 2)};
  session.vedioInfo = std::make_shared<VedioInfo>(VedioInfo{"", "8x8", "5", "", 1});
  Result<Mp4Content> mp4 = concatTs(list, "m.mp4", cfg, session);
  ASSERT_TRUE(mp4.ok()) << mp4.error();
  EXPECT_DOUBLE_EQ(mp4.value().duration, 8);

  std::vector<Args> calls = fake.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1][6], "3.000000");  // the second filler stands for L2 alone
  EXPECT_EQ(fake.ConcatList(3), ConcatList({"P1.ts", {"tmp_s1_3.00.ts", 3}, "P2.ts"}));
  Args logged = LogMessages();
  ASSERT_GE(logged.size(), 3u);
  EXPECT_EQ(logged[2], "failed generate black frame file faild exec command:" + JoinList(calls[0]) +
                           " :exit status 1");
  EXPECT_EQ(waitToDel, Args{"tmp_s1_3.00.ts"});
}

TEST_F(ConcatTest, OnlyLostEntriesJoinAnEmptyList) {
  FakeFfmpeg fake(dir.path());
  Result<Mp4Content> mp4 =
      concatTs({Ts("A.ts", 5, 2, true), Ts("B.ts", 0, 2.5, true)}, "m.mp4", cfg, session);
  ASSERT_TRUE(mp4.ok()) << mp4.error();
  EXPECT_EQ(mp4.value().startAt, 5);
  EXPECT_DOUBLE_EQ(mp4.value().duration, 4.5);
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
    session.vedioInfo->streamType = c.streamType;
    cfg.DisableTranscoding = c.copy;
    ASSERT_TRUE(concatTs({Ts("a.ts", 0, 1)}, "m.mp4", cfg, session).ok());
    Args want = {"-y", "-f", "concat", "-i", "in/tmp_m.mp4.txt"};
    want.insert(want.end(), c.codecs.begin(), c.codecs.end());
    want.push_back("out/m.mp4");
    EXPECT_EQ(fake.Calls().back(), want) << c.streamType << " copy=" << c.copy;
  }
}

TEST_F(ConcatTest, QuotesInNamesAreEscaped) {
  FakeFfmpeg fake(dir.path());
  ASSERT_TRUE(concatTs({Ts("it's.ts", 0, 1), Ts("''.ts", 0, 1)}, "m.mp4", cfg, session).ok());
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
    ASSERT_TRUE(concatTs({Ts("a.ts", 0, 2, false, c.seconds), Ts("b'.ts", 0, 2, false, 3)}, "m.mp4",
                         cfg, session)
                    .ok());
    EXPECT_EQ(fake.ConcatList(++call), "file 'a.ts'\n" + c.line + "file 'b'\\''.ts'\nduration 3.000000\n")
        << c.what;
  }
  // The record's duration is the sum of the entries' durations, whatever their lengths.
  Result<Mp4Content> mp4 =
      concatTs({Ts("a.ts", 0, 2), Ts("b.ts", 0, 1.5, false, 7)}, "m.mp4", cfg, session);
  ASSERT_TRUE(mp4.ok());
  EXPECT_DOUBLE_EQ(mp4.value().duration, 3.5);
}

TEST_F(ConcatTest, FailuresBeforeTheRun) {
  // An empty list: nothing made.
  EXPECT_EQ(concatTs({}, "m.mp4", cfg, session).error(), "concat tsList is null");
  EXPECT_TRUE(testing::ListDir(dir / "in").empty());

  // No tool: the list file is written first and stays.
  EXPECT_EQ(concatTs({Ts("a.ts", 0, 1)}, "m.mp4", cfg, session).error(),
            "error exec ffmpeg");
  EXPECT_EQ(testing::ReadFile(dir / "in/tmp_m.mp4.txt"), ConcatList({"a.ts"}));

  // A list file that cannot be created: no tool is run.
  FakeFfmpeg fake(dir.path());
  cfg.InputPath = "missing/";
  EXPECT_EQ(concatTs({Ts("a.ts", 0, 1)}, "m.mp4", cfg, session).error(),
            "failed create file :tmp_m.mp4.txt");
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

    EXPECT_EQ(concatTs({Ts("a.ts", 0, 1)}, "m.mp4", cfg, session).error(), c.want) << c.what;
    Args logged = LogMessages();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(Args(logged.begin() + 1, logged.end()), c.wantLog) << c.what;
    EXPECT_TRUE(Exists("in/tmp_m.mp4.txt")) << c.what;  // the list stays
  }
}

// An entry, its file line with its duration line, is one write: one log line per entry.
TEST_F(ConcatTest, LinesThatCannotBeWrittenAreLoggedAndSkipped) {
  FakeFfmpeg fake(dir.path());
  testing::Symlink("/dev/full", dir / "in/tmp_m.mp4.txt");  // every write fails
  ASSERT_TRUE(concatTs({Ts("a.ts", 0, 1, false, 1), Ts("b.ts", 0, 1, false, 1)}, "m.mp4", cfg, session)
                  .ok());
  Args logged = LogMessages();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0], "failed write a.ts to in/tmp_m.mp4.txt");
  EXPECT_EQ(logged[1], "failed write b.ts to in/tmp_m.mp4.txt");
  EXPECT_EQ(fake.CallCount(), 1);  // the tool still runs
}

TEST_F(ConcatTest, ListFileThatCannotBeDeleted) {
  FakeFfmpeg fake(dir.path());
  fake.DeleteFile(1, "in/tmp_m.mp4.txt");
  ASSERT_TRUE(concatTs({Ts("a.ts", 0, 1)}, "m.mp4", cfg, session).ok());
  Args logged = LogMessages();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1],
            "failed delete temp file tmp_m.mp4.txt : remove in/tmp_m.mp4.txt: no such file or "
            "directory");
}

}  // namespace
}  // namespace recmux
