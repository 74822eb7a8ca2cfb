#pragma once
// Ending the run after a stop signal (base/stop_signal.h): what the run was making is
// removed, one line is logged, and the process ends by the same signal, so that the
// caller sees it (a shell shows 130 after Ctrl-C, 143 after SIGTERM).

#include <optional>
#include <string>
#include <vector>

#include "base/file_stamp.h"

namespace recmux {

// A file that the media operation in progress may leave behind.
struct FileAtStake {
  std::string path;
  // What stood at `path` before the operation: the file goes only when it has changed
  // since. None: the run made the file itself, so it goes in any case.
  std::optional<FileStamp> before;
};

// Returns when no stop signal has been noted. Otherwise removes the session's temporary
// files (the names of waitToDel, in `inputPath`) and the files of `atStake` that this
// run made, logs "stopped by SIGINT, removed [PATH ...]" (or "..., nothing removed"), and
// ends the process by the signal.
void StopIfSignalled(const std::string& inputPath, const std::vector<FileAtStake>& atStake = {});

}  // namespace recmux
