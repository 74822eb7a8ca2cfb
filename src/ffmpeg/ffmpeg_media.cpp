/*
 * Forwards each media operation to the free function that does the work, handing on the caller's
 * arguments and ledger and returning its result unchanged. Only the join adds something held by
 * the tool, its progress line.
 */
#include "ffmpeg/ffmpeg_media.h"

#include "ffmpeg/concat.h"
#include "ffmpeg/cutter.h"
#include "ffmpeg/filler.h"
#include "ffmpeg/probe.h"

namespace recmux {

Result<std::shared_ptr<VedioInfo>> FfmpegMedia::Probe(const std::string& path, MadeFiles& files) {
  return paraseTsInfo(path, files);
}

Result<TsPtr> FfmpegMedia::MakeFiller(const std::string& name, const VedioInfo& info,
                                      double seconds, const Config& cfg, MadeFiles& files) {
  return generateTs(name, info, seconds, cfg, files);
}

Result<TsPtr> FfmpegMedia::Cut(const std::string& name, float start, float length,
                               const VedioInfo& info, const Config& cfg, MadeFiles& files) {
  return CutTs(name, start, length, info, cfg, files);
}

Status FfmpegMedia::Join(const JoinPlan& plan, const std::string& mp4Name, const VedioInfo& layout,
                         const Config& cfg, MadeFiles& files, std::vector<size_t>* unreadable) {
  // progress_ is a borrowed pointer, null by default: the join must do without it, and a line that
  // is given must outlive the tool.
  return concatTs(plan, mp4Name, layout, cfg, files, unreadable, progress_);
}

}  // namespace recmux
