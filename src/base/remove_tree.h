#pragma once
// Removing a folder with everything in it, without ever following a link: each level is
// opened relative to the one above it (O_NOFOLLOW), so a link planted anywhere inside, or
// put in place of a folder while the removal runs, is removed as a link and nothing
// outside the folder is touched.

#include <string>

#include "base/result.h"

namespace recmux {

// Removes the entry `name` of the open folder `parentFd`, and when it is a folder,
// everything in it first. The first failure is returned ("remove PATH: REASON", PATH
// being `shown` with the names below it); an entry already gone counts as removed.
Error RemoveTree(int parentFd, const std::string& name, const std::string& shown);

}  // namespace recmux
