#pragma once
// The configuration check.

#include "base/result.h"
#include "session/records.h"

namespace recmux {

// Checks cfg: input folder, output folder (defaulted to the input path and created when
// missing) and strategy. Once they pass, both paths get a trailing "/" when they have
// none, and "./" in front when they begin with "-".
Error Check(Config& cfg);

}  // namespace recmux
