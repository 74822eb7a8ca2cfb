#pragma once
// What sets one program of the package apart from the other: both run one input folder
// the same way (main/main.cpp); recmux adds nothing (main/recmux_program.cpp), and
// recmux-result writes the run's outcome as JSON to the file given with -result
// (main/result_program.cpp). Each program links exactly one of the two.

#include "base/options.h"
#include "session/outcome.h"

namespace recmux {

// Registers the program's own options, after the six.
void RegisterProgramFlags(FlagSet& set);

// Called once with the run's outcome, right before the process ends by it (the fatal
// stop, a stop signal, or exit status 0).
void AtEndOfRun(const RunOutcome& out);

}  // namespace recmux
