#pragma once
// The configuration check.

#include "base/result.h"
#include "session/records.h"

namespace recmux {

// Checks cfg: input folder, output folder (defaulted to the input path and created when
// missing) and strategy.
Error Check(Config& cfg);

}  // namespace recmux
