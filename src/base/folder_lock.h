#pragma once
// One run per folder: an exclusive lock on the folder itself (flock on a read-only
// descriptor of it), so no file is ever created in it for the purpose.

#include <string>

#include "base/unique_fd.h"

namespace recmux {

// Tries, without waiting, to lock folder `path` exclusively; on success `*held` keeps the
// lock (close-on-exec) for as long as it stays open. False only when another process
// holds the lock. A folder that cannot be opened, or a file system that refuses such
// locks (some network ones), gives true with `*held` empty: the run goes on unlocked.
bool LockFolder(const std::string& path, UniqueFd* held);

// Whether `a` and `b` name the same folder, however spelled (the same device and inode).
bool SameFolder(const std::string& a, const std::string& b);

}  // namespace recmux
