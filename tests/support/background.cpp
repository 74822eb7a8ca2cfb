/*
 * Starts a program with posix_spawn as the leader of a new process group, signals it alone or with
 * that group, and learns of its end by polling waitpid. The constructor fills pid_; a successful
 * Wait stores the wait status and sets reaped_, which tells the destructor whether a kill and a
 * reap are still due. TermSignal and ExitStatus only decode the stored status, so call them after
 * Wait has returned true.
 */
#include "support/background.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace recmux::testing {

Background::Background(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::string& outPath, int errFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // File actions run in the order they are added: standard output must be open before standard
  // error is duplicated from it below.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (errFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  else if (errFd == kStderrClosed)
    posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
  else
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // Added after the open, so a relative `outPath` is resolved in the caller's folder, while a
  // relative argv[0] is resolved in `cwd`.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals survive an exec; clearing both lets the program react to stops
  // whatever this process had set.
  sigset_t none, stops;
  sigemptyset(&none);
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&stops, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &stops);
  // Group 0 means a new group numbered like the child's pid, which is what makes kill(-pid_) reach
  // it.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  int rc = ::posix_spawn(&pid_, cargs[0], &actions, &attr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start %s: error %d\n", cargs[0], rc);
    std::abort();
  }
}

Background::~Background() {
  // A reaped pid may already belong to another process, so it must not be signalled.
  if (reaped_) return;
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, &status_, 0);
}

void Background::Signal(int sig) const { ::kill(pid_, sig); }

void Background::SignalGroup(int sig) const { ::kill(-pid_, sig); }

bool Background::Wait(double seconds) {
  if (!reaped_) {
    int status = WaitForEnd(pid_, seconds);
    if (status == -1) return false;
    status_ = status;
    reaped_ = true;
  }
  return true;
}

int Background::TermSignal() const { return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

int Background::ExitStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

bool WaitUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the clock, so even 0 seconds gives it one try.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void BecomeSubreaper() {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::perror("PR_SET_CHILD_SUBREAPER");
    std::abort();
  }
}

int WaitForEnd(pid_t pid, double seconds) {
  int status = -1;
  bool ended = WaitUntil(
      [&] {
        int s = 0;
        // WNOHANG yields 0 while the process runs, which keeps the polling going; an error ends it
        // at once with `status` still -1.
        pid_t got = ::waitpid(pid, &s, WNOHANG);
        if (got == pid) status = s;
        return got == pid || got < 0;
      },
      seconds);
  return ended ? status : -1;
}

}  // namespace recmux::testing
