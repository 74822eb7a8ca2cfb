#include "base/publish_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/errno_text.h"
#include "base/unique_fd.h"

namespace recmux {

namespace {

// The folder of `path`: all up to its last "/", or "." for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// A file system that cannot sync a folder says so with one of these: nothing to wait for.
bool SyncUnsupported(int err) { return err == EINVAL || err == ENOTSUP || err == EROFS; }

}  // namespace

Error PublishFile(const std::string& from, const std::string& to) {
  UniqueFd fd(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return PathError("open", from, errno);
  struct stat older;
  if (::lstat(to.c_str(), &older) == 0 && S_ISREG(older.st_mode)) {
    // The group first: a change of group may clear permission bits. Either may be refused
    // (a group the process is no member of): the file then keeps what it was made with.
    struct stat made;
    if (::fstat(fd.get(), &made) == 0 && made.st_gid != older.st_gid) (void)::fchown(fd.get(), -1, older.st_gid);
    (void)::fchmod(fd.get(), older.st_mode & 0777);
  }
  if (::fsync(fd.get()) != 0) return PathError("fsync", from, errno);
  if (::rename(from.c_str(), to.c_str()) != 0) return PathError("rename", from, errno);
  const std::string folder = FolderOf(to);
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return PathError("open", folder, errno);
  if (::fsync(dir.get()) != 0 && !SyncUnsupported(errno)) return PathError("fsync", folder, errno);
  return std::nullopt;
}

void EarlyWriteback::Push() {
  if (!fd_.valid()) fd_.reset(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd_.valid()) (void)::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace recmux
