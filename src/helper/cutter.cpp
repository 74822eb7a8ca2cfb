#include "helper/cutter.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/errno_text.h"
#include "base/file_stamp.h"
#include "base/format.h"
#include "base/log.h"
#include "helper/ffmpeg.h"
#include "helper/stop_run.h"

namespace recmux {

Result<TsPtr> CutTs(const std::string& name, float start, float length, const Config& cfg) {
  // The name comes from a playlist. With a '/' in it the source, the temporary copy and
  // the cut file would lie outside the input folder (or "temp_"/"cut_" would prefix a
  // folder instead of the file), so such a name is refused before anything runs.
  if (name.find('/') != std::string::npos)
    return Result<TsPtr>::Fail(Format("invalid ts file name %s", name));
  if (!FfmpegPresent()) return Result<TsPtr>::Fail("error exec ffmpeg");

  const std::string source = cfg.InputPath + name;
  const std::string temp = cfg.InputPath + "temp_" + name;
  const std::string cut = cfg.InputPath + "cut_" + name;

  // The first run rewrites the segment into a clean copy; the second cuts that copy.
  std::vector<std::string> copyArgs = {"-y", "-i", source, "-strict", "-2", "-qscale", "0", temp};
  LOGF("ffmpeg %v \n", copyArgs);
  const FileStamp tempBefore = StampOf(temp);
  ProcessResult run = RunFfmpeg(copyArgs);
  StopIfSignalled(cfg.InputPath, {{temp, tempBefore}});
  if (!run.ok())
    return Result<TsPtr>::Fail(Format("failed exec command : %s : %s", copyArgs, FfmpegReason(run)));

  std::vector<std::string> cutArgs = {"-y",  "-ss",   Format("%f", start), "-t",  Format("%f", length),
                                      "-i",  temp,    "-c:v",    "libx264", "-c:a",
                                      "aac", cut};
  LOGF("ffmpeg %v \n", cutArgs);
  const FileStamp cutBefore = StampOf(cut);
  run = RunFfmpeg(cutArgs);
  StopIfSignalled(cfg.InputPath, {{temp, std::nullopt}, {cut, cutBefore}});
  if (!run.ok())
    return Result<TsPtr>::Fail(Format("failed exec command : %s : %s", cutArgs, FfmpegReason(run)));

  waitToDel.push_back("cut_" + name);
  if (::unlink(temp.c_str()) != 0) {
    const int err = errno;
    LOGF("temp file %s delete failed : %v\n", "temp_" + name, PathError("remove", temp, err));
  }

  TsPtr ts = MakeTs("cut_" + name);
  // Its duration stays 0 as the record has always counted it; the join still needs
  // the cut length to place the next file.
  ts->listDuration = length;
  return ts;
}

}  // namespace recmux
