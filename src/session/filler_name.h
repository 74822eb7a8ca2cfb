#pragma once

#include <string>

namespace recmux {

// The name of a filler of `seconds` in session `sid`: "tmp_" sid "_" seconds with two
// decimals, correctly rounded, ".ts" (4.004 in s1 gives tmp_s1_4.00.ts).
std::string FillerName(const std::string& sid, double seconds);

}  // namespace recmux
