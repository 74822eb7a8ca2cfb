#include "session/filler_name.h"

#include <cstdio>

namespace recmux {

std::string TwoDecimals(double seconds) {
  // glibc's printf rounds the exact binary value correctly; large values need room.
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.2f", seconds);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string FillerName(const std::string& sid, double seconds) {
  return "tmp_" + sid + "_" + TwoDecimals(seconds) + ".ts";
}

}  // namespace recmux
