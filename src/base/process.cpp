#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/errno_text.h"
#include "base/stop_signal.h"
#include "base/unique_fd.h"

extern char** environ;

namespace recmux {

namespace {

// The environment for the child: the parent's, with `extra` items set on top.
std::vector<std::string> ChildEnv(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string item = *e;
    std::string key = item.substr(0, item.find('='));
    bool replaced = false;
    for (const auto& x : extra) replaced |= x.substr(0, x.find('=')) == key;
    if (!replaced) env.push_back(item);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> CStrings(std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Moves `fd` above the standard descriptors, so that setting up the child's 0, 1 and 2
// never overwrites it (the process may have been started with some of them closed).
bool AboveStdio(UniqueFd& fd) {
  if (fd.get() > STDERR_FILENO) return true;
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return false;
  fd.reset(moved);
  return true;
}

// What the child does between the clone and the exec, prepared by the parent: the
// child shares the parent's memory and may make async-signal-safe calls only, so it
// allocates nothing and reads only this.
struct ChildPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  const char* cwd;  // nullptr: the parent's working folder
  int stdinFd;      // /dev/null
  int stdoutFd;     // the output pipe's write end
  int stderrFd;     // -1: the parent's standard error
  bool ownGroup;    // start a process group of its own
  pid_t parent;     // the parent's pid, to notice that it is gone already
  volatile int failedErrno;  // set by the child when a step before the exec fails
};

// Stack for the child until its exec; the parent waits meanwhile (CLONE_VFORK).
constexpr size_t kChildStack = 64 * 1024;

[[noreturn]] __attribute__((no_sanitize("address"))) void ChildFail(ChildPlan* plan, int err) {
  plan->failedErrno = err;
  ::_exit(127);
}

// The child, on its own stack. Not instrumented by AddressSanitizer: it runs on memory
// the sanitizer does not know as a stack and never returns to clean up after itself.
__attribute__((no_sanitize("address"))) int ChildMain(void* arg) {
  ChildPlan* plan = static_cast<ChildPlan*>(arg);
  // Every signal is blocked (the parent blocked them before the clone), so no handler
  // of the parent can run here on the memory shared with it. Caught signals go back to
  // their default action; ignored ones stay ignored, as the exec would keep them.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction sa;
    if (::sigaction(sig, nullptr, &sa) != 0) continue;
    if (sa.sa_handler == SIG_DFL || sa.sa_handler == SIG_IGN) continue;
    sa.sa_handler = SIG_DFL;
    sa.sa_flags = 0;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  // Killed with the parent, so that no child outlives the run. SIGKILL rather than
  // SIGTERM: a child told to finish cleanly would go on writing with nobody left to
  // remove what it wrote.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ChildFail(plan, errno);
  if (::getppid() != plan->parent) ::_exit(127);  // the parent died before the prctl
  if (::dup2(plan->stdinFd, STDIN_FILENO) < 0) ChildFail(plan, errno);
  if (::dup2(plan->stdoutFd, STDOUT_FILENO) < 0) ChildFail(plan, errno);
  if (plan->stderrFd >= 0 && ::dup2(plan->stderrFd, STDERR_FILENO) < 0) ChildFail(plan, errno);
  if (plan->cwd && ::chdir(plan->cwd) != 0) ChildFail(plan, errno);
  if (plan->ownGroup && ::setpgid(0, 0) != 0) ChildFail(plan, errno);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan->path, plan->argv, plan->envp);
  ChildFail(plan, errno);
}

// Sets the calling thread's signal mask to `mask` while alive, then puts the old one back.
class ScopedSignalMask {
 public:
  explicit ScopedSignalMask(const sigset_t& mask) { ::pthread_sigmask(SIG_SETMASK, &mask, &old_); }
  ~ScopedSignalMask() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  ScopedSignalMask(const ScopedSignalMask&) = delete;
  ScopedSignalMask& operator=(const ScopedSignalMask&) = delete;
  const sigset_t& old() const { return old_; }

