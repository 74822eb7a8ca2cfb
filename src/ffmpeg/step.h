#pragma once
// The one way the media operations run the media tool, the program "./ffmpeg" in the
// working folder: log the command, record the files the run writes in the session's
// ledger, run it, and tell how it ended. The operations differ only in their arguments,
// their messages and what they do with the files afterwards.

#include <functional>
#include <string>
#include <vector>

#include "base/process.h"
#include "ffmpeg/report.h"
#include "session/made_files.h"

namespace recmux {

// The tool's path, relative to the working folder; the search path is never used.
inline const std::string kFfmpeg = "./ffmpeg";

// True when ./ffmpeg exists (a link is followed), is not a folder and has an execute bit.
// Each operation looks it up first and fails with its own message when it is not there.
bool FfmpegPresent();

// `path` as an argument that ffmpeg reads as a file whatever the path holds. ffmpeg takes
// the text before a colon for a protocol ("cam1:front/a.ts" fails with "Protocol not
// found"), so a path that holds a colon is given through the file protocol
// ("file:cam1:front/a.ts"); without a colon ffmpeg names no protocol, and the path is
// given as it is, as the log has always shown it.
std::string FileArgument(const std::string& path);

// The URL of `path` for ffmpeg's own lists (the concat list): "file:" in front, so that
// no character of the path (":", "#", "?") is taken for a protocol or a part of a URL.
std::string FileUrl(const std::string& path);

// Why a run of ./ffmpeg failed: "exit status 1", "signal: killed",
// "fork/exec ./ffmpeg: permission denied"; empty for a successful run.
std::string FfmpegReason(const ProcessResult& result);

// One run of the tool.
struct Step {
  std::vector<std::string> args;    // without the program name
  std::string shown;                // the log line that shows the command
  std::vector<std::string> writes;  // the files the run writes, recorded in the ledger
  // Standard error is read into the step's report as it comes (Stream), or merged with
  // standard output and read from it after the run (MergeWithStdout, for the probe).
  StderrMode stderrMode = StderrMode::Stream;
  // Called with the tool's progress each time it reports some (Stream only); may be empty.
  std::function<void(const FfmpegProgress&)> onProgress;
  // Called about every 100 ms while the tool runs (RunOptions::onTick); may be empty.
  std::function<void()> onTick;
  // Where the step is made (the operation's source file and line, taken by the constructor's
  // default arguments at the declaration): the log line that shows the command names it, as
  // it did when each operation logged its own command.
  const char* file;
  int line;

  explicit Step(const char* file = __builtin_FILE(), int line = __builtin_LINE()) : file(file), line(line) {}
};

// How a step ended.
enum class StepEnd {
  Done,     // the tool exited 0
  Failed,   // it could not start, exited with another status or was killed
  Stopped,  // a stop signal was noted by the end of the run; the files stay recorded
};

struct StepResult {
  StepEnd end = StepEnd::Failed;
  ProcessResult run;    // what the tool printed and how it ended, when it was run
  std::string reason;   // FfmpegReason of the run
  FfmpegReport report;  // what it said on standard error

  // `what`, then the tool's last words when it said any: `what; ffmpeg: "..." "..."`.
  std::string WithSaid(const std::string& what) const;
  // Why the run failed, with the tool's last words.
  std::string Why() const { return WithSaid(reason); }
};

// Logs step.shown, records each of step.writes as being written in `files`, runs
// ./ffmpeg with step.args (standard input empty, standard output captured, standard
// error read into the report) in a process group of its own, so that a terminal's
// Ctrl-C reaches the tool only as the run passes it on, and waits for it.
StepResult RunStep(const Step& step, MadeFiles& files);

}  // namespace recmux
