/*
 * Pins the exact wording of the progress line as a table of inputs and expected strings. One test
 * leaves the width unlimited and varies plan, progress and the done flag; the other holds plan and
 * progress fixed and varies name, width and the done flag. Both call the function directly, so no
 * ffmpeg run or terminal is involved.
 */
#include "ffmpeg/join_progress.h"

#include <gtest/gtest.h>

#include <limits>

namespace recmux {
namespace {

// The time left is the unwritten part of the plan divided by the speed: (20 - 5) / 2.5 gives 0:06,
// and (7200 - 3600) / 1.5 gives 40:00.
TEST(JoinProgressTest, Text) {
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

// Narrower than the terminal, fields shortened rather than cut: 120, 60 and 40 columns, and
// a name too long for 40.
TEST(JoinProgressTest, FitsTheColumns) {
  // The long form of the 12-byte name takes 42 bytes, too wide for 40 columns, whereas its done
  // form takes 38 and stays.
  struct Case {
    std::string name;
    size_t columns;
    bool done;
    std::string want;
  } cases[] = {
      {"S1_cam_0.mp4", 120, false, "session S1: S1_cam_0.mp4  25% of 0:20  2.5x  0:06 left"},
      {"S1_cam_0.mp4", 50, false, "S1_cam_0.mp4  25% of 0:20  2.5x  0:06 left"},
      {"S1_cam_0.mp4", 40, false, "S1_cam_0.mp4 25% 2.5x 0:06"},
      {"S1_cam_0.mp4", 40, true, "S1_cam_0.mp4  100% of 0:20  2.5x  done"},
      {"S1_cam_0.mp4", 30, true, "S1_cam_0.mp4 100% 2.5x done"},
      {"1234567890_camera-front-left_0.mp4", 60, false, "1234567890_camera-front-left_0.mp4 25% 2.5x 0:06"},
      {"1234567890_camera-front-left_0.mp4", 40, false, "1234567890_...-left_0.mp4 25% 2.5x 0:06"},
  };
  for (const Case& c : cases) {
    const std::string text = JoinProgressText("S1", c.name, 20, {5, 2.5}, c.done, c.columns);
    EXPECT_EQ(text, c.want) << c.columns;
    // Strictly less: the shortened 25-byte name plus 14 bytes of fields makes 39 for 40 columns.
    EXPECT_LT(text.size(), c.columns) << text;
  }
}

}  // namespace
}  // namespace recmux
