#pragma once
// Test support: snapshots of a test's folders, to tell what a run of the program changed.

#include <map>
#include <string>
#include <vector>

namespace recmux::testing {

// Every entry below a test's top folder, by path relative to the working folder
// TOP/work ("in/a.ts"; "." for the working folder itself, "../x" for the other entries
// of TOP): its kind, mode and content or link target. Links are not followed.
using Snapshot = std::map<std::string, std::string>;

// The snapshot of top folder `top`, whose working folder is `top`/work.
Snapshot TakeSnapshot(const std::string& top);

// The entries that differ between `before` and `after`, as "made: PATH",
// "removed: PATH" or "changed: PATH", in path order.
std::vector<std::string> Differences(const Snapshot& before, const Snapshot& after);

}  // namespace recmux::testing
