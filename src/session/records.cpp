#include "session/records.h"

namespace recmux {

std::vector<std::string> waitToDel;

}  // namespace recmux
