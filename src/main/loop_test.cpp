#include "main/loop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "base/stop_signal.h"
#include "support/fake_media.h"
#include "support/testutil.h"

namespace recmux {
namespace {

// A stop signal noted before the scan has finished ends the run right after it, by that
// signal, before any session is run and with nothing to remove: the log is that one
// line. Without the signal the same folder makes its MP4. Death tests, because the run
// ends the process.
TEST(LoopStopTest, StopDuringTheScanEndsTheRunBeforeAnySession) {
  testing::TempDir dir;
  testing::WriteFile(dir / "S1_cam.m3u8", "#EXTM3U\n#EXTINF:2,\na_20210304000000000.ts\n");
  testing::WriteFile(dir / "a_20210304000000000.ts", "segment\n");
  auto run = [&](bool signalled) {
    Config cfg;
    cfg.InputPath = dir.path() + "/";
    cfg.OutputPath = cfg.InputPath;
    testing::FakeMedia media;
    InstallStopHandler();
    if (signalled) std::raise(SIGTERM);
    SessionLoop(cfg, media);
    std::exit(0);
  };
  EXPECT_EXIT(run(true), ::testing::KilledBySignal(SIGTERM),
              "^[^\n]+ stopped by SIGTERM, nothing removed\n$");
  EXPECT_EXIT(run(false), ::testing::ExitedWithCode(0), "run session S1 output: \\[mp4Name: S1_cam_0.mp4\\]");
}

}  // namespace
}  // namespace recmux
