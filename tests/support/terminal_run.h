#pragma once
// Test support: running a program with a pseudo-terminal as its standard input, output and
// error, as an operator's shell would.

#include <string>
#include <vector>

namespace recmux::testing {

struct TerminalRun {
  bool exited = false;  // it exited (rather than being killed)
  int exitCode = -1;
  std::string screen;   // everything it wrote to the terminal, the terminal's "\r\n" as "\n"
  std::string error;    // why it could not be run; empty when it ran
};

// Runs `argv` (argv[0] a path, no search, no shell) in folder `cwd` with `env` ("K=V") added
// to the environment, its standard input, output and error a new pseudo-terminal (of
// `columns` columns and 24 rows; of no size when 0), and reads the terminal until the
// program ends.
TerminalRun RunOnTerminal(const std::vector<std::string>& argv, const std::string& cwd,
                          const std::vector<std::string>& env, unsigned short columns = 0);

}  // namespace recmux::testing
