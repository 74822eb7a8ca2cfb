#pragma once
// The media operations that the session run and the planner reach. The real ones
// run ffmpeg (ffmpeg/ffmpeg_media.h); tests put a recording fake in their place. Every
// operation records the files it writes in the session's ledger, and passes a stop up as
// a stopped result.

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "session/made_files.h"
#include "session/records.h"

namespace recmux {

// One file of a join, in the input folder, and the seconds the join gives it on the
// timeline (its TsContent.listDuration; 0 for none: the tool then measures the file).
struct JoinEntry {
  std::string name;
  double seconds = 0;
};

class MediaTool {
 public:
  virtual ~MediaTool() = default;

  // Describes the streams of the segment at `path`.
  virtual Result<std::shared_ptr<VedioInfo>> Probe(const std::string& path, MadeFiles& files) = 0;

  // Makes the filler `name` of `seconds` in cfg.InputPath, shaped after `info`.
  virtual Result<TsPtr> MakeFiller(const std::string& name, const VedioInfo& info,
                                   double seconds, const Config& cfg, MadeFiles& files) = 0;

  // Makes "cut_" + `name` in cfg.InputPath: `length` seconds of segment `name` from `start`.
  virtual Result<TsPtr> Cut(const std::string& name, float start, float length,
                            const Config& cfg, MadeFiles& files) = 0;

  // Joins `entries`, in order, into the MP4 `mp4Name` in cfg.OutputPath, choosing the
  // codecs by `layout`.
  virtual Status Join(const std::vector<JoinEntry>& entries, const std::string& mp4Name,
                      const VedioInfo& layout, const Config& cfg, MadeFiles& files) = 0;
};

}  // namespace recmux
