#include "main/loop.h"

#include <gtest/gtest.h>

#include <csignal>

#include "base/log.h"
#include "base/stop_signal.h"
#include "support/fake_media.h"
#include "support/testutil.h"

namespace recmux {
namespace {

// A stop signal noted before the scan has finished ends the loop right after it, before
// any session is run and with nothing to remove: the log is that one line, and the loop
// returns the signal for the entry to end the process by. Without the signal the same
// folder makes its MP4 and the loop returns 0.
TEST(LoopStopTest, StopDuringTheScanEndsTheLoopBeforeAnySession) {
  testing::TempDir dir;
  testing::WriteFile(dir / "S1_cam.m3u8", "#EXTM3U\n#EXTINF:2,\na_20210304000000000.ts\n");
  testing::WriteFile(dir / "a_20210304000000000.ts", "segment\n");
  Config cfg;
  cfg.InputPath = dir.path() + "/";
  cfg.OutputPath = cfg.InputPath;
  for (bool signalled : {true, false}) {
    SCOPED_TRACE(signalled ? "signalled" : "not signalled");
    testing::FakeMedia media;
    std::string log;
    LogCapture capture(&log);
    InstallStopHandler();
    if (signalled) std::raise(SIGTERM);
    const int sig = SessionLoop(cfg, media).stopSignal;
    UninstallStopHandler();
    if (signalled) {
      EXPECT_EQ(sig, SIGTERM);
      EXPECT_EQ(testing::LogMessages(log), std::vector<std::string>{"stopped by SIGTERM, nothing removed"});
      EXPECT_TRUE(media.probed.empty());
    } else {
      EXPECT_EQ(sig, 0);
      EXPECT_EQ(testing::LogMessages(log),
                std::vector<std::string>{"run session S1 output: [mp4Name: S1_cam_0.mp4]"});
    }
  }
}

}  // namespace
}  // namespace recmux
