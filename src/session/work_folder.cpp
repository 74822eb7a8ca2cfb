/*
 * Creates a uniquely named folder under the output path, deletes it again, and sweeps up ones left
 * behind. The sweep must come before MakeWorkFolder, since it would match this run's own folder
 * too. Paths are joined by plain concatenation, so outputPath has to end in "/". Both removals
 * give RemoveTree an open parent descriptor and a bare name.
 */
#include "session/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/errno_text.h"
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

}  // namespace

void RemoveStaleWorkFolders(const std::string& outputPath) {
  UniqueFd out(::open(outputPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!out.valid()) return;  // making the work folder says why
  std::vector<std::string> stale;
  {
    // closedir closes the descriptor it works on, so the listing gets a duplicate; `out` is still
    // needed for fstatat and RemoveTree.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(::dup(out.get())), ::closedir);
    if (!dir) return;
    while (const dirent* e = ::readdir(dir.get())) {
      if (!IsWorkFolderName(e->d_name)) continue;
      struct stat st;
      // A link with a matching name is not followed, so it fails S_ISDIR and stays.
      if (::fstatat(out.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) stale.emplace_back(e->d_name);
    }
  }
  for (const std::string& name : stale) {
    const std::string shown = outputPath + name;
    if (Error err = RemoveTree(out.get(), name, shown))
      LOGF("failed remove the work folder of an earlier run: %v", *err);
    else
      LOGF("removed the work folder of an earlier run: %s", shown);
  }
}

Result<std::string> MakeWorkFolder(const std::string& outputPath) {
  const std::string pattern = outputPath + kWorkFolderPrefix + "XXXXXX";
  // mkdtemp overwrites the X's in place; `pattern` stays intact for the error text.
  std::string path = pattern;
  if (::mkdtemp(path.data()) == nullptr)
    return Result<std::string>::Fail(PathError("mkdtemp", pattern, errno));
  return path + "/";
}

Error RemoveWorkFolder(const std::string& path) {
  // With its slash left on, the path would split into an empty name; "/out/.recmux-a1B2c3/" gives
  // parent "/out/" and name ".recmux-a1B2c3".
  const std::string folder = WithoutTrailingSlash(path);
  const size_t slash = folder.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  UniqueFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return PathError("remove", folder, errno);
  return RemoveTree(fd.get(), name, folder);
}

}  // namespace recmux
