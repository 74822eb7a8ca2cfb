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
// in the work folder (files.folder()). Segments whose clocks continue each other (their
// clockStart, ContinuousRuns) are read as one stream: each run is named by a run file
// ("tmp_" + mp4Name + "_NNNN.txt", RunFileLine) read through ffmpeg's concatf protocol. When
// all the entries are one run whose files fit the open-file limit, that run file, named
// "tmp_" + mp4Name + ".txt", is the tool's input; otherwise the list file of that name
// names each run (at most kMaxRunFiles files) and every other entry (fillers, cut pieces,
// segments off the clock) from the root through the file protocol, quoted, each with its
// planned length corrected so that the next entry's picture starts where the plan puts it.
// No recorded name or folder name reaches the list's syntax or ffmpeg's. The tool copies
// the streams or re-encodes them by the stream type of `layout`, writing the MP4 under its
// name in the work folder; it is renamed into the output folder (replacing whatever stood
// there, a link included, never writing through it) only when the tool ended well, named no
// input it could not open, and the file holds a movie header of plan.seconds within
// plan.tolerance. A join with runs that fails so is made again with every entry on its own,
// so that ffmpeg names what it cannot read. Otherwise the MP4 goes, an older MP4 stays as it
// was, and the join fails with the reason and the tool's last words; inputs it could not
// open are put in *unreadable by their position in plan.entries. The list and the run files
// go in either case. With a `progress` line (standard error is a terminal), the join's
// progress is shown on it while it runs (JoinProgressText) and left there after: "done"
// only for the MP4 made, else the last reading.
Status concatTs(const JoinPlan& plan, const std::string& mp4Name, const VedioInfo& layout,
                const Config& cfg, MadeFiles& files, std::vector<size_t>* unreadable,
                ProgressLine* progress = nullptr);

}  // namespace recmux
