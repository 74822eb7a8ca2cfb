#pragma once
// What ffmpeg says on standard error while it runs, read as it comes: the inputs it could
// not open, and its last lines that are neither its banner, nor the description of its
// inputs and outputs, nor its progress; those carry the reason of a failure ("No space
// left on device", "Invalid data found when processing input").

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace recmux {

// How far a run has come by ffmpeg's latest progress line ("frame=... time=00:01:02.50 ...
// speed=3.1x"): the output's length so far and the speed against real time; each negative
// while not reported (ffmpeg prints "N/A" before the first output).
struct FfmpegProgress {
  double seconds = -1;
  double speed = -1;
};

class FfmpegReport {
 public:
  // Takes the next piece of the report; lines end at a line feed or a carriage return.
  void Feed(std::string_view bytes);
  // Takes the rest of a report whose last line has no end.
  void Finish();

  // The inputs ffmpeg could not open, as it names them ("Impossible to open 'in/a.ts'"),
  // in order; at most kMaxInputs.
  const std::vector<std::string>& unopened() const { return unopened_; }

  // The last lines that may say why a run failed, at most kMaxSaid, each cut to
  // kMaxLineBytes, quoted with control characters escaped and joined by blanks; empty
  // when there are none.
  std::string Said() const;

  // The latest progress ffmpeg reported, and how many progress lines it has printed.
  const FfmpegProgress& progress() const { return progress_; }
  size_t progressLines() const { return progressLines_; }

  static constexpr size_t kMaxInputs = 16;
  static constexpr size_t kMaxSaid = 3;
  static constexpr size_t kMaxLineBytes = 200;

 private:
  void Line(std::string_view line);

  std::string partial_;  // the line being read, cut to kMaxPartial
  std::vector<std::string> unopened_;
  std::deque<std::string> said_;
  FfmpegProgress progress_;
  size_t progressLines_ = 0;
};

}  // namespace recmux
