/*
 * Begins a run's record from its options and the real-time clock.
 */
#include "session/outcome.h"

#include <time.h>

namespace recmux {

int64_t WallClock() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // Widened before multiplying: 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

RunOutcome StartOutcome(const Config& cfg) {
  RunOutcome out;
  out.inputPath = cfg.InputPath;
  out.outputPath = cfg.OutputPath;
  out.startedAt = WallClock();
  // Filled by position, so the order must follow RunSettings' fields.
  out.settings = {cfg.ConcatM3u8, cfg.ConcatStrategy, cfg.IgnoreNotExist, cfg.DisableTranscoding};
  return out;
}

}  // namespace recmux
