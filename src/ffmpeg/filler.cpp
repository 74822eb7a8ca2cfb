#include "ffmpeg/filler.h"

#include <memory>
#include <vector>

#include "base/format.h"
#include "base/log.h"
#include "ffmpeg/step.h"

namespace recmux {

namespace {

// The tool's arguments for a filler at `outPath`, by stream type; the output path last.
std::vector<std::string> FillerArgs(const std::string& outPath, const VedioInfo& info,
                                    double seconds) {
  const std::string length = Format("%f", seconds);
  const std::string audio =
      Format("anullsrc=channel_layout=%s:sample_rate=%s", info.channel_layout, info.sample_rate);
  const std::string video = Format("color=size=%s:rate=%s:color=black", info.resolution, info.fps);
  switch (info.streamType) {
    case 0:
      return {"-y", "-f", "lavfi", "-i", audio, "-t", length, "-c:a", "aac", outPath};
    case 1:
      return {"-y", "-f", "lavfi", "-i", video, "-t", length, "-c:v", "libx264", outPath};
    default:
      return {"-y",  "-f", "lavfi", "-i",      video, "-f",   "lavfi", "-i",
              audio, "-t", length,  "-c:v", "libx264", "-c:a", "aac",   outPath};
  }
}

}  // namespace

Result<TsPtr> generateTs(const std::string& name, const VedioInfo& info, double seconds,
                         const Config&, MadeFiles& files) {
  using R = Result<TsPtr>;
  if (!FfmpegPresent()) return R::Fail("error exec ffmpeg ");
  const std::string outPath = files.folder() + name;
  Step step;
  step.args = FillerArgs(outPath, info, seconds);
  step.shown = Format("ffmpeg %s", step.args);
  step.writes = {outPath};
  const StepResult run = RunStep(step, files);
  switch (run.end) {
    case StepEnd::Stopped: return R::Stopped();
    case StepEnd::Failed:
      // What the failed run wrote is no filler: it goes (an older file it never opened stays).
      if (Error err = files.RemoveUnfinished(outPath)) LOGF("failed delete unfinished %s : %v\n", name, *err);
      return R::Fail(Format("faild exec command:%s :%v", step.args, run.Why()));
    case StepEnd::Done: break;
  }
  files.Temporary(outPath, name);
  TsPtr ts = MakeTs(name, 0, seconds);
  ts->listDuration = seconds;
  ts->made = true;
  return ts;
}

}  // namespace recmux
