#include "base/progress_line.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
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

TEST(ProgressLineTest, ShortenedBetweenCharacters) {
  struct Case {
    std::string text;
    size_t bytes;
    std::string middle, end;
  } cases[] = {
      {"S1_cam_0.mp4", 12, "S1_cam_0.mp4", "S1_cam_0.mp4"},
      {"S1_cam_0.mp4", 9, "S1_...mp4", "S1_cam_0."},
      {"S1_cam_0.mp4", 3, "S1_", "S1_"},
      {"S1_cam_0.mp4", 0, "", ""},
      // "\xc3\xa9" is one character (e acute): never cut in two.
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 7, "\xc3\xa9...\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 6, "\xc3\xa9...", "\xc3\xa9\xc3\xa9\xc3\xa9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortenMiddle(c.text, c.bytes), c.middle) << c.text << " " << c.bytes;
    EXPECT_EQ(CutEnd(c.text, c.bytes), c.end) << c.text << " " << c.bytes;
  }
}

// On terminals of 40, 60 and 120 columns the line stays narrower than the terminal, read
// at each drawing: a window made narrower between two drawings narrows the next one.
TEST(ProgressLineTest, FitsTheTerminalAsItIsWhenDrawn) {
  const std::string text = "session S1: 1234567890_camera-front-left_0.mp4  42% of 5:00  3.1x  1:41 left";
  for (unsigned short cols : {40, 60, 120}) {
    SCOPED_TRACE(cols);
    int master = -1, slave = -1;
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = cols;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    std::string written;
    {
      ProgressLine line(slave);
      EXPECT_EQ(line.Columns(), cols);
      line.Show(text);
      written = Written(master);
      size.ws_col = 30;  // the window narrowed
      ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &size), 0);
      line.Show(text);
      written += Written(master);
    }
    ::close(slave);
    ::close(master);
    const std::string first = text.substr(0, std::min<size_t>(text.size(), cols - 1u));
    EXPECT_EQ(written, "\r" + first + "\x1b[K\r" + text.substr(0, 29) + "\x1b[K");
  }
}

}  // namespace
}  // namespace recmux
