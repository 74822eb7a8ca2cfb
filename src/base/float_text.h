#pragma once

#include <string>

namespace recmux {

// `v` taken as a 32-bit float, in the shortest fixed notation that reads back as that
// same float: 4.004 gives "4.004", 6 gives "6", 0.1 gives "0.1". Values past the 32-bit
// range round to "+Inf"/"-Inf"; a NaN gives "NaN".
std::string ShortestFixed32(double v);

// `v` in fixed notation with `decimals` decimals, correctly rounded from its exact binary
// value, as printf's "%.Nf" writes it (a NaN gives "nan", the infinities "inf" and "-inf").
std::string FixedDecimals(double v, int decimals);

// `v` with two decimals, as filler names and the planner's log show lengths (1.7f widened
// gives "1.70", 4.004 gives "4.00").
std::string TwoDecimals(double v);

}  // namespace recmux
