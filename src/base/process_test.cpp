#include "base/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/stop_signal.h"
#include "support/background.h"
#include "support/testutil.h"

namespace recmux {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A start that fails is reported the way the callers put it into their messages, and
// the child that failed before its exec is reaped (no zombie is left: the last row
// would otherwise find it).
TEST(ProcessTest, StartFailures) {
  TempDir dir;
  WriteFile(dir / "script", "#!/bin/sh\nexit 0\n");  // no execute bit
  WriteFile(dir / "garbage", "not a program\n");
  ASSERT_EQ(::chmod((dir / "garbage").c_str(), 0755), 0);
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::string cwd;
    std::string reason;
  } cases[] = {
      {"missing program", {dir / "nope"}, "", "fork/exec " + dir / "nope" + ": no such file or directory"},
      // A relative program is looked up from the child's working folder.
      {"relative, missing there", {"./ffmpeg"}, dir.path(), "fork/exec ./ffmpeg: no such file or directory"},
      {"no execute bit", {dir / "script"}, "", "fork/exec " + dir / "script" + ": permission denied"},
      {"not a program", {"./garbage"}, dir.path(), "fork/exec ./garbage: exec format error"},
      {"missing working folder", {"/bin/true"}, dir / "nowhere",
       "fork/exec /bin/true: no such file or directory"},
      {"empty argument vector", {}, "", "fork/exec : no such file or directory"},
  };
  for (const Case& c : cases) {
    RunOptions opts;
    opts.cwd = c.cwd;
    ProcessResult r = RunProcess(c.argv, opts);
    EXPECT_FALSE(r.started) << c.what;
    EXPECT_EQ(r.Reason(c.argv.empty() ? "" : c.argv[0]), c.reason) << c.what;
  }
  EXPECT_LE(::waitpid(-1, nullptr, WNOHANG), 0) << "a child was left unreaped";
}

// The child's standard streams by mode: standard input is always /dev/null (cat ends at
// once), standard error goes where the mode says.
TEST(ProcessTest, StandardStreams) {
  const std::vector<std::string> argv = {"/bin/sh", "-c", "cat; echo out; echo err >&2; echo out2"};
  struct Case {
    StderrMode mode;
    std::string output, errOutput;
  } cases[] = {
      {StderrMode::Discard, "out\nout2\n", ""},
      {StderrMode::MergeWithStdout, "out\nerr\nout2\n", ""},
      {StderrMode::Capture, "out\nout2\n", "err\n"},
      {StderrMode::Stream, "out\nout2\n", ""},  // handed to onStderr instead
  };
  for (const Case& c : cases) {
    RunOptions opts;
    opts.stderrMode = c.mode;
    std::string streamed;
    opts.onStderr = [&](std::string_view bytes) { streamed += bytes; };
    ProcessResult r = RunProcess(argv, opts);
    EXPECT_TRUE(r.ok()) << r.Reason("sh");
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.errOutput, c.errOutput);
    EXPECT_EQ(streamed, c.mode == StderrMode::Stream ? "err\n" : "");
  }
}

