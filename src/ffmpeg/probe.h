#pragma once
// The stream probe: which streams a segment carries, with the values a filler needs.

#include <memory>
#include <string>

#include "base/result.h"
#include "session/made_files.h"
#include "session/records.h"

namespace recmux {

// Runs "./ffmpeg -i PATH" and reads its stream description lines into a new VedioInfo.
// The probe writes nothing; `files` is the session's ledger that every run goes through.
Result<std::shared_ptr<VedioInfo>> paraseTsInfo(const std::string& path, MadeFiles& files);

// Reads the stream lines of `report` (the tool's merged output): the lines that begin
// with "Stream #" after leading blanks; no other line is looked at. `shown` is the command
// line named in error messages, `path` the probed file named when no stream is known.
Result<VedioInfo> ParseStreamReport(const std::string& report, const std::string& shown,
                                    const std::string& path);

}  // namespace recmux
