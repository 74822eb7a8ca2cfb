#include "session/records.h"

namespace recmux {

Config config;
std::vector<std::string> waitToDel;

}  // namespace recmux
