/*
 * Makes a black, silent or black-and-silent segment of a given length in the input folder. The
 * probed layout decides the sources and codecs, so that the filler has the same kinds of stream as
 * the segments around it. Only after a successful run is the name put on waitToDel for later
 * removal and a segment record returned.
 */
#include "helper/filler.h"

#include <memory>
#include <vector>

#include "base/file_stamp.h"
#include "base/format.h"
#include "base/log.h"
#include "helper/ffmpeg.h"
#include "helper/stop_run.h"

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
      // Both generated sources are endless; "-t" after the inputs limits the output and so ends
      // the run.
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
                         const Config& cfg) {
  if (!FfmpegPresent()) return Result<TsPtr>::Fail("error exec ffmpeg ");
  const std::string outPath = cfg.InputPath + name;
  std::vector<std::string> args = FillerArgs(outPath, info, seconds);
  LOGF("ffmpeg %s", args);
  // The stamp has to be taken before the run, since "-y" overwrites whatever stands at the path.
  const FileStamp before = StampOf(outPath);
  ProcessResult run = RunFfmpeg(args);
  // The name is not on waitToDel yet, so the output is passed here as a file at stake.
  StopIfSignalled(cfg.InputPath, {{outPath, before}});
  if (!run.ok()) return Result<TsPtr>::Fail(Format("faild exec command:%s :%v", args, FfmpegReason(run)));
  waitToDel.push_back(name);
  TsPtr ts = MakeTs(name, 0, seconds);
  ts->listDuration = seconds;
  return ts;
}

}  // namespace recmux
