#pragma once
// The segment cutter: a re-encoded stretch of one segment of the input folder.

#include <string>

#include "base/result.h"
#include "session/made_files.h"
#include "session/records.h"

namespace recmux {

// Makes "cut_" + `name` in the work folder (files.folder()): `length` seconds of segment
// `name` of cfg.InputPath from `start`, by way of the temporary copy "temp_" + `name`
// there (each name shortened by FittingName where it would be too long for the work
// folder's file system); lists the cut in `files` as a temporary of the session. A failed run leaves neither file behind. `name` must be a
// bare file name (no '/').
Result<TsPtr> CutTs(const std::string& name, float start, float length, const Config& cfg,
                    MadeFiles& files);

}  // namespace recmux
