#pragma once
// The session loop: scan the input folder, then take each session down its road
// (session/run.h), stop when a signal says so, and report each outcome in the log.

#include "session/media.h"
#include "session/outcome.h"
#include "session/records.h"

namespace recmux {

// Handles every session of cfg.InputPath one after another, with a work folder of the
// run's own in cfg.OutputPath (session/work_folder.h), removed at the end, and returns
// what happened. A folder that cannot be listed, holds no segment file, or where the work
// folder cannot be made gives a fatal outcome (logged by EndOfRun). A stop signal noted
// after the scan, between sessions, during a session (its runs pass the stop up) or at
// the end ends the loop: the files of the session in progress are removed and one line
// is logged.
// `startedAt` is the run's start (wall clock); 0 for now.
RunOutcome SessionLoop(const Config& cfg, MediaTool& media, int64_t startedAt = 0);

// How the process ends after `out`: the fatal stop (logged here, exit status 2) does not
// return; else the signal to end by, or 0.
int EndOfRun(const RunOutcome& out);

}  // namespace recmux
