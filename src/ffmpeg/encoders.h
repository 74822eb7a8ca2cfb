#pragma once
// Which encoders make files that join with a recording's segments: the fillers' encoders,
// chosen by the codecs the probe named, and the arguments that re-encode a join to one
// shape.

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "session/records.h"

namespace recmux {

// The encoder arguments for a filler's video that joins with video of `info` (its codec,
// profile and pixel format): h264 by libx264, hevc by libx265, mpeg2video by its own; a
// layout whose codec the probe did not name gets libx264. Fails naming a codec that no
// encoder here makes.
Result<std::vector<std::string>> FillerVideoEncoder(const VedioInfo& info);

// The same for a filler's audio: aac, ac3, eac3, mp2, and mp3 (by libmp3lame); an unnamed
// codec gets aac.
Result<std::vector<std::string>> FillerAudioEncoder(const VedioInfo& info);

// The arguments that re-encode a join into `shape` whatever the shape of its files: H.264
// of its frame size (pictures of another aspect kept whole, with bars; an odd size padded
// to the even one H.264 needs), sample aspect ratio, field order, rate and 8-bit 4:2:0,
// AAC of its sample rate and channel layout. For the streams `shape` has.
std::vector<std::string> ConformingCodecArgs(const VedioInfo& shape);

// What a plain re-encode of video of `info` to H.264 needs beyond "-c:v libx264": an odd
// frame size padded by a line or column of black (libx264 takes no odd 4:2:0 size, and
// nothing of the picture is lost), and interlaced coding in the recording's field order
// (otherwise the MP4 says progressive and players do not deinterlace). Empty for an even,
// progressive recording. The sample aspect ratio passes through by itself.
std::vector<std::string> KeepPictureArgs(const VedioInfo& info);

}  // namespace recmux
