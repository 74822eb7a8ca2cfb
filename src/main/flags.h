#pragma once
// The program's six command-line options.

#include "base/options.h"
#include "session/records.h"

namespace recmux {

// Registers inputPath, outputPath, disableTranscoding, concatM3u8, concatStrategy and
// ignoreNotExist in this order, bound to their fields of `cfg`, writing the defaults.
void RegisterFlags(FlagSet& set, Config& cfg);

}  // namespace recmux
