#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>

#include "base/errno_text.h"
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

// Reads every pipe in `fds` to its end, into the matching string.
void Drain(std::vector<std::pair<int, std::string*>> fds) {
  char buf[65536];
  while (!fds.empty()) {
    std::vector<pollfd> pfds;
    for (auto& f : fds) pfds.push_back({f.first, POLLIN, 0});
    int n = ::poll(pfds.data(), pfds.size(), -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (size_t i = pfds.size(); i-- > 0;) {
      if (!pfds[i].revents) continue;
      ssize_t got = ::read(fds[i].first, buf, sizeof buf);
      if (got > 0) {
        fds[i].second->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds.erase(fds.begin() + static_cast<long>(i));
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

ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& opts) {
  ProcessResult res;
  int out_pipe[2], err_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    res.startErrno = errno;
    return res;
  }
  UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  UniqueFd err_read, err_write;
  if (opts.stderrMode == StderrMode::Capture) {
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
      res.startErrno = errno;
      return res;
    }
    err_read.reset(err_pipe[0]);
    err_write.reset(err_pipe[1]);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  switch (opts.stderrMode) {
    case StderrMode::Discard:
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      break;
    case StderrMode::MergeWithStdout:
      posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDERR_FILENO);
      break;
    case StderrMode::Capture:
      posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
      break;
    case StderrMode::Inherit:
      break;
  }
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, opts.cwd.c_str());

  std::vector<std::string> args = argv;
  std::vector<char*> c_args = CStrings(args);
  std::vector<std::string> env = ChildEnv(opts.env);
  std::vector<char*> c_env = CStrings(env);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, args.empty() ? "" : args[0].c_str(), &actions, nullptr,
                         c_args.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    res.startErrno = rc;
    return res;
  }
  res.started = true;
  out_write.reset();  // the child holds the write ends now
  err_write.reset();

  std::vector<std::pair<int, std::string*>> fds = {{out_read.get(), &res.output}};
  if (err_read.valid()) fds.push_back({err_read.get(), &res.errOutput});
  Drain(fds);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      res.exited = true;
      res.exitCode = -1;
      return res;
    }
  }
  if (WIFEXITED(status)) {
    res.exited = true;
    res.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    res.signal = WTERMSIG(status);
    res.coreDumped = WCOREDUMP(status);
  }
  return res;
}

}  // namespace recmux
