#pragma once
// Runs a child program from an argument vector (no shell), captures its output and
// decodes how it ended. The child never outlives the process that started it, and a
// stop signal noted by base/stop_signal.h is passed on to it.
//
// Why the child is started with clone(CLONE_VM | CLONE_VFORK) on a stack of its own and
// not with posix_spawn: the parent-death signal (prctl PR_SET_PDEATHSIG) can only be set
// by the child itself, between its start and its exec, and posix_spawn runs no code of
// ours there. Without it a SIGKILLed run would leave its ffmpeg writing on as an orphan
// with nobody to remove what it writes. Setting it after the exec is not possible either
// (ffmpeg would have to do it). The clone shares the parent's memory and blocks the
// parent until the exec, as vfork does, so it costs what posix_spawn costs (the spawn
// benchmark in bench/ keeps it flat with a large heap held).

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace recmux {

// Where the child's standard error goes.
enum class StderrMode {
  Discard,          // /dev/null
  MergeWithStdout,  // the same pipe as standard output, in the order written
  Capture,          // a pipe of its own, handed back in ProcessResult::errOutput
  Inherit,          // the parent's standard error
  Stream,           // a pipe of its own, handed to RunOptions::onStderr as it comes
};

struct RunOptions {
  StderrMode stderrMode = StderrMode::Discard;
  std::string cwd;                // empty: the parent's working folder
  std::vector<std::string> env;   // "K=V" items added to (or replacing) the parent's
  // With StderrMode::Stream: takes each piece of standard error as it is read, so that a
  // long run's report is read while it runs and never held whole.
  std::function<void(std::string_view)> onStderr;
  // Start the child in a process group of its own, so that the signals a terminal sends
  // to the caller's group (Ctrl-C) reach the caller alone; the caller passes its stop on.
  bool ownProcessGroup = false;
  // How long a child may go on after a stop was passed on to it before it is killed.
  std::chrono::milliseconds stopGrace{10000};
  // Called about every tickEvery while the child runs (never when empty), between reads of
  // its output: work the caller does beside the child, which must not take long.
  std::function<void()> onTick;
  std::chrono::milliseconds tickEvery{100};
};

struct ProcessResult {
  bool started = false;  // the child could be started at all
  int startErrno = 0;    // why not, when !started
  bool exited = false;   // ended by exit (else by a signal)
  int exitCode = 0;
  int signal = 0;
  bool coreDumped = false;
  std::string output;     // standard output (with standard error when merged)
  std::string errOutput;  // standard error with StderrMode::Capture

  // Started and exited with status 0.
  bool ok() const { return started && exited && exitCode == 0; }
  // Why the run failed: "exit status N", "signal: killed (core dumped)", or
  // "fork/exec PROGRAM: no such file or directory". Empty for a successful run.
  std::string Reason(const std::string& program) const;
};

// Runs argv[0] (a path; the search path is not used) with argv and waits for it. The
// child gets standard input from /dev/null, the caller's close-on-exec descriptors
// closed, an empty signal mask, default actions for the signals the caller catches
// (ignored ones stay ignored), and SIGKILL when the calling thread ends. Nothing is
// started once a stop signal has been noted (then !started with startErrno EINTR). Each
// stop signal noted while the child runs is passed on to it: SIGINT as SIGINT (what a
// terminal would have sent it), any other as SIGTERM; a child still running
// opts.stopGrace after the first is killed (SIGKILL). The child is waited for.
ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& opts = {});

// The short lower-case name of signal `sig`: "killed", "segmentation fault", ...
std::string SignalName(int sig);

}  // namespace recmux
