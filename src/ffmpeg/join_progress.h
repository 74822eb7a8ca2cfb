#pragma once
// The text of a join's progress line on a terminal.

#include <cstddef>
#include <string>

#include "ffmpeg/report.h"

namespace recmux {

// "session S1: S1_cam_0.mp4  42% of 0:20  3.1x  0:04 left": how much of the `planned`
// seconds of the MP4 `mp4Name` of session `session` ffmpeg has written by `progress`, at what
// speed, and the time left at that speed; "--" for what ffmpeg has not reported. A running
// join shows at most 99 %; a `done` one shows 100 % and "done" in place of the time left.
// With `columns` (a terminal's width; 0: no limit) the text is kept narrower than that:
// without "session S1: " (the MP4's name holds the id), then as "S1_cam_0.mp4 42% 3.1x 0:04",
// then with the name shortened in its middle.
std::string JoinProgressText(const std::string& session, const std::string& mp4Name,
                             double planned, const FfmpegProgress& progress, bool done,
                             size_t columns = 0);

}  // namespace recmux