// Working folder, environment and descriptors: the child runs in opts.cwd with opts.env
// on top of the parent's environment; close-on-exec descriptors stay with the parent,
// others are inherited. It also works when the parent's standard streams are closed
// (then the pipes get the numbers 0 to 2 and must not be overwritten).
TEST(ProcessTest, WorkingFolderEnvironmentAndDescriptors) {
  TempDir dir;
  ::setenv("RECMUX_TEST_KEPT", "kept", 1);
  ::setenv("RECMUX_TEST_SET", "old", 1);
  const int cloexec = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int inherited = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(cloexec, 0);
  ASSERT_GE(inherited, 0);
  const std::string script = "pwd; echo \"$RECMUX_TEST_KEPT $RECMUX_TEST_SET\"; "
                             "for fd in " + std::to_string(cloexec) + " " +
                             std::to_string(inherited) +
                             "; do if [ -e /proc/$$/fd/$fd ]; then echo open; else echo closed; fi; done";
  RunOptions opts;
  opts.cwd = dir.path();
  opts.env = {"RECMUX_TEST_SET=new"};
  ProcessResult r = RunProcess({"/bin/sh", "-c", script}, opts);
  EXPECT_TRUE(r.ok()) << r.Reason("sh");
  char* real = ::realpath(dir.path().c_str(), nullptr);
  EXPECT_EQ(r.output, std::string(real) + "\nkept new\nclosed\nopen\n");
  std::free(real);
  ::close(cloexec);
  ::close(inherited);
  ::unsetenv("RECMUX_TEST_KEPT");
  ::unsetenv("RECMUX_TEST_SET");

  // With 0, 1 and 2 closed (in a forked copy, which reports by its exit status).
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(0);
    ::close(1);
    ::close(2);
    RunOptions capture;
    capture.stderrMode = StderrMode::Capture;
    ProcessResult c = RunProcess({"/bin/sh", "-c", "cat; echo out; echo err >&2"}, capture);
    ::_exit(c.ok() && c.output == "out\n" && c.errOutput == "err\n" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// The signal state the child starts with: an empty mask, the default action for what the
// parent catches, and what the parent ignores still ignored (as nohup asks). Read from
// the child's /proc status, as hexadecimal masks where bit N-1 stands for signal N.
TEST(ProcessTest, ChildSignalState) {
  struct sigaction caught {}, ignored {}, oldUsr1, oldUsr2;
  caught.sa_handler = [](int) {};
  ignored.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR1, &caught, &oldUsr1);
  ::sigaction(SIGUSR2, &ignored, &oldUsr2);
  sigset_t blocked, oldMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &blocked, &oldMask);

  ProcessResult r = RunProcess({"/bin/grep", "-E", "^Sig(Blk|Ign|Cgt):", "/proc/self/status"});

  ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  ::sigaction(SIGUSR1, &oldUsr1, nullptr);
  ::sigaction(SIGUSR2, &oldUsr2, nullptr);
  ASSERT_TRUE(r.ok()) << r.Reason("grep");
  auto mask = [&](const std::string& key) {
    size_t at = r.output.find(key + ":\t");
    return at == std::string::npos ? ~0ull
                                    : std::strtoull(r.output.c_str() + at + key.size() + 2, nullptr, 16);
  };
  auto bit = [](int sig) { return 1ull << (sig - 1); };
  EXPECT_EQ(mask("SigBlk"), 0u) << r.output;
  EXPECT_EQ(mask("SigCgt") & bit(SIGUSR1), 0u) << r.output;
  EXPECT_NE(mask("SigIgn") & bit(SIGUSR2), 0u) << r.output;
  EXPECT_EQ(mask("SigIgn") & bit(SIGUSR1), 0u) << r.output;
}

// The child dies with the process that started it, even when that one is killed with
// SIGKILL and can do nothing about it. A forked copy of this test starts a long sleep
// and is killed; the sleep, reparented to this process, must end by SIGKILL at once.
TEST(ProcessTest, ChildDiesWithItsParent) {
  testing::BecomeSubreaper();
  TempDir dir;
  const std::string pidFile = dir / "pid";
  pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    RunProcess({"/bin/sh", "-c", "echo $$ > " + pidFile + ".tmp; mv " + pidFile + ".tmp " +
                                     pidFile + "; exec sleep 120"});
    ::_exit(0);
  }
  ASSERT_TRUE(testing::WaitUntil([&] { return testing::Exists(pidFile); }, 60));
  const pid_t child = static_cast<pid_t>(std::atol(ReadFile(pidFile).c_str()));
  ASSERT_GT(child, 0);
  ::kill(parent, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(parent, &status, 0), parent);
  status = testing::WaitForEnd(child, 60);
  ASSERT_NE(status, -1) << "the child outlived its parent";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// A stop signal that comes while a child runs is passed on to it as SIGTERM, and the