 private:
  sigset_t old_;
};

// Decodes a wait status into `res`.
void Decode(int status, ProcessResult* res) {
  if (WIFEXITED(status)) {
    res->exited = true;
    res->exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    res->signal = WTERMSIG(status);
    res->coreDumped = WCOREDUMP(status);
  }
}

// A pipe of the child's and where what is read from it goes.
using Pipe = std::pair<int, std::function<void(std::string_view)>>;

// The signal that passes a noted stop on to a child: SIGINT for a Ctrl-C, as the
// terminal would have sent it had the child been in its group; SIGTERM for the others.
int ForwardedSignal() { return StopSignal() == SIGINT ? SIGINT : SIGTERM; }

// Reads every pipe of `pipes` to its end and reaps `pid`. The stop signals are blocked
// by the caller and let in only while waiting (`waitMask`); each new one is passed on
// to the child until it has been reaped, and a child still running `opts.stopGrace` after the
// first is killed.
void WaitFor(pid_t pid, bool ownGroup, std::vector<Pipe> pipes, const sigset_t& waitMask,
             const RunOptions& opts, ProcessResult* res) {
  // A child in a group of its own gets the signals with the whole group, so that what it
  // started itself stops with it and lets go of the pipes.
  const pid_t target = ownGroup ? -pid : pid;
  using Clock = std::chrono::steady_clock;
  // A descriptor that becomes readable when the child ends, so that a stop signal is
  // seen even while the child's output is closed and it has not ended yet.
#ifdef SYS_pidfd_open
  UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  UniqueFd pidFd;
#endif
  int forwarded = StopSignalCount();
  bool reaped = false, killed = false;
  std::optional<Clock::time_point> killAt;  // set by the first stop passed on
  const bool ticking = static_cast<bool>(opts.onTick);
  const auto tickEvery = std::max(opts.tickEvery, std::chrono::milliseconds(1));
  Clock::time_point tickAt = Clock::now() + tickEvery;
  // Reaps the child if it has ended (or waits, without WNOHANG); false while it runs.
  auto reap = [&](int flags) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, flags);
    if (got == pid) {
      Decode(status, res);
    } else if (got < 0 && errno != EINTR) {
      res->exited = true;
      res->exitCode = -1;
    } else {
      return false;
    }
    reaped = true;
    return true;
  };
  // How long the next wait may last: until the kill or the next tick is due, or without end.
  auto timeout = [&](timespec* ts) -> const timespec* {
    std::optional<Clock::time_point> due;
    if (killAt && !killed) due = *killAt;
    if (ticking && !reaped) due = due ? std::min(*due, tickAt) : tickAt;
    if (!due) return nullptr;
    const auto left = std::max(Clock::duration::zero(), *due - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    ts->tv_sec = static_cast<time_t>(ns / 1000000000);
    ts->tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
  };
  char buf[65536];
  while (!pipes.empty() || !reaped) {
    // Once the child is reaped only its group, if it has one, may still hold the pipes.
    const bool signalable = !reaped || ownGroup;
    if (signalable && StopSignalCount() != forwarded) {
      forwarded = StopSignalCount();
      ::kill(target, ForwardedSignal());
      if (!killAt) killAt = Clock::now() + opts.stopGrace;
    }
    if (signalable && !killed && killAt && Clock::now() >= *killAt) {
      ::kill(target, SIGKILL);  // it did not stop when asked: no run outlives a stop for long
      killed = true;
    }
    if (ticking && !reaped && Clock::now() >= tickAt) {
      opts.onTick();
      tickAt = Clock::now() + tickEvery;
    }
    timespec ts;
    if (pipes.empty() && !pidFd.valid()) {
      // Without a pidfd (old kernels) the wait itself lets the stop signals in; one that
      // comes between the check above and the wait is passed on when the child ends.
      ScopedSignalMask open(waitMask);
      if (const timespec* t = timeout(&ts)) {
        ::ppoll(nullptr, 0, t, &waitMask);
        reap(WNOHANG);
      } else {
        reap(0);
      }
      continue;
    }
    std::vector<pollfd> pfds;
    for (auto& p : pipes) pfds.push_back({p.first, POLLIN, 0});
    const bool watchPid = pidFd.valid() && !reaped;
    if (watchPid) pfds.push_back({pidFd.get(), POLLIN, 0});
    int n = ::ppoll(pfds.data(), pfds.size(), timeout(&ts), &waitMask);
    if (n < 0) {
      if (errno == EINTR) continue;
      pipes.clear();  // stop reading; the wait goes on without a pidfd
      pidFd.reset();
      continue;
    }
    if (watchPid && pfds.back().revents && !reap(WNOHANG))
      pidFd.reset();  // readable yet not ended: wait the plain way
    for (size_t i = pipes.size(); i-- > 0;) {
      if (!pfds[i].revents) continue;
      ssize_t got = ::read(pipes[i].first, buf, sizeof buf);
      if (got > 0) {
        pipes[i].second(std::string_view(buf, static_cast<size_t>(got)));
      } else if (got == 0 || errno != EINTR) {
        pipes.erase(pipes.begin() + static_cast<long>(i));
      }
    }
  }
}

}  // namespace

