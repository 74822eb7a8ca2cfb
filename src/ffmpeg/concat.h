#pragma once
// The join: a list of files into one MP4.

#include <string>
#include <vector>

#include "base/result.h"
#include "session/made_files.h"
#include "session/media.h"
#include "session/records.h"

namespace recmux {

// Joins `entries` into cfg.OutputPath + `mp4Name` through the list file
// "tmp_" + mp4Name + ".txt" in cfg.InputPath, copying the streams or re-encoding them by
// the stream type of `layout`. The list file goes after a success and stays after a
// failed run; a failed run leaves no MP4 under the name unless an older one stood there
// that the run never opened.
Status concatTs(const std::vector<JoinEntry>& entries, const std::string& mp4Name,
                const VedioInfo& layout, const Config& cfg, MadeFiles& files);

}  // namespace recmux
