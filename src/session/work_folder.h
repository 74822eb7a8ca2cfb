#pragma once
// The run's private work folder: made in the output folder (mkdtemp, mode 0700) when the
// sessions begin, it holds every file the run makes but its finished MP4s (fillers, cut
// copies and pieces, join lists, the links the lists name, the MP4 being written, which
// must be on the output folder's file system to be renamed into place). The input folder
// is only read. The folder goes when the run ends, after a stop too; one that a killed
// run left is removed by the next run on the output folder.

#include <string>

#include "base/result.h"

namespace recmux {

// The name that work folders start with; mkdtemp adds six letters and digits.
inline constexpr char kWorkFolderPrefix[] = ".recmux-";

// Removes the work folders that earlier runs left in `outputPath` (folders of this user
// named kWorkFolderPrefix and six letters or digits), logging each. The output folder's
// lock, held by the caller, tells that no other run is using them.
void RemoveStaleWorkFolders(const std::string& outputPath);

// Makes this run's work folder in `outputPath`; its path, ending in "/".
Result<std::string> MakeWorkFolder(const std::string& outputPath);

// Removes the work folder `path` (as MakeWorkFolder gave it) with everything in it.
Error RemoveWorkFolder(const std::string& path);

}  // namespace recmux
