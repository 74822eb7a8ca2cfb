#pragma once
// The run's private work folder: made in the output folder (mkdtemp, mode 0700) when the
// sessions begin, it holds every file the run makes but its finished MP4s (fillers, cut
// copies and pieces, join lists, the MP4 being written, which must be on the output
// folder's file system to be renamed into place). The input folder is only read. The
// folder goes when the run ends, after a stop too; one that a killed run left is removed
// by the next run on the output folder. It is known for one by a mark inside it and by a
// lock that its run holds on it, so that no folder of anyone else is ever taken for one.

#include <string>

#include "base/result.h"

namespace recmux {

// The name that work folders start with; mkdtemp adds six letters and digits.
inline constexpr char kWorkFolderPrefix[] = ".recmux-";

// The mark of a work folder: an empty regular file of this name inside it (empty, so that
// a full file system still takes it).
inline constexpr char kWorkFolderMark[] = ".recmux-work-folder";

// Removes the work folders that earlier runs left in `outputPath`, logging each: folders
// of this user named kWorkFolderPrefix and six letters or digits, that hold the mark, and
// that no run holds locked (the output folder's lock, held by the caller, tells the same
// where the file system takes locks). Anything else so named is left alone, with one
// line that says why.
void RemoveStaleWorkFolders(const std::string& outputPath);

// Makes this run's work folder in `outputPath`, marked, and locks it for as long as the
// process lives (or until RemoveWorkFolder); its path, ending in "/".
Result<std::string> MakeWorkFolder(const std::string& outputPath);

// Removes the work folder `path` (as MakeWorkFolder gave it) with everything in it, and
// lets its lock go.
Error RemoveWorkFolder(const std::string& path);

}  // namespace recmux
