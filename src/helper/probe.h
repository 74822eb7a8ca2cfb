#pragma once
// The stream probe: which streams a segment carries, with the values a filler needs.

#include <memory>
#include <string>

#include "base/result.h"
#include "session/records.h"

namespace recmux {

// Runs "./ffmpeg -i PATH" and reads its stream description lines into a new VedioInfo.
// A stop signal noted during the run ends the process (helper/stop_run.h), cleaning up
// in cfg.InputPath.
Result<std::shared_ptr<VedioInfo>> paraseTsInfo(const std::string& path, const Config& cfg);

// Reads the stream lines of `report` (the tool's merged output). `shown` is the command
// line named in error messages, `path` the probed file named when no stream is known.
Result<VedioInfo> ParseStreamReport(const std::string& report, const std::string& shown,
                                    const std::string& path);

}  // namespace recmux
