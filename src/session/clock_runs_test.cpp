#include "session/clock_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "formats/ts_clock.h"

namespace recmux {
namespace {

// Files of `seconds` each whose clocks start at `starts` seconds (-1: unknown), as 90 kHz
// ticks from `origin`.
std::vector<ClockedFile> Files(const std::vector<double>& starts, const std::vector<double>& seconds,
                               int64_t origin = 126000) {
  std::vector<ClockedFile> out;
  for (size_t i = 0; i < starts.size(); ++i) {
    const int64_t clock = starts[i] < 0 ? -1 : (origin + std::llround(starts[i] * kPtsHz)) % kPtsWrap;
    out.push_back({clock, seconds[i]});
  }
  return out;
}

// The runs as sizes, e.g. "3 1 2".
std::string Sizes(const std::vector<ClockRun>& runs) {
  std::string out;
  size_t next = 0;
  for (const ClockRun& r : runs) {
    if (r.begin != next) return "gap before " + std::to_string(r.begin);
    next = r.end;
    out += (out.empty() ? "" : " ") + std::to_string(r.size());
  }
  return out;
}

TEST(ClockRunsTest, Grouping) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int64_t nearWrap = kPtsWrap - 3 * kPtsHz;  // the clock wraps during the second file
  struct Case {
    const char* what;
    std::vector<ClockedFile> files;
    size_t maxFiles;
    std::string want;
  } cases[] = {
      {"none", {}, 100, ""},
      {"one file", Files({0}, {2}), 100, "1"},
      {"continuous", Files({0, 2, 4, 6}, {2, 2, 2, 2}), 100, "4"},
      {"lengths of their own (2.08 s segments)", Files({0, 2.08, 4.2, 6.2}, {2.08, 2.12, 2, 2}), 100, "4"},
      {"9 ms off each way: within the tolerance", Files({0, 2.009, 3.991}, {2, 2, 2}), 100, "3"},
      {"11 ms off: the run ends", Files({0, 2.011, 4.011}, {2, 2, 2}), 100, "1 2"},
      // Each #EXTINF 8 ms longer than its file: checked against the run's start, the error
      // does not add up unseen (file by file it would stay below 10 ms for ever).
      {"every #EXTINF 8 ms long", Files({0, 2, 4, 6, 8, 10}, {2.008, 2.008, 2.008, 2.008, 2.008, 2.008}),
       100, "2 2 2"},
      {"a recorder restart (clock back 150 s)", Files({150, 152, 2, 4}, {2, 2, 2, 2}), 100, "2 2"},
      {"a jump forward by 3 s", Files({0, 2, 7, 9}, {2, 2, 2, 2}), 100, "2 2"},
      {"a lost segment leaves a hole of its length", Files({0, 2, 6, 8}, {2, 2, 2, 2}), 100, "2 2"},
      {"over the 33-bit wrap", Files({0, 2, 4, 6}, {2, 2, 2, 2}, nearWrap), 100, "4"},
      {"unknown clock (a filler, a cut piece, an unread file)", Files({0, 2, -1, 6, 8}, {2, 2, 2, 2, 2}),
       100, "2 1 2"},
      {"a length the join cannot give", Files({0, 2, 4, 6}, {2, 0, 2, 2}), 100, "1 1 2"},
      {"a length that is not a number", Files({0, 2, 4}, {2, nan, 2}), 100, "1 1 1"},
      {"bounded", Files({0, 2, 4, 6, 8, 10, 12}, {2, 2, 2, 2, 2, 2, 2}), 3, "3 3 1"},
      {"bound 1: every file alone", Files({0, 2, 4}, {2, 2, 2}), 1, "1 1 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Sizes(ContinuousRuns(c.files, c.maxFiles)), c.want) << c.what;
}

// A long recording of 1,800 files whose every length is 1 ms off keeps every file of a run
// within the tolerance of its real place: the runs are cut, never stretched.
TEST(ClockRunsTest, ErrorsDoNotAddUp) {
  std::vector<double> starts, seconds;
  for (int i = 0; i < 1800; ++i) {
    starts.push_back(2.0 * i);
    seconds.push_back(2.001);
  }
  const std::vector<ClockedFile> files = Files(starts, seconds);
  const std::vector<ClockRun> runs = ContinuousRuns(files, 10000);
  ASSERT_GT(runs.size(), 1u);
  for (const ClockRun& r : runs) {
    double planned = 0;
    for (size_t i = r.begin; i < r.end; ++i) {
      const double drift = std::fabs(planned - (starts[i] - starts[r.begin]));
      EXPECT_LE(drift, kRunToleranceSeconds + 1e-9) << i;
      planned += seconds[i];
    }
  }
}

}  // namespace
}  // namespace recmux
