/*
 * Checks the text JoinProgressText makes from the planned length, the position, the speed and the
 * done flag, one full line per case.
 */
#include "ffmpeg/join_progress.h"

#include <gtest/gtest.h>

#include <limits>

namespace recmux {
namespace {

// With 5 of 20 seconds at 2.5x the share is 25% and (20-5)/2.5 = 6 seconds are left. 20.04 of 20
// comes to 100, is held at 99, and its negative rest counts as 0.
TEST(JoinProgressTest, Text) {
  // NaN fails the range check's comparisons, so such a value prints as "--" or, for the plan,
  // leaves out the "of" part.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double planned;
    FfmpegProgress progress;
    bool done;
    std::string want;
  } cases[] = {
      {"under way", 20, {5, 2.5}, false, "session S1: S1_cam_0.mp4  25% of 0:20  2.5x  0:06 left"},
      {"nothing reported yet", 20, {}, false, "session S1: S1_cam_0.mp4  --% of 0:20  --x  -- left"},
      // The last frame may pass the plan a little before the tool has finished.
      {"past the plan, still running", 20, {20.04, 8}, false,
       "session S1: S1_cam_0.mp4  99% of 0:20  8.0x  0:00 left"},
      {"done", 20, {19.96, 8}, true, "session S1: S1_cam_0.mp4  100% of 0:20  8.0x  done"},
      {"hours", 7200, {3600, 1.5}, false, "session S1: S1_cam_0.mp4  50% of 2:00:00  1.5x  40:00 left"},
      {"stalled: no time left to tell", 20, {5, 0}, false, "session S1: S1_cam_0.mp4  25% of 0:20  0.0x  -- left"},
      {"no plan", 0, {5, 2}, false, "session S1: S1_cam_0.mp4  --% of 0:00  2.0x  -- left"},
      {"odd values", nan, {nan, nan}, false, "session S1: S1_cam_0.mp4  --%  --x  -- left"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JoinProgressText("S1", "S1_cam_0.mp4", c.planned, c.progress, c.done), c.want) << c.what;
}

}  // namespace
}  // namespace recmux
