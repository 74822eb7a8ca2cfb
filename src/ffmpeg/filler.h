#pragma once
// The filler generator: black video, silent audio or both, of a given length.

#include <string>

#include "base/result.h"
#include "session/made_files.h"
#include "session/records.h"

namespace recmux {

// Makes the filler `name` in the work folder (files.folder()), `seconds` long, shaped
// after `info` and in its codecs (ffmpeg/encoders.h; fails naming a codec that no encoder
// makes), and lists it in `files` as a temporary of the session; a failed run leaves no
// file behind. Name it with FillerName (session/names.h); a name too long for the work
// folder's file system is shortened by FittingName (the record carries the name made).
Result<TsPtr> generateTs(const std::string& name, const VedioInfo& info, double seconds,
                         const Config& cfg, MadeFiles& files);

}  // namespace recmux
