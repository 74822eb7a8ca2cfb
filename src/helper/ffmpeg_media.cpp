/*
 * Hands each media operation to the free function that does it, passing arguments and result
 * through unchanged.
 */
#include "helper/ffmpeg_media.h"

#include "helper/concat.h"
#include "helper/cutter.h"
#include "helper/filler.h"
#include "helper/probe.h"

namespace recmux {

Result<std::shared_ptr<VedioInfo>> FfmpegMedia::Probe(const std::string& path,
                                                      const Config& cfg) {
  return paraseTsInfo(path, cfg);
}

Result<TsPtr> FfmpegMedia::MakeFiller(const std::string& name, const VedioInfo& info,
                                      double seconds, const Config& cfg) {
  return generateTs(name, info, seconds, cfg);
}

// Fails on a name with a '/'; in the result, duration stays 0 and listDuration holds the cut
// length.
Result<TsPtr> FfmpegMedia::Cut(const std::string& name, float start, float length,
                               const Config& cfg) {
  return CutTs(name, start, length, cfg);
}

Result<Mp4Content> FfmpegMedia::Join(const std::vector<TsPtr>& tsList, const std::string& mp4Name,
                                     const Config& cfg, const SessionContent& session) {
  // Fillers needed during a join come straight from generateTs, not through MakeFiller above.
  return concatTs(tsList, mp4Name, cfg, session);
}

}  // namespace recmux
