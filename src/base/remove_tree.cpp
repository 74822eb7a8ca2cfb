#include "base/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/errno_text.h"

namespace recmux {

namespace {

// How deep the removal goes: the tool's own folders are one level deep; a deeper tree is
// no folder of the tool's.
constexpr int kMaxDepth = 16;

Error Remove(int parentFd, const std::string& name, const std::string& shown, int depth) {
  if (::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT) return std::nullopt;
  if (errno != EISDIR && errno != EPERM) return PathError("remove", shown, errno);
  // A folder (Linux says EISDIR; POSIX allows EPERM): empty it, then remove it.
  if (depth >= kMaxDepth) return PathError("remove", shown, ELOOP);
  const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return PathError("remove", shown, errno);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
  if (!dir) {
    const int err = errno;
    ::close(fd);
    return PathError("remove", shown, err);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  if (errno != 0) return PathError("remove", shown, errno);
  for (const std::string& n : names)
    if (Error err = Remove(::dirfd(dir.get()), n, shown + "/" + n, depth + 1)) return err;
  if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    return PathError("remove", shown, errno);
  return std::nullopt;
}

}  // namespace

Error RemoveTree(int parentFd, const std::string& name, const std::string& shown) {
  return Remove(parentFd, name, shown, 0);
}

}  // namespace recmux
