#include "session/filler_name.h"

#include <cstdio>

namespace recmux {

std::string FillerName(const std::string& sid, double seconds) {
  // glibc's printf rounds the exact binary value correctly; large values need room.
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.2f", seconds);
  std::string out = "tmp_" + sid + "_";
  out.append(buf, n > 0 ? static_cast<size_t>(n) : 0);
  out += ".ts";
  return out;
}

}  // namespace recmux
