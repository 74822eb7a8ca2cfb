#pragma once
// Finding and running the media tool: the program "./ffmpeg" in the working folder.

#include <string>
#include <vector>

#include "base/process.h"

namespace recmux {

// The tool's path, relative to the working folder; the search path is never used.
inline const std::string kFfmpeg = "./ffmpeg";

// True when ./ffmpeg exists (a link is followed), is not a folder and has an execute bit.
bool FfmpegPresent();

// Runs ./ffmpeg with `args` (without the program name), standard input empty, and waits
// for it. Standard output is captured; standard error goes where `stderrMode` says.
ProcessResult RunFfmpeg(const std::vector<std::string>& args,
                        StderrMode stderrMode = StderrMode::Discard);

// Why a run of ./ffmpeg failed: "exit status 1", "signal: killed",
// "fork/exec ./ffmpeg: permission denied"; empty for a successful run.
std::string FfmpegReason(const ProcessResult& result);

}  // namespace recmux
