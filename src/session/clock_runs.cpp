#include "session/clock_runs.h"

#include <cmath>
#include <cstdlib>

#include "formats/ts_clock.h"
#include "session/records.h"

namespace recmux {

std::vector<ClockRun> ContinuousRuns(const std::vector<ClockedFile>& files, size_t maxFiles) {
  std::vector<ClockRun> runs;
  const int64_t slack = std::llround(kRunToleranceSeconds * kPtsHz);
  bool open = false;        // the last run may take more files
  int64_t firstClock = 0;   // the open run's first clock start
  double planned = 0;       // the planned seconds of the open run's files
  for (size_t i = 0; i < files.size(); ++i) {
    const ClockedFile& f = files[i];
    const bool clocked = f.clockStart >= 0 && ListedLength(f.seconds);
    if (open && clocked && runs.back().size() < maxFiles) {
      const int64_t expected = (firstClock + std::llround(planned * kPtsHz)) % kPtsWrap;
      if (std::llabs(PtsDistance(expected, f.clockStart)) <= slack) {
        runs.back().end = i + 1;
        planned += f.seconds;
        continue;
      }
    }
    runs.push_back({i, i + 1});
    open = clocked;
    firstClock = f.clockStart;
    planned = f.seconds;
  }
  return runs;
}

}  // namespace recmux
