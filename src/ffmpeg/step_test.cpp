#include "ffmpeg/step.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "base/stop_signal.h"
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
  WriteFile(path, "x");
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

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
    testing::TempDir other;
    testing::ScopedWorkingDir cwd(other.path());
    c.make(other.path());
    EXPECT_EQ(FfmpegPresent(), c.present) << c.what;
  }
}

TEST_F(FfmpegTest, LookupIgnoresTheSearchPath) {
  // An ffmpeg on PATH does not count; only the working folder's.
  ASSERT_FALSE(testing::FindProgram("ffmpeg").empty());
  EXPECT_FALSE(FfmpegPresent());
}

// A step whose argument vector is `args`, shown as "shown".
Step StepOf(const std::vector<std::string>& args, StderrMode mode = StderrMode::Discard) {
  Step step;
  step.args = args;
  step.shown = "shown";
  step.stderrMode = mode;
  return step;
}

TEST_F(FfmpegTest, RunPassesArgumentsAsTheyAreAndRoutesStandardError) {
  FakeFfmpeg fake(dir.path());
  fake.PrintStdout(FakeFfmpeg::kEveryCall, "out\n");
  fake.PrintStderr(FakeFfmpeg::kEveryCall, "err\n");
  std::vector<std::string> args = {"-i", "a b'$(x)*.ts", "", "-y"};

  StepResult discarded = RunStep(StepOf(args), files);
  EXPECT_EQ(discarded.end, StepEnd::Done);
  EXPECT_EQ(discarded.run.output, "out\n");  // standard error is not shown

  StepResult merged = RunStep(StepOf(args, StderrMode::MergeWithStdout), files);
  EXPECT_EQ(merged.run.output, "out\nerr\n");  // one pipe, in the order written

  // No shell reads the items: blanks, quotes and patterns arrive unchanged.
  EXPECT_EQ(fake.Calls(), (std::vector<std::vector<std::string>>{args, args}));
  // Each run is logged before it starts, by the line it was given.
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"shown", "shown"}));
  // The line names where the step was made (StepOf above), not the runner.
  EXPECT_NE(log.find(" step_test.cpp:"), std::string::npos) << log;
  EXPECT_EQ(log.find(" step.cpp:"), std::string::npos) << log;
}

TEST_F(FfmpegTest, Reasons) {
  FakeFfmpeg fake(dir.path());
  fake.FailCall(1, 3);
  fake.KillCall(2, "KILL");
  fake.KillCall(3, "TERM");
  struct Case {
    StepEnd end;
    std::string reason;
  } want[] = {{StepEnd::Failed, "exit status 3"},
              {StepEnd::Failed, "signal: killed"},
              {StepEnd::Failed, "signal: terminated"},
              {StepEnd::Done, ""}};
  for (const Case& w : want) {
    StepResult r = RunStep(StepOf({}), files);
    EXPECT_EQ(r.end, w.end) << w.reason;
    EXPECT_EQ(r.reason, w.reason);
  }

  // Executable but not a program: the start fails with the system's text.
  WriteFile(dir / "ffmpeg", "not a program\n");
  StepResult r = RunStep(StepOf({}), files);
  EXPECT_EQ(r.end, StepEnd::Failed);
  EXPECT_EQ(r.reason, "fork/exec ./ffmpeg: exec format error");
}

// The files a step writes are recorded before it runs: after a stop the ledger removes
// the one the run created and keeps the older file that the run never touched.
TEST_F(FfmpegTest, StopEndsTheStepAndItsFilesStayRecorded) {
  FakeFfmpeg fake(dir.path());
  WriteFile(dir / "out/older.mp4", "older\n");
  Step step = StepOf({"-y", "out/new.ts"});
  step.writes = {"out/new.ts", "out/older.mp4"};

  InstallStopHandler();
  std::raise(SIGTERM);  // noted: the tool is not started any more
  StepResult r = RunStep(step, files);
  UninstallStopHandler();
  EXPECT_EQ(r.end, StepEnd::Stopped);
  EXPECT_FALSE(r.run.started);
  EXPECT_EQ(fake.CallCount(), 0);

  WriteFile(dir / "out/new.ts", "as if written\n");
  EXPECT_EQ(files.LeftAfterStop(), std::vector<std::string>{"out/new.ts"});
  EXPECT_EQ(testing::ReadFile(dir / "out/older.mp4"), "older\n");
}

}  // namespace
}  // namespace recmux
