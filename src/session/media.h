#pragma once
// The media operations that the session run and the planner reach. The real ones
// run ffmpeg (helper/ffmpeg_media.h); tests put a recording fake in their place.

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "session/records.h"

namespace recmux {

class MediaTool {
 public:
  virtual ~MediaTool() = default;

  // Describes the streams of the segment at `path`.
  virtual Result<std::shared_ptr<VedioInfo>> Probe(const std::string& path,
                                                   const Config& cfg) = 0;

  // Makes the filler `name` of `seconds` in cfg.InputPath, shaped after `info`.
  virtual Result<TsPtr> MakeFiller(const std::string& name, const VedioInfo& info,
                                   double seconds, const Config& cfg) = 0;

  // Makes "cut_" + `name` in cfg.InputPath: `length` seconds of segment `name` from `start`.
  virtual Result<TsPtr> Cut(const std::string& name, float start, float length,
                            const Config& cfg) = 0;

  // Joins `tsList` into the MP4 `mp4Name` in cfg.OutputPath, with fillers named after
  // session.sid and shaped after its layout.
  virtual Result<Mp4Content> Join(const std::vector<TsPtr>& tsList, const std::string& mp4Name,
                                  const Config& cfg, const SessionContent& session) = 0;
};

}  // namespace recmux
