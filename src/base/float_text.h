#pragma once

#include <string>

namespace recmux {

// `v` taken as a 32-bit float, in the shortest fixed notation that reads back as that
// same float: 4.004 gives "4.004", 6 gives "6", 0.1 gives "0.1". Values past the 32-bit
// range round to "+Inf"/"-Inf"; a NaN gives "NaN".
std::string ShortestFixed32(double v);

}  // namespace recmux
