// The operator's view: on a terminal each join shows one line of progress that ends at
// 100 %; with standard error going to a file the log is the log alone, as it always was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/process.h"
#include "support/fake_ffmpeg.h"
#include "support/sample_media.h"
#include "support/terminal_run.h"
#include "support/testutil.h"

namespace recmux {
namespace {

using testing::HlsSource;
using testing::TempDir;
using Strings = std::vector<std::string>;

// The lines of `screen` that a progress line left: each starts at a carriage return.
// *log gets the others.
Strings ProgressLines(const std::string& screen, std::string* log) {
  Strings progress;
  size_t from = 0;
  while (from < screen.size()) {
    size_t nl = screen.find('\n', from);
    if (nl == std::string::npos) nl = screen.size();
    const std::string line = screen.substr(from, nl - from);
    from = nl + 1;
    if (line.starts_with('\r'))
      progress.push_back(line);
    else
      *log += line + "\n";
  }
  return progress;
}

TEST(ProgressTest, TerminalShowsEachJoinToTheEndAndTheLogStaysTheSame) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
  ASSERT_TRUE(testing::LinkRealFfmpeg(dir.path()));
  double planned = 0;
  // Two playlists of one session, re-encoded: two joins, long enough for ffmpeg to report
  // on its way.
  ASSERT_EQ(testing::RecordHls(dir / "in", "S1_cam.m3u8", "S1_cam_", 0, 10, HlsSource{}, &planned), "");
  ASSERT_EQ(testing::RecordHls(dir / "in", "bak0_S1_cam.m3u8", "bak0_S1_cam_", 10000, 6, HlsSource{}, &planned), "");
  const Strings args = {RECMUX_BIN, "-inputPath=in/", "-outputPath=out/"};
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);

  // Standard error to a pipe: the log alone, nothing of the progress.
  RunOptions opts;
  opts.stderrMode = StderrMode::Capture;
  opts.cwd = dir.path();
  opts.env = {"TZ=UTC"};
  const ProcessResult piped = RunProcess(args, opts);
  ASSERT_TRUE(piped.ok()) << piped.errOutput;
  EXPECT_EQ(piped.errOutput.find('\r'), std::string::npos);
  EXPECT_EQ(piped.errOutput.find("% of "), std::string::npos);
  const Strings made = testing::ListDir(dir / "out");
  ASSERT_EQ(made.size(), 2u) << piped.errOutput;
  for (const std::string& mp4 : made) ASSERT_EQ(::unlink((dir / ("out/" + mp4)).c_str()), 0);

  // The same run on a terminal: the same log lines, and a line per join that is rewritten
  // in place, each reading erasing the one before, and ends whole.
  const testing::TerminalRun tty = testing::RunOnTerminal(args, dir.path(), {"TZ=UTC"});
  ASSERT_EQ(tty.error, "");
  ASSERT_TRUE(tty.exited && tty.exitCode == 0) << tty.screen;
  std::string ttyLog;
  const Strings progress = ProgressLines(tty.screen, &ttyLog);
  EXPECT_EQ(testing::LogMessages(ttyLog), testing::LogMessages(piped.errOutput));
  ASSERT_EQ(progress.size(), made.size()) << tty.screen;
  for (size_t i = 0; i < made.size(); ++i) {
    const std::string& line = progress[i];
    EXPECT_TRUE(line.starts_with("\rsession S1: ")) << line;
    EXPECT_TRUE(line.ends_with("  done\x1b[K")) << line;
    const size_t last = line.rfind('\r');
    EXPECT_NE(line.find(".mp4  100% of 0:", last), std::string::npos) << line;
    // Each MP4 made has its line.
    EXPECT_NE(tty.screen.find(": " + made[i] + "  100%"), std::string::npos) << made[i];
  }
}

// On terminals of 40, 60 and 120 columns every drawing of the line is narrower than the
// terminal (a line as wide wraps, and each redraw then leaves a line behind); at 120 columns
// it reads in full. The scripted ffmpeg reports its progress as ffmpeg does.
TEST(ProgressTest, LineFitsTheTerminal) {
  for (unsigned short cols : {40, 60, 120}) {
    SCOPED_TRACE(cols);
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
    testing::FakeFfmpeg fake(dir.path());
    fake.PrintStderr(testing::FakeFfmpeg::kEveryCall,
                     "  Stream #0:0[0x100]: Video: h264 (High), yuv420p, 160x120, 25 fps, 25 tbr, 90k tbn\n"
                     "frame=   25 fps=0.0 q=-1.0 size=  1kB time=00:00:01.00 bitrate=N/A speed=2.5x\r");
    const std::string stem = "1234567890_camera-front-left";
    testing::WriteFile(dir / ("in/" + stem + ".m3u8"),
                       "#EXTM3U\n#EXTINF:2.000000,\n" + stem + "_20261215100000000.ts\n#EXT-X-ENDLIST\n");
    testing::WriteFile(dir / ("in/" + stem + "_20261215100000000.ts"), "segment\n");
    const testing::TerminalRun tty =
        testing::RunOnTerminal({RECMUX_BIN, "-inputPath=in/", "-outputPath=out/"}, dir.path(), {"TZ=UTC"}, cols);
    ASSERT_EQ(tty.error, "");
    ASSERT_TRUE(tty.exited && tty.exitCode == 0) << tty.screen;
    std::string log;
    const Strings progress = ProgressLines(tty.screen, &log);
    ASSERT_EQ(progress.size(), 1u) << tty.screen;
    // Each drawing: "\r", the text, "\e[K".
    Strings drawn;
    for (size_t at = 0; (at = progress[0].find('\r', at)) != std::string::npos; ++at)
      drawn.push_back(progress[0].substr(at + 1, progress[0].find("\x1b[K", at) - at - 1));
    ASSERT_GE(drawn.size(), 2u) << progress[0];
    for (const std::string& d : drawn) EXPECT_LT(d.size(), cols) << d;
    if (cols == 120) EXPECT_EQ(drawn.back(), "session 1234567890: " + stem + "_0.mp4  100% of 0:02  2.5x  done");
    else EXPECT_TRUE(drawn.back().ends_with(" done")) << drawn.back();
  }
}

}  // namespace
}  // namespace recmux
