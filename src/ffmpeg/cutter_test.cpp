/*
 * Checks the two-step cut of a segment against a fake ffmpeg that records the arguments of its
 * calls: first a copy into the work folder, then a cut from that copy. The fixture supplies the
 * segment, the ledger `files` and the log, and the tests look at these and at the folders after
 * the call. The fake has to exist before CutTs runs, since without it the call ends at the missing
 * tool.
 */
#include "ffmpeg/ffmpeg_media.h"

#include <gtest/gtest.h>

#include "support/fake_ffmpeg.h"
#include "support/testutil.h"
#include "support/work_folder_test.h"

namespace recmux {
namespace {

using testing::Exists;
using testing::FakeFfmpeg;
using Args = std::vector<std::string>;

// The segment is read from the input folder; the copy and the cut are made in the work folder.
const Args kCopyArgs = {"-y", "-i", "in/seg.ts", "-strict", "-2", "-qscale", "0", "work/temp_seg.ts"};
// Both times stand before -i, so they apply to reading the copy: ffmpeg seeks to the start and
// then reads only that length of input.
const Args kCutArgs = {"-y", "-ss", "0.000000", "-t", "1.500000", "-i", "work/temp_seg.ts",
                       "-c:v", "libx264", "-c:a", "aac", "work/cut_seg.ts"};

class CutterTest : public testing::WorkFolderTest {
 protected:
  CutterTest() { testing::WriteFile(dir / "in/seg.ts", "segment"); }
};

TEST_F(CutterTest, CopiesThenCuts) {
  FakeFfmpeg fake(dir.path());
  Result<TsPtr> ts = Media().CutTs("seg.ts", 0, 1.5f, files);
  ASSERT_TRUE(ts.ok()) << ts.error();

  EXPECT_EQ(fake.Calls(), (std::vector<Args>{kCopyArgs, kCutArgs}));
  EXPECT_EQ(LogMessages(), (Args{"ffmpeg " + JoinList(kCopyArgs) + " ",
                                 "ffmpeg " + JoinList(kCutArgs) + " "}));
  EXPECT_EQ(ts.value()->fileName, "cut_seg.ts");
  EXPECT_EQ(ts.value()->duration, 0);         // counted as nothing, as logged
  EXPECT_EQ(ts.value()->listDuration, 1.5);   // but placed by its cut length
  EXPECT_EQ(ts.value()->startAt, 0);
  EXPECT_FALSE(ts.value()->lost);
  EXPECT_EQ(files.Temporaries(), Args{"cut_seg.ts"});
  EXPECT_TRUE(ts.value()->made);
  EXPECT_EQ(testing::ListDir("work"), Args{"cut_seg.ts"});  // the temporary copy is gone
  EXPECT_EQ(testing::ListDir("in"), Args{"seg.ts"});
}

TEST_F(CutterTest, TimesAreTheFloatValuesWithSixDecimals) {
  FakeFfmpeg fake(dir.path());
  ASSERT_TRUE(Media().CutTs("seg.ts", 0.1f, 1234.5678f, files).ok());
  ASSERT_EQ(fake.CallCount(), 2);
  // Index 1 is the cut, the second call; its argument 2 follows -ss and its argument 4 follows -t.
  Args cut = fake.Calls()[1];
  EXPECT_EQ(cut[2], "0.100000");
  EXPECT_EQ(cut[4], "1234.567749");  // the nearest float, not 1234.567800
}

TEST_F(CutterTest, SameSegmentTwiceIsListedTwice) {
  FakeFfmpeg fake(dir.path());
  ASSERT_TRUE(Media().CutTs("seg.ts", 0, 1.5f, files).ok());
  ASSERT_TRUE(Media().CutTs("seg.ts", 0, 1.5f, files).ok());
  // Each cut is two runs, so two cuts make four; the ledger keeps an entry for each call even
  // though both name the same file.
  EXPECT_EQ(fake.CallCount(), 4);
  EXPECT_EQ(files.Temporaries(), (Args{"cut_seg.ts", "cut_seg.ts"}));
}

TEST_F(CutterTest, TemporaryCopyThatCannotBeDeleted) {
  FakeFfmpeg fake(dir.path());
  fake.DeleteFile(2, "work/temp_seg.ts");  // gone before the cutter deletes it
  Result<TsPtr> ts = Media().CutTs("seg.ts", 0, 1.5f, files);
  // The cut itself is complete by then, so a copy that cannot be removed does not fail the call;
  // it is logged after the two command lines.
  ASSERT_TRUE(ts.ok()) << ts.error();
  EXPECT_EQ(files.Temporaries(), Args{"cut_seg.ts"});
  Args logged = LogMessages();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[2],
            "temp file temp_seg.ts delete failed : remove work/temp_seg.ts: no such file or directory");
}

// A failed run leaves no file behind: neither the copy nor a part of the cut.
TEST_F(CutterTest, FailedRunsLeaveNoFiles) {
  struct Case {
    const char* what;
    int failing;  // the call that fails
    bool partial;  // after writing part of its output
    std::string want;
  } cases[] = {
      {"copy fails", 1, true, "failed exec command : " + JoinList(kCopyArgs) + " : exit status 1"},
      {"cut fails", 2, true, "failed exec command : " + JoinList(kCutArgs) + " : exit status 1"},
      {"cut killed", 2, false, "failed exec command : " + JoinList(kCutArgs) + " : signal: killed"},
  };
  for (const auto& c : cases) {
    FakeFfmpeg fake(FreshFolder());
    // The segment from the constructor lies in the first folder, so each fresh one needs its own.
    testing::WriteFile("in/seg.ts", "segment");
    if (c.partial)
      fake.PartialOutputThenFail(c.failing, 1);
    else
      fake.KillCall(c.failing, "KILL");

    Result<TsPtr> ts = Media().CutTs("seg.ts", 0, 1.5f, files);
    EXPECT_EQ(ts.error(), c.want) << c.what;
    // A failed copy stops at one call because the cut is not tried; a failed or killed cut makes
    // two.
    EXPECT_EQ(fake.CallCount(), c.failing) << c.what;
    EXPECT_EQ(testing::ListDir("in"), std::vector<std::string>{"seg.ts"}) << c.what;
    EXPECT_EQ(testing::ListDir("work"), std::vector<std::string>{}) << c.what;
    EXPECT_TRUE(files.Temporaries().empty()) << c.what;
    EXPECT_EQ(files.LeftAfterStop(), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(CutterTest, RefusesNamesOutsideTheInputFolder) {
  FakeFfmpeg fake(dir.path());
  // A parent path, a subfolder and an absolute path: each holds a '/', which a bare file name may
  // not.
  for (const char* name : {"../seg.ts", "sub/seg.ts", "/etc/passwd"}) {
    Result<TsPtr> ts = Media().CutTs(name, 0, 1.5f, files);
    EXPECT_EQ(ts.error(), std::string("invalid ts file name ") + name);
  }
  EXPECT_EQ(fake.CallCount(), 0);
  // The name is checked before a command is announced, so the log has no line either.
  EXPECT_TRUE(log.empty());
}

TEST_F(CutterTest, NoTool) {
  EXPECT_EQ(Media().CutTs("seg.ts", 0, 1.5f, files).error(), "error exec ffmpeg");
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace recmux
