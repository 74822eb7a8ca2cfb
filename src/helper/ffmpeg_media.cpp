#include "helper/ffmpeg_media.h"

#include "helper/concat.h"
#include "helper/cutter.h"
#include "helper/filler.h"
#include "helper/probe.h"

namespace recmux {

// The free functions are named like the members, hence the qualified calls.

Result<std::shared_ptr<VedioInfo>> FfmpegMedia::paraseTsInfo(const std::string& path) {
  return recmux::paraseTsInfo(path);
}

Result<TsPtr> FfmpegMedia::generateTs(const std::string& name, const VedioInfo& info,
                                      double seconds, const Config& cfg) {
  return recmux::generateTs(name, info, seconds, cfg);
}

Result<TsPtr> FfmpegMedia::CutTs(const std::string& name, float start, float length,
                                 const Config& cfg) {
  return recmux::CutTs(name, start, length, cfg);
}

Result<Mp4Content> FfmpegMedia::concatTs(const std::vector<TsPtr>& tsList,
                                         const std::string& mp4Name, const Config& cfg,
                                         const SessionContent& session) {
  return recmux::concatTs(tsList, mp4Name, cfg, session);
}

}  // namespace recmux
