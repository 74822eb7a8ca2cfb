#pragma once

#include <string>

namespace recmux {

// `seconds` in fixed notation with two decimals, correctly rounded (1.7f widened gives 1.70).
std::string TwoDecimals(double seconds);

// The name of a filler of `seconds` in session `sid`: "tmp_" sid "_" seconds with two
// decimals, correctly rounded, ".ts" (4.004 in s1 gives tmp_s1_4.00.ts).
std::string FillerName(const std::string& sid, double seconds);

}  // namespace recmux
