#pragma once
// The media tool that runs ./ffmpeg: the real MediaTool.

#include "session/media.h"

namespace recmux {

// Forwards each operation to paraseTsInfo, generateTs, CutTs and concatTs.
class FfmpegMedia : public MediaTool {
 public:
  // See helper/probe.h.
  Result<std::shared_ptr<VedioInfo>> paraseTsInfo(const std::string& path) override;
  // See helper/filler.h.
  Result<TsPtr> generateTs(const std::string& name, const VedioInfo& info, double seconds,
                           const Config& cfg) override;
  // See helper/cutter.h.
  Result<TsPtr> CutTs(const std::string& name, float start, float length,
                      const Config& cfg) override;
  // See helper/concat.h.
  Result<Mp4Content> concatTs(const std::vector<TsPtr>& tsList, const std::string& mp4Name,
                              const Config& cfg, const SessionContent& session) override;
};

}  // namespace recmux
