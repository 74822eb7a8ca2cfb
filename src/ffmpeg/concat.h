#pragma once
// The join: a list of files into one MP4, checked whole before it takes its name.

#include <string>
#include <vector>

#include "base/progress_line.h"
#include "base/result.h"
#include "session/made_files.h"
#include "session/media.h"
#include "session/records.h"

namespace recmux {

// Joins plan.entries into cfg.OutputPath + `mp4Name`. Everything it writes but the MP4 lies
// in the work folder (files.folder()): the list file "tmp_" + mp4Name + ".txt", which names
// each entry's file from the root through the file protocol, quoted, so that no recorded
// name or folder name reaches the list's syntax or ffmpeg's. The tool copies the streams
// or re-encodes them by the stream type of `layout`, writing the MP4 under its name in the
// work folder; it is renamed into the output folder (replacing whatever stood there, a link included, never writing through
// it) only when the tool ended well, named no input it could not open, and the file holds
// a movie header of plan.seconds within plan.tolerance. Otherwise it goes, an older MP4
// stays as it was, and the join fails with the reason and the tool's last words; inputs
// it could not open are put in *unreadable by their position in plan.entries. The list
// goes in either case. With a `progress` line (standard error is a terminal), the
// join's progress is shown on it while it runs (JoinProgressText) and left there after:
// "done" only for the MP4 made, else the last reading.
Status concatTs(const JoinPlan& plan, const std::string& mp4Name, const VedioInfo& layout,
                const Config& cfg, MadeFiles& files, std::vector<size_t>* unreadable,
                ProgressLine* progress = nullptr);

}  // namespace recmux
