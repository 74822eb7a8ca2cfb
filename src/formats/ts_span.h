#pragma once
// How long an MPEG-TS file plays, from the time stamps of its audio and video packets: the
// first ones near its start and the last ones near its end, a few hundred kilobytes read
// and nothing decoded. A recorder that died while writing a segment leaves it shorter than
// its playlist says; this tells by how much.

#include <string>

#include "base/result.h"

namespace recmux {

// The seconds from the earliest to the latest presentation time stamp of the audio and
// video streams of the file at `path` (the first program's), read from its first and last
// bytes; the last frame's own duration is not counted. Fails with a message when the file
// cannot be read or shows no such time stamps.
Result<double> TsSpanSeconds(const std::string& path);

}  // namespace recmux