// child is waited for; once a stop is noted no child starts at all.
TEST(ProcessTest, StopSignalReachesTheChildAndStopsNewStarts) {
  TempDir dir;
  InstallStopHandler();
  // The child stops its parent, then waits; only the SIGTERM passed on can end it.
  ProcessResult r = RunProcess({"/bin/sh", "-c", "kill -TERM $PPID; exec sleep 120"});
  EXPECT_EQ(StopSignal(), SIGTERM);
  EXPECT_EQ(r.Reason("sh"), "signal: terminated");

  ProcessResult after = RunProcess({"/bin/sh", "-c", "touch " + dir / "started"});
  EXPECT_FALSE(after.started);
  EXPECT_EQ(after.startErrno, EINTR);
  EXPECT_FALSE(testing::Exists(dir / "started"));
  UninstallStopHandler();
  EXPECT_EQ(StopSignal(), 0);
}

// A child in a group of its own, so that a signal to the caller's group (a terminal's
// Ctrl-C) does not reach it; a SIGINT noted by the caller is passed on to the child as
// SIGINT, and to its whole group: what it started itself stops too (here, being a
// background job of a shell that ignores SIGINT, only with the kill after the grace).
TEST(ProcessTest, OwnProcessGroupGetsTheStopFromTheCaller) {
  TempDir dir;
  InstallStopHandler();
  RunOptions opts;
  opts.ownProcessGroup = true;
  opts.stopGrace = std::chrono::milliseconds(300);
  const std::string script =
      "awk '{print $5}' /proc/$$/stat > " + dir / "pgid" + "\n"
      "sleep 30 & echo $! > " + dir / "grandchild" + "\n"
      "trap 'echo INT >> " + dir / "got" + "; exit 3' INT\n"
      "kill -INT $PPID\n"
      "sleep 30 & wait\n";
  ProcessResult r = RunProcess({"/bin/sh", "-c", script}, opts);
  EXPECT_EQ(StopSignal(), SIGINT);
  UninstallStopHandler();
  EXPECT_TRUE(r.exited && r.exitCode == 3) << r.Reason("sh");
  EXPECT_NE(std::stoi(ReadFile(dir / "pgid")), ::getpgrp());
  EXPECT_EQ(ReadFile(dir / "got"), "INT\n");
  // The grandchild ends (it let go of the pipe while dying): gone, or a zombie left to
  // whoever reaps orphans.
  const std::string statPath = "/proc/" + std::to_string(std::stoi(ReadFile(dir / "grandchild"))) + "/stat";
  std::string stat;
  EXPECT_TRUE(testing::WaitUntil(
      [&] {
        stat = ReadFile(statPath);
        return stat.empty() || stat.find(") Z ") != std::string::npos;
      },
      10))
      << stat;
}

// A child that does not end when the stop is passed on is killed once the grace is over.
TEST(ProcessTest, ChildThatIgnoresTheStopIsKilledAfterTheGrace) {
  InstallStopHandler();
  RunOptions opts;
  opts.ownProcessGroup = true;
  opts.stopGrace = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  ProcessResult r =
      RunProcess({"/bin/sh", "-c", "trap '' TERM INT; kill -TERM $PPID; sleep 30; exit 0"}, opts);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  UninstallStopHandler();
  EXPECT_EQ(r.Reason("sh"), "signal: killed");
  EXPECT_LT(seconds, 20);  // not the 30 s of its sleep
}

// The caller's tick comes while the child runs, whether it still holds its output open or
// has closed it, and no more often than asked.
TEST(ProcessTest, TicksWhileTheChildRuns) {
  for (const char* script : {"sleep 0.4", "exec >/dev/null 2>&1; sleep 0.4"}) {
    RunOptions opts;
    int ticks = 0;
    opts.onTick = [&] { ++ticks; };
    opts.tickEvery = std::chrono::milliseconds(50);
    const auto start = std::chrono::steady_clock::now();
    ProcessResult r = RunProcess({"/bin/sh", "-c", script}, opts);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(r.ok()) << script;
    EXPECT_GE(ticks, 3) << script;  // 400 ms at one per 50 ms, with room for a slow machine
    EXPECT_LE(ticks, ms.count() / 50 + 1) << script;  // no more often than asked
  }
}

}  // namespace
}  // namespace recmux
