/*
 * Drains a view into a descriptor.
 */
#include "base/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace recmux {

bool WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno still holds write's reason, which WriteJoinList reads after a failure.
      return false;
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace recmux
