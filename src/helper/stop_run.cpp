/*
 * Turns a noted stop signal into the end of the process, and returns at once when there is none.
 * Files are deleted and the outcome is logged before the process ends itself, as nothing can be
 * done afterwards.
 */
#include "helper/stop_run.h"

#include <unistd.h>

#include <cerrno>

#include "base/errno_text.h"
#include "base/format.h"
#include "base/log.h"
#include "base/stop_signal.h"
#include "session/records.h"

namespace recmux {

void StopIfSignalled(const std::string& inputPath, const std::vector<FileAtStake>& atStake) {
  const int sig = StopSignal();
  if (sig == 0) return;

  std::vector<std::string> removed, failed;
  auto remove = [&](const std::string& path) {
    if (::unlink(path.c_str()) == 0) {
      removed.push_back(path);
    } else if (errno != ENOENT) {  // a name listed twice, or a file never made
      failed.push_back(path + ": " + ErrnoText(errno));
    }
  };
  for (const std::string& name : waitToDel) remove(inputPath + name);
  waitToDel.clear();
  for (const FileAtStake& file : atStake) {
    if (!file.before || ChangedSince(file.path, *file.before)) remove(file.path);
  }

  // When the only unlink is refused, the line reads "stopped by SIGTERM, nothing removed; could
  // not remove [PATH: reason]".
  std::string line = Format("stopped by %s, ", StopSignalName(sig));
  line += removed.empty() ? "nothing removed" : Format("removed %v", removed);
  if (!failed.empty()) line += Format("; could not remove %v", failed);
  LOGF("%s", line);
  EndBySignal(sig);
}

}  // namespace recmux
