#pragma once

#include <string_view>

namespace recmux {

// Writes all of `s` to `fd` with write(2), no buffer in between, retrying short writes and
// interruptions; false on an error.
bool WriteAll(int fd, std::string_view s);

}  // namespace recmux
