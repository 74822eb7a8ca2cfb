#pragma once
// The media tool that runs ./ffmpeg: the real MediaTool.

#include "base/progress_line.h"
#include "session/media.h"

namespace recmux {

// Forwards each operation to paraseTsInfo, generateTs, CutTs and concatTs.
class FfmpegMedia : public MediaTool {
 public:
  // Joins show their progress on `progress` when given (standard error is a terminal).
  explicit FfmpegMedia(ProgressLine* progress = nullptr) : progress_(progress) {}

  // See paraseTsInfo (ffmpeg/probe.h).
  Result<std::shared_ptr<VedioInfo>> Probe(const std::string& path, MadeFiles& files) override;
  // See generateTs (ffmpeg/filler.h).
  Result<TsPtr> MakeFiller(const std::string& name, const VedioInfo& info, double seconds,
                           const Config& cfg, MadeFiles& files) override;
  // See CutTs (ffmpeg/cutter.h).
  Result<TsPtr> Cut(const std::string& name, float start, float length, const VedioInfo& info,
                    const Config& cfg, MadeFiles& files) override;
  // See concatTs (ffmpeg/concat.h).
  Status Join(const JoinPlan& plan, const std::string& mp4Name, const VedioInfo& layout,
              const Config& cfg, MadeFiles& files, std::vector<size_t>* unreadable) override;

 private:
  ProgressLine* progress_;
};

}  // namespace recmux
