#pragma once
// Which streams each segment of a playlist carries, read from its transport tables
// (formats/ts_streams.h), a few kilobytes per segment and no ffmpeg run. The join's concat
// input takes each file's streams by their order, so a segment without the video of an
// audio-and-video recording would put its sound into the video track.

#include <optional>
#include <string>
#include <vector>

#include "formats/streams.h"
#include "session/records.h"

namespace recmux {

// The streams of each segment of `list` in the folder `inputPath`, as a join carries them
// (StreamSet::Joined); none for a lost segment, a file the tool made, and one whose tables
// cannot be read (the join's own checks then stand). The same read puts each segment's
// clock start in its record (clockStart) and, when `codecs` is given, the codecs its tables
// name in (*codecs)[i], audio and video in PMT order ("h264 aac"; empty where no kinds are
// known).
std::vector<std::optional<StreamSet>> SegmentKinds(const std::vector<TsPtr>& list,
                                                   const std::string& inputPath,
                                                   std::vector<std::string>* codecs = nullptr);

// The streams that most of `kinds` carry (the earliest of equally many); none when none is
// known.
std::optional<StreamSet> MostKinds(const std::vector<std::optional<StreamSet>>& kinds);

}  // namespace recmux
