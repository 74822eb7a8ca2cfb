#pragma once
// A finished file takes its name so that a power loss cannot undo it, and so that it keeps
// who may read the older file of that name.

#include <string>

#include "base/result.h"
#include "base/unique_fd.h"

namespace recmux {

// Renames the finished file `from` to `to`, replacing what stands there (a link included,
// never written through). First it takes the group and the permission bits (rwx for
// user, group and others) of the regular file at `to`, where the process may set them
// (else it keeps those it was made with: the umask's), and is synced to the disk; after
// the rename, the folder of `to` is synced, so that the new name is on the disk too once
// this returns. Fails with the system's reason; a failure before the rename leaves both
// files as they were.
Error PublishFile(const std::string& from, const std::string& to);

// Starts the writing to the disk of what another process has written so far of the file at
// `path`, while it writes on, so that PublishFile's sync of it has little left to wait for
// (a 500 MB MP4 synced only once made waits about 0.17 s here). A hint only: a file not
// there yet, or a file system that takes no such hint, changes nothing.
class EarlyWriteback {
 public:
  explicit EarlyWriteback(std::string path) : path_(std::move(path)) {}
  // Starts the writing of what is not on the disk yet; does not wait for it to end.
  void Push();

 private:
  std::string path_;
  UniqueFd fd_;
};

}  // namespace recmux
