#include "ffmpeg/ffmpeg_media.h"

#include <memory>
#include <vector>

#include "base/fitting_name.h"
#include "base/format.h"
#include "base/log.h"
#include "ffmpeg/step.h"

namespace recmux {

Result<TsPtr> FfmpegMedia::CutTs(const std::string& name, float start, float length, MadeFiles& files) {
  using R = Result<TsPtr>;
  // The name comes from a playlist. With a '/' in it the source would lie outside the
  // input folder, and the copy and the cut outside the work folder (or "temp_"/"cut_"
  // would prefix a folder instead of the file), so such a name is refused before anything
  // runs.
  if (name.find('/') != std::string::npos) return R::Fail(Format("invalid ts file name %s", name));
  if (!FfmpegPresent()) return R::Fail("error exec ffmpeg");

  // A segment's name may take all the room a name has: the names made from it are
  // shortened where they would not fit.
  const size_t limit = NameLimit(files.folder());
  const std::string tempName = FittingName("temp_" + name, limit);
  const std::string cutName = FittingName("cut_" + name, limit);
  const std::string source = settings_.inputPath + name;
  const std::string temp = files.folder() + tempName;
  const std::string cut = files.folder() + cutName;

  // The first run rewrites the segment into a clean copy; the second cuts that copy.
  Step copy;
  copy.args = {"-y", "-i", FileArgument(source), "-strict", "-2", "-qscale", "0", FileArgument(temp)};
  copy.shown = Format("ffmpeg %v \n", copy.args);
  copy.writes = {temp};
  StepResult run = RunStep(copy, files);
  if (run.end == StepEnd::Stopped) return R::Stopped();
  // A failed run leaves no file behind: what it wrote is no copy and no cut.
  auto removeUnfinished = [&](const std::string& path, const std::string& shown) {
    if (Error err = files.RemoveUnfinished(path)) LOGF("failed delete unfinished %s : %v\n", shown, *err);
  };
  if (run.end != StepEnd::Done) {
    removeUnfinished(temp, tempName);
    return R::Fail(Format("failed exec command : %s : %s", copy.args, run.Why()));
  }
  files.Made(temp);

  Step cutStep;
  cutStep.args = {"-y", "-ss", Format("%f", start), "-t", Format("%f", length), "-i", FileArgument(temp),
                  "-c:v", "libx264", "-c:a", "aac", FileArgument(cut)};
  cutStep.shown = Format("ffmpeg %v \n", cutStep.args);
  cutStep.writes = {cut};
  run = RunStep(cutStep, files);
  if (run.end == StepEnd::Stopped) return R::Stopped();
  if (run.end != StepEnd::Done) {
    removeUnfinished(temp, tempName);
    removeUnfinished(cut, cutName);
    return R::Fail(Format("failed exec command : %s : %s", cutStep.args, run.Why()));
  }

  files.Temporary(cut, cutName);
  if (Error err = files.Remove(temp)) LOGF("temp file %s delete failed : %v\n", tempName, *err);

  TsPtr ts = MakeTs(cutName);
  // Its duration stays 0 as the record has always counted it; the join still needs
  // the cut length to place the next file.
  ts->listDuration = length;
  ts->made = true;
  return ts;
}

}  // namespace recmux
