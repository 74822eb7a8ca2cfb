#pragma once
// The join: a list of files into one MP4, checked whole before it takes its name.

#include <string>
#include <vector>

#include "base/result.h"
#include "session/made_files.h"
#include "session/media.h"
#include "session/records.h"

namespace recmux {

// The name under which the join writes the MP4 `mp4Name` until it is checked: it ends in
// ".mp4", since the tool picks the format by the name.
std::string PartName(const std::string& mp4Name);

// Joins plan.entries into cfg.OutputPath + `mp4Name` through the list file
// "tmp_" + mp4Name + ".txt" in cfg.InputPath, copying the streams or re-encoding them by
// the stream type of `layout`. The tool writes PartName(mp4Name) in cfg.OutputPath; that
// file is renamed to the MP4's name (replacing whatever stood there, a link included,
// never writing through it) only when the tool ended well, named no input it could not
// open, and the file holds a movie header of plan.seconds within plan.tolerance.
// Otherwise it goes, an older MP4 stays as it was, and the join fails with the reason
// and the tool's last words; inputs it could not open are put in *unreadable by their
// position in plan.entries. The list file goes in either case.
Status concatTs(const JoinPlan& plan, const std::string& mp4Name, const VedioInfo& layout,
                const Config& cfg, MadeFiles& files, std::vector<size_t>* unreadable);

}  // namespace recmux
