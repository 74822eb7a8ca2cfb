/*
 * Forks a child onto a new pseudo-terminal, collects what it writes until the terminal closes,
 * then reaps it and decodes its status. Reading comes before waiting because a child blocked on a
 * full terminal would never exit.
 */
#include "support/terminal_run.h"

#include <errno.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace recmux::testing {

TerminalRun RunOnTerminal(const std::vector<std::string>& argv, const std::string& cwd,
                          const std::vector<std::string>& env, unsigned short columns) {
  TerminalRun out;
  // Everything the child needs is made before the fork: after it, only calls safe there.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> kv;
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    bool replaced = false;
    // The compared prefix includes the "=", so adding "TERM=x" replaces "TERM=y" but leaves
    // "TERMINFO=z" alone.
    for (const std::string& add : env)
      if (eq && add.compare(0, add.find('=') + 1, *e, eq - *e + 1) == 0) replaced = true;
    if (!replaced) kv.push_back(*e);
  }
  for (const std::string& add : env) kv.push_back(add);
  // Pointers are taken only once kv is complete, since its growth could move the strings.
  for (std::string& e : kv) envp.push_back(e.data());
  envp.push_back(nullptr);

  int master = -1;
  struct winsize size {};
  size.ws_row = columns ? 24 : 0;
  size.ws_col = columns;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, columns ? &size : nullptr);
  if (pid < 0) {
    out.error = std::string("forkpty: ") + std::strerror(errno);
    return out;
  }
  if (pid == 0) {
    // A failed chdir or execve reaches the caller as exit code 126 or 127, with out.error still
    // empty.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  // The terminal reads EIO once the child and all it started have closed it.
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      out.screen.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(master);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  out.exited = WIFEXITED(status);
  out.exitCode = out.exited ? WEXITSTATUS(status) : -1;
  // Only the "\r" goes and the search restarts, so "a\r\r\n" also ends as "a\n".
  for (size_t at; (at = out.screen.find("\r\n")) != std::string::npos;) out.screen.erase(at, 1);
  return out;
}

}  // namespace recmux::testing
