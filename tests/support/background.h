#pragma once
// Test support: a program started without waiting for it, to be signalled while it runs.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace recmux::testing {

class Background {
 public:
  // `errFd` that starts the program with standard error closed.
  static constexpr int kStderrClosed = -2;

  // Starts argv[0] with `argv` in folder `cwd`, in a process group of its own (so that
  // a signal can go to the whole group, as a terminal's Ctrl-C does), with standard input
  // from /dev/null and standard output and error appended to the file `outPath`, or with
  // standard error on descriptor `errFd` when that is not negative, or closed
  // (kStderrClosed). Aborts on failure.
  Background(const std::vector<std::string>& argv, const std::string& cwd,
             const std::string& outPath, int errFd = -1);
  // Kills the group with SIGKILL if the program still runs, and reaps it.
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  // Sends `sig` to the program alone.
  void Signal(int sig) const;
  // Sends `sig` to its whole process group.
  void SignalGroup(int sig) const;
  // Waits up to `seconds` for the program to end; false when it still runs.
  bool Wait(double seconds);
  // How it ended, once Wait returned true: by a signal (its number) or with an exit status.
  int TermSignal() const;  // 0 when it exited
  int ExitStatus() const;  // -1 when a signal ended it

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// Polls `done` every 10 ms until it is true (then true) or `seconds` have passed (false).
bool WaitUntil(const std::function<bool()>& done, double seconds);

// Makes this process the reaper of its orphaned descendants (PR_SET_CHILD_SUBREAPER), so
// that a grandchild left by a killed child can be waited for here.
void BecomeSubreaper();

// Waits up to `seconds` for process `pid` (a child, or an orphan when this process is the
// subreaper) to end; its wait status, or -1 when it is still running then.
int WaitForEnd(pid_t pid, double seconds);

}  // namespace recmux::testing
