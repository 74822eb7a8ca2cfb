#pragma once
// The join: a list of segments, with fillers for stretches of lost ones, into one MP4.

#include <string>
#include <vector>

#include "base/result.h"
#include "session/records.h"

namespace recmux {

// Joins `tsList` into cfg.OutputPath + `mp4Name` through the list file
// "tmp_" + mp4Name + ".txt" in cfg.InputPath, putting a filler (named by FillerName
// with session.sid) in front of each present entry that follows lost ones.
Result<Mp4Content> concatTs(const std::vector<TsPtr>& tsList, const std::string& mp4Name,
                            const Config& cfg, const SessionContent& session);

}  // namespace recmux
