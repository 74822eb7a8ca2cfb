/*
 * Changes the working folder for the life of an object; nested objects must end in reverse order,
 * since each returns to the folder it found.
 */
#include "support/workdir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace recmux::testing {

namespace {

void ChangeDir(const std::string& dir) {
  if (::chdir(dir.c_str()) != 0) {
    std::perror(dir.c_str());
    std::abort();
  }
}

}  // namespace

ScopedWorkingDir::ScopedWorkingDir(const std::string& dir) {
  // With a null buffer getcwd allocates the result, which is freed once copied.
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) {
    std::perror("getcwd");
    std::abort();
  }
  previous_ = cwd;
  std::free(cwd);
  ChangeDir(dir);
}

ScopedWorkingDir::~ScopedWorkingDir() { ChangeDir(previous_); }

}  // namespace recmux::testing
