#include "session/config_check.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/errno_text.h"

namespace recmux {

namespace {

// `path` as the folder the user named: with a "/" at its end, since file names are put
// right after it, and with "./" in front of one that begins with "-", which ffmpeg would
// take for an option. An empty path stays empty.
void AsFolder(std::string& path) {
  if (path.empty()) return;
  if (path.back() != '/') path += '/';
  if (path.front() == '-') path.insert(0, "./");
}

}  // namespace

Error Check(Config& cfg) {
  struct stat st;
  if (::stat(cfg.InputPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return "inputPath is invaild";

  if (cfg.OutputPath.empty()) cfg.OutputPath = cfg.InputPath;

  if (::stat(cfg.OutputPath.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return "outputPath is not dir";
  } else if (errno == ENOENT) {
    // Only the last element is made; the mode is reduced by the umask.
    int rc;
    do {
      rc = ::mkdir(cfg.OutputPath.c_str(), 0777);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return PathError("mkdir", cfg.OutputPath, errno);
  }
  // Any other failed status query (a path element that is not a folder, no search
  // permission) is let through; the folder is neither made nor examined.

  if (cfg.ConcatStrategy != 0 && cfg.ConcatStrategy != 1) return "concat strategy is invaild";
  // The paths are checked as given, and kept as the folders they name.
  AsFolder(cfg.InputPath);
  AsFolder(cfg.OutputPath);
  return std::nullopt;
}

}  // namespace recmux