std::string SignalName(int sig) {
  std::string name = strsignal(sig);
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string ProcessResult::Reason(const std::string& program) const {
  if (!started) return "fork/exec " + program + ": " + ErrnoText(startErrno);
  if (!exited) return "signal: " + SignalName(signal) + (coreDumped ? " (core dumped)" : "");
  if (exitCode != 0) return "exit status " + std::to_string(exitCode);
  return "";
}

namespace {

// The descriptors a child gets: its standard input (/dev/null) and the pipes that
// capture its output. Each lies above 0-2, so that the child's dup2 onto 0-2 never
// closes another of them.
struct ChildStreams {
  UniqueFd null;                 // /dev/null, standard input (and error when discarded)
  UniqueFd outRead, outWrite;    // standard output (and error when merged)
  UniqueFd errRead, errWrite;    // standard error when captured on its own
};

// Opens the streams for `mode`; an errno on failure.
int OpenStreams(StderrMode mode, ChildStreams* s) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  s->outRead.reset(fds[0]);
  s->outWrite.reset(fds[1]);
  if (mode == StderrMode::Capture || mode == StderrMode::Stream) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    s->errRead.reset(fds[0]);
    s->errWrite.reset(fds[1]);
  }
  s->null.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!s->null.valid() || !AboveStdio(s->null) || !AboveStdio(s->outWrite) ||
      (s->errWrite.valid() && !AboveStdio(s->errWrite)))
    return errno;
  return 0;
}

// The descriptor the child's standard error goes to for `mode`; -1 for the parent's own.
int StderrFd(StderrMode mode, const ChildStreams& s) {
  switch (mode) {
    case StderrMode::Discard: return s.null.get();
    case StderrMode::MergeWithStdout: return s.outWrite.get();
    case StderrMode::Capture:
    case StderrMode::Stream: return s.errWrite.get();
    case StderrMode::Inherit: return -1;
  }
  return -1;
}

// Starts the child of `plan` unless a stop signal has been noted: its pid, or -1 with
// the errno in *err (EINTR after a stop). The caller blocks every signal around it, so
// that a stop signal that comes after the last look at the stop note waits and is
// passed on to the child in the wait, and the child starts with no handler able to run.
pid_t StartChild(ChildPlan* plan, int* err) {
  void* stack = ::mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    *err = errno;
    return -1;
  }
  pid_t pid = -1;
  *err = EINTR;
  if (StopSignal() == 0) {
    pid = ::clone(ChildMain, static_cast<char*>(stack) + kChildStack,
                  CLONE_VM | CLONE_VFORK | SIGCHLD, plan);
    *err = errno;
  }
  ::munmap(stack, kChildStack);
  return pid;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& opts) {
  ProcessResult res;
  ChildStreams streams;
  if ((res.startErrno = OpenStreams(opts.stderrMode, &streams)) != 0) return res;

  std::vector<std::string> args = argv;
  std::vector<char*> c_args = CStrings(args);
  std::vector<std::string> env = ChildEnv(opts.env);
  std::vector<char*> c_env = CStrings(env);

  ChildPlan plan{};
  plan.path = args.empty() ? "" : args[0].c_str();
  plan.argv = c_args.data();
  plan.envp = c_env.data();
  plan.cwd = opts.cwd.empty() ? nullptr : opts.cwd.c_str();
  plan.stdinFd = streams.null.get();
  plan.stdoutFd = streams.outWrite.get();
  plan.stderrFd = StderrFd(opts.stderrMode, streams);
  plan.ownGroup = opts.ownProcessGroup;
  plan.parent = ::getpid();
  plan.failedErrno = 0;

  sigset_t all;
  sigfillset(&all);
  ScopedSignalMask blocked(all);  // the caller's mask comes back after the wait
  int startErr = 0;
  const pid_t pid = StartChild(&plan, &startErr);
  // Until the end of the wait only the stop signals stay blocked, let in by the wait.
  const sigset_t& callerMask = blocked.old();
  sigset_t stopBlocked;
  sigorset(&stopBlocked, &callerMask, &StopSignalSet());
  ::pthread_sigmask(SIG_SETMASK, &stopBlocked, nullptr);
  if (pid < 0) {
    res.startErrno = startErr;
    return res;
  }
  if (plan.failedErrno != 0) {  // the child ended before its exec; reap it
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    res.startErrno = plan.failedErrno;
    return res;
  }
  res.started = true;
  streams.outWrite.reset();  // the child holds the write ends now
  streams.errWrite.reset();
  streams.null.reset();

  std::vector<Pipe> pipes = {{streams.outRead.get(), [&](std::string_view s) { res.output += s; }}};
  if (opts.stderrMode == StderrMode::Capture)
    pipes.push_back({streams.errRead.get(), [&](std::string_view s) { res.errOutput += s; }});
  else if (opts.stderrMode == StderrMode::Stream)
    pipes.push_back({streams.errRead.get(), opts.onStderr ? opts.onStderr : [](std::string_view) {}});
  WaitFor(pid, opts.ownProcessGroup, std::move(pipes), callerMask, opts, &res);
  return res;
}

}  // namespace recmux
