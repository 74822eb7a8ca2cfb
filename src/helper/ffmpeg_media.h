#pragma once
// The media tool that runs ./ffmpeg: the real MediaTool.

#include "session/media.h"

namespace recmux {

// Forwards each operation to paraseTsInfo, generateTs, CutTs and concatTs.
class FfmpegMedia : public MediaTool {
 public:
  // See paraseTsInfo (helper/probe.h).
  Result<std::shared_ptr<VedioInfo>> Probe(const std::string& path, const Config& cfg) override;
  // See generateTs (helper/filler.h).
  Result<TsPtr> MakeFiller(const std::string& name, const VedioInfo& info, double seconds,
                           const Config& cfg) override;
  // See CutTs (helper/cutter.h).
  Result<TsPtr> Cut(const std::string& name, float start, float length,
                    const Config& cfg) override;
  // See concatTs (helper/concat.h).
  Result<Mp4Content> Join(const std::vector<TsPtr>& tsList, const std::string& mp4Name,
                          const Config& cfg, const SessionContent& session) override;
};

}  // namespace recmux
