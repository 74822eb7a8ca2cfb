#pragma once
// A finished file takes its name so that a power loss cannot undo it, and so that it keeps
// who may read the older file of that name.

#include <string>

#include "base/result.h"

namespace recmux {

// Renames the finished file `from` to `to`, replacing what stands there (a link included,
// never written through). First it takes the group and the permission bits (rwx for
// user, group and others) of the regular file at `to`, where the process may set them
// (else it keeps those it was made with: the umask's), and is synced to the disk; after
// the rename, the folder of `to` is synced, so that the new name is on the disk too once
// this returns. Fails with the system's reason; a failure before the rename leaves both
// files as they were.
Error PublishFile(const std::string& from, const std::string& to);

}  // namespace recmux
