#pragma once
// The session loop: scan the input folder, then check, run and clean up each session.

#include "session/media.h"
#include "session/records.h"

namespace recmux {

// Handles every session of cfg.InputPath one after another, with a work folder of the
// run's own in cfg.OutputPath (session/work_folder.h), removed at the end. Ends the
// process with the fatal stop when the folder cannot be listed, holds no segment file, or
// the work folder cannot be made. A stop signal
// noted after the scan, between sessions, during a session (its runs pass the stop up)
// or at the end ends the loop: the files of the session in progress are removed and one
// line is logged. Returns that signal, or 0 when every session was handled.
int SessionLoop(const Config& cfg, MediaTool& media);

}  // namespace recmux
