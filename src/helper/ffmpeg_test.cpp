/*
 * Exercises the lookup and the running of ./ffmpeg with real files in a temporary working folder.
 * The lookup is driven by a table of folder contents. For the runs, a scripted fake takes the
 * program's place, answers by call number and records its arguments, and the way each run ended is
 * compared as the text that error messages carry.
 */
#include "helper/ffmpeg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fake_ffmpeg.h"
#include "support/testutil.h"
#include "support/work_folder_test.h"

namespace recmux {
namespace {

using testing::FakeFfmpeg;
using testing::Symlink;
using testing::WriteFile;

class FfmpegTest : public testing::WorkFolderTest {};

// Makes `path` a small file with permission bits `mode`.
void MakeFile(const std::string& path, mode_t mode) {
  // The mode is set by chmod after the write, because the umask would take bits away from a mode
  // given at creation.
  WriteFile(path, "x");
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// One execute bit of any class is enough: 0100 and 0001 count, 0644 does not. A folder with mode
// 0755 has execute bits too, where they mean search permission, so the file type has to be ruled
// out separately. Links are judged by their target.
TEST_F(FfmpegTest, LookupNeedsAnExecutableNonFolder) {
  struct Case {
    const char* what;
    void (*make)(const std::string& dir);
    bool present;
  } cases[] = {
      {"missing", [](const std::string&) {}, false},
      {"no execute bit", [](const std::string& d) { MakeFile(d + "/ffmpeg", 0644); }, false},
      {"owner execute bit only", [](const std::string& d) { MakeFile(d + "/ffmpeg", 0100); }, true},
      {"others execute bit only", [](const std::string& d) { MakeFile(d + "/ffmpeg", 0001); }, true},
      {"a searchable folder", [](const std::string& d) { ::mkdir((d + "/ffmpeg").c_str(), 0755); },
       false},
      {"link to an executable",
       [](const std::string& d) {
         MakeFile(d + "/real", 0755);
         Symlink(d + "/real", d + "/ffmpeg");
       },
       true},
      {"link to a folder",
       [](const std::string& d) {
         ::mkdir((d + "/sub").c_str(), 0755);
         Symlink(d + "/sub", d + "/ffmpeg");
       },
       false},
      {"dangling link", [](const std::string& d) { Symlink(d + "/nowhere", d + "/ffmpeg"); }, false},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case keeps one case's ffmpeg from satisfying the next. The objects
    // are destroyed in reverse order, so `cwd` goes before the folder it refers to.
    testing::TempDir other;
    testing::ScopedWorkingDir cwd(other.path());
    c.make(other.path());
    EXPECT_EQ(FfmpegPresent(), c.present) << c.what;
  }
}

// The assertion makes sure that an ffmpeg can be found on PATH; without one the expectation would
// prove nothing.
TEST_F(FfmpegTest, LookupIgnoresTheSearchPath) {
  // An ffmpeg on PATH does not count; only the working folder's.
  ASSERT_FALSE(testing::FindProgram("ffmpeg").empty());
  EXPECT_FALSE(FfmpegPresent());
}

TEST_F(FfmpegTest, RunPassesArgumentsAsTheyAreAndRoutesStandardError) {
  FakeFfmpeg fake(dir.path());
  fake.PrintStdout(FakeFfmpeg::kEveryCall, "out\n");
  fake.PrintStderr(FakeFfmpeg::kEveryCall, "err\n");
  // The empty item would vanish if the arguments were joined into a command line and split again.
  std::vector<std::string> args = {"-i", "a b'$(x)*.ts", "", "-y"};

  ProcessResult discarded = RunFfmpeg(args);
  EXPECT_TRUE(discarded.ok());
  EXPECT_EQ(discarded.output, "out\n");  // standard error is not shown

  ProcessResult merged = RunFfmpeg(args, StderrMode::MergeWithStdout);
  EXPECT_EQ(merged.output, "out\nerr\n");  // one pipe, in the order written

  // No shell reads the items: blanks, quotes and patterns arrive unchanged.
  EXPECT_EQ(fake.Calls(), (std::vector<std::vector<std::string>>{args, args}));
}

// Each run uses up one call number, so the order of the expectations matters: calls 1 to 3 are
// scripted, and the fourth succeeds and gives an empty reason.
TEST_F(FfmpegTest, Reasons) {
  FakeFfmpeg fake(dir.path());
  fake.FailCall(1, 3);
  fake.KillCall(2, "KILL");
  fake.KillCall(3, "TERM");
  EXPECT_EQ(FfmpegReason(RunFfmpeg({})), "exit status 3");
  EXPECT_EQ(FfmpegReason(RunFfmpeg({})), "signal: killed");
  EXPECT_EQ(FfmpegReason(RunFfmpeg({})), "signal: terminated");
  EXPECT_EQ(FfmpegReason(RunFfmpeg({})), "");

  // Executable but not a program: the start fails with the system's text.
  WriteFile(dir / "ffmpeg", "not a program\n");
  // The "fork/exec" prefix tells a program that never started from one that ran and ended with a
  // status or a signal.
  EXPECT_EQ(FfmpegReason(RunFfmpeg({})), "fork/exec ./ffmpeg: exec format error");
}

}  // namespace
}  // namespace recmux
