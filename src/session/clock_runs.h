#pragma once
// Runs of continuous files in a join: files whose own time stamps already place them one
// after the other, as one recording, so that the join can read them as one stream and keep
// the recording's clock instead of placing each file by its earliest packet.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace recmux {

// How far a file's first time stamp may lie from where the run puts it (the run's first
// time stamp plus the planned lengths of the files before it) for the file to continue the
// run. A recorder that restarts or jumps moves its clock by seconds; a rounded or measured
// #EXTINF is off by a few milliseconds, which the check against the run's start keeps from
// adding up.
inline constexpr double kRunToleranceSeconds = 0.010;

// One file of a join as the grouping sees it.
struct ClockedFile {
  int64_t clockStart = -1;  // the 90 kHz PTS its recording's clock starts at; -1: unknown
  double seconds = 0;       // its planned length
};

// A run: the files [begin, end) of the join.
struct ClockRun {
  size_t begin = 0, end = 0;
  size_t size() const { return end - begin; }
};

// `files` cut into runs, in order, covering every file once. A file continues the run
// before it when its clock start lies within kRunToleranceSeconds of the run's first clock
// start plus the planned lengths of the run's files so far (on the 33-bit clock, which
// wraps), and the run holds fewer than `maxFiles`. A file whose clock start is unknown, or
// whose planned length the join cannot give (ListedLength), is a run of its own, and so is
// every file when `maxFiles` is below 2.
std::vector<ClockRun> ContinuousRuns(const std::vector<ClockedFile>& files, size_t maxFiles);

}  // namespace recmux
