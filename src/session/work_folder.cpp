#include "session/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/errno_text.h"
#include "base/format.h"
#include "base/log.h"
#include "base/remove_tree.h"
#include "base/unique_fd.h"

namespace recmux {

namespace {

// Whether `name` is one that mkdtemp gives a work folder.
bool IsWorkFolderName(std::string_view name) {
  const std::string_view prefix = kWorkFolderPrefix;
  // The prefix has 8 characters, so a name must have 14, such as ".recmux-a1B2c3".
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// `folderPath` without its trailing "/" ("/" stays itself).
std::string WithoutTrailingSlash(const std::string& folderPath) {
  std::string p = folderPath;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The lock on this run's work folder. The process holds it until the folder goes (it
// goes with the process, SIGKILL included), so one place keeps it for the whole run.
UniqueFd& WorkFolderLock() {
  static UniqueFd held;
  return held;
}

// Why folder `name` of the folder open as `outFd` is no work folder that an earlier run
// left; empty when it is one. On success the folder's lock is left in *lock.
std::string NotStale(int outFd, const std::string& name, UniqueFd* lock) {
  UniqueFd dir(::openat(outFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return errno == ELOOP || errno == ENOTDIR ? "not a folder" : ErrnoText(errno);
  struct stat st;
  if (::fstat(dir.get(), &st) != 0) return ErrnoText(errno);
  if (st.st_uid != ::geteuid()) return "another user's";
  if (::fstatat(dir.get(), kWorkFolderMark, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != 0)
    return "no mark of a work folder in it";
  int rc;
  while ((rc = ::flock(dir.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0 && errno == EWOULDBLOCK) return "the work folder of a run still going";
  *lock = std::move(dir);  // a file system without locks: the output folder's lock holds
  return "";
}

}  // namespace

void RemoveStaleWorkFolders(const std::string& outputPath) {
  UniqueFd out(::open(outputPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!out.valid()) return;  // making the work folder says why
  std::vector<std::string> named;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(::dup(out.get())), ::closedir);
    if (!dir) return;
    while (const dirent* e = ::readdir(dir.get()))
      if (IsWorkFolderName(e->d_name)) named.emplace_back(e->d_name);
  }
  std::sort(named.begin(), named.end());
  std::vector<std::string> left;
  for (const std::string& name : named) {
    const std::string shown = outputPath + name;
    UniqueFd lock;
    if (std::string why = NotStale(out.get(), name, &lock); !why.empty()) {
      left.push_back(Format("left %s alone: %s", shown, why));
      continue;
    }
    if (Error err = RemoveTree(out.get(), name, shown))
      LOGF("failed remove the work folder of an earlier run: %v", *err);
    else
      LOGF("removed the work folder of an earlier run: %s", shown);
  }
  for (const std::string& line : left) LOGF("%s", line);
}

Result<std::string> MakeWorkFolder(const std::string& outputPath) {
  using R = Result<std::string>;
  const std::string pattern = outputPath + kWorkFolderPrefix + "XXXXXX";
  std::string path = pattern;
  if (::mkdtemp(path.data()) == nullptr) return R::Fail(PathError("mkdtemp", pattern, errno));
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const std::string markPath = path + "/" + kWorkFolderMark;
  UniqueFd mark(dir.valid() ? ::openat(dir.get(), kWorkFolderMark,
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                            : -1);
  if (!mark.valid()) {
    const int err = errno;
    ::rmdir(path.c_str());
    return R::Fail(PathError("create", markPath, err));
  }
  // Refused only by a file system without locks, where the output folder's lock holds.
  while (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0 && errno == EINTR) {
  }
  WorkFolderLock() = std::move(dir);
  return path + "/";
}

Error RemoveWorkFolder(const std::string& path) {
  const std::string folder = WithoutTrailingSlash(path);
  const size_t slash = folder.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  UniqueFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return PathError("remove", folder, errno);
  Error err = RemoveTree(fd.get(), name, folder);
  WorkFolderLock() = UniqueFd();
  return err;
}

}  // namespace recmux
