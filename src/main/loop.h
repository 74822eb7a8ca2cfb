#pragma once
// The session loop: scan the input folder, then check, run and clean up each session.

#include "session/media.h"
#include "session/records.h"

namespace recmux {

// Handles every session of cfg.InputPath one after another. Ends the process with the
// fatal stop when the folder cannot be listed or holds no segment file, and by a noted
// stop signal after the scan, between sessions and at the end (helper/stop_run.h).
void SessionLoop(const Config& cfg, MediaTool& media);

}  // namespace recmux
