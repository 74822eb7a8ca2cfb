/*
 * Locks a folder through a non-blocking flock on its own descriptor, which then passes to the
 * caller along with the lock.
 */
#include "base/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace recmux {

bool LockFolder(const std::string& path, UniqueFd* held) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return true;  // the scan reports an unreadable folder in its own words
  int rc;
  while ((rc = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    *held = std::move(fd);
    return true;
  }
  // Other errors mean locking failed without a rival; fd closes on return and `*held` stays as it
  // was.
  return errno != EWOULDBLOCK;
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace recmux
