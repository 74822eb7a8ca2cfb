/*
 * Composes a filler's name; lengths of one session that round alike share it.
 */
#include "session/filler_name.h"

#include "base/float_text.h"

namespace recmux {

std::string FillerName(const std::string& sid, double seconds) {
  return "tmp_" + sid + "_" + TwoDecimals(seconds) + ".ts";
}

}  // namespace recmux
