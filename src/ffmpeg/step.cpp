/*
 * Runs one step of the media tool and folds what came of it into a single result. RunStep logs the
 * command and records its output files, then starts the process, whose standard error feeds the
 * report that WithSaid quotes. The stop signal is looked at last and outranks the exit status.
 */
#include "ffmpeg/step.h"

#include <sys/stat.h>

#include "base/log.h"
#include "base/stop_signal.h"

namespace recmux {

// One execute bit of the three is enough, so mode 0001 passes even where this user may not run the
// file; that shows only when RunStep tries.
bool FfmpegPresent() {
  struct stat st;
  if (::stat(kFfmpeg.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return false;
  return (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::string FileArgument(const std::string& path) {
  return path.find(':') == std::string::npos ? path : FileUrl(path);
}

std::string FileUrl(const std::string& path) { return "file:" + path; }

std::string FfmpegReason(const ProcessResult& result) { return result.Reason(kFfmpeg); }

std::string StepResult::WithSaid(const std::string& what) const {
  const std::string said = report.Said();
  return said.empty() ? what : what + "; ffmpeg: " + said;
}

StepResult RunStep(const Step& step, MadeFiles& files) {
  StepResult out;
  LogLine(step.file, step.line, step.shown);
  for (const std::string& path : step.writes) files.Writing(path);

  std::vector<std::string> argv;
  argv.reserve(step.args.size() + 1);
  argv.push_back(kFfmpeg);
  argv.insert(argv.end(), step.args.begin(), step.args.end());
  RunOptions opts;
  opts.stderrMode = step.stderrMode;
  opts.onStderr = [&](std::string_view bytes) {
    // A chunk may end in mid-line, so the callback waits until the count of progress lines moves;
    // a chunk that completes several gives one call.
    const size_t before = out.report.progressLines();
    out.report.Feed(bytes);
    if (step.onProgress && out.report.progressLines() != before) step.onProgress(out.report.progress());
  };
  opts.onTick = step.onTick;
  opts.ownProcessGroup = true;
  out.run = RunProcess(argv, opts);
  // Merged output is fed in one piece after the run, so onProgress is never called in this mode.
  if (step.stderrMode == StderrMode::MergeWithStdout) out.report.Feed(out.run.output);
  out.report.Finish();
  out.reason = FfmpegReason(out.run);

  // A stop noted before the start (nothing started) or during the run (passed on to the
  // tool, which was waited for) ends the step as stopped, whatever the tool did.
  if (StopSignal() != 0)
    out.end = StepEnd::Stopped;
  else
    out.end = out.run.ok() ? StepEnd::Done : StepEnd::Failed;
  return out;
}

}  // namespace recmux
