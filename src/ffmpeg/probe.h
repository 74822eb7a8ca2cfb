#pragma once
// The stream probe's reading of ffmpeg's report (the probe itself: FfmpegMedia::paraseTsInfo).

#include <memory>
#include <string>

#include "base/result.h"
#include "session/made_files.h"
#include "session/records.h"

namespace recmux {

// Reads the stream lines of `report` (the tool's merged output): the lines that begin
// with "Stream #" after leading blanks; no other line is looked at. `shown` is the command
// line named in error messages, `path` the probed file named when no stream is known.
Result<VedioInfo> ParseStreamReport(const std::string& report, const std::string& shown,
                                    const std::string& path);

}  // namespace recmux
