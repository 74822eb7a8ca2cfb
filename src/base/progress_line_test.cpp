#include "base/progress_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace recmux {
namespace {

// What the line writes, read back from a pipe.
std::string Written(int fd) {
  std::string out(4096, '\0');
  const ssize_t n = ::read(fd, out.data(), out.size());
  out.resize(n > 0 ? n : 0);
  return out;
}

TEST(ProgressLineTest, RewritesInPlaceThenEnds) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    ProgressLine line(fds[1]);
    line.End();  // nothing shown: nothing written
    line.Show("10%");
    line.Show("a\nb\x1b[2J");  // a name cannot move the cursor or clear the screen
    line.End();
    line.End();
  }
  ::close(fds[1]);
  EXPECT_EQ(Written(fds[0]), "\r10%\x1b[K\ra?b?[2J\x1b[K\n");
  ::close(fds[0]);
}

}  // namespace
}  // namespace recmux
