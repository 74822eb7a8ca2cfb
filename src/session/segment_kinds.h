#pragma once
// Which kinds of stream (video, audio) each segment of a playlist carries, read from its
// transport tables (base/ts_streams.h), a few kilobytes per segment and no ffmpeg run. The
// join's concat input takes each file's streams by their order, so a segment without the
// video of an audio-and-video recording would put its sound into the video track.

#include <string>
#include <vector>

#include "session/records.h"

namespace recmux {

// Kinds of stream, as bits.
inline constexpr int kVideoKind = 1;
inline constexpr int kAudioKind = 2;

// The kinds of stream type `streamType` (VedioInfo): 0 audio, 1 video, 2 both.
int KindsOfType(int64_t streamType);

// The kinds in words: "audio and video", "video only", "audio only", "no audio or video".
std::string KindsText(int kinds);

// The kinds of each segment of `list` in the folder `inputPath`: -1 for a lost segment, a
// file the tool made, and one whose tables cannot be read (the join's own checks then
// stand). The same read puts each segment's clock start in its record (clockStart).
std::vector<int> SegmentKinds(const std::vector<TsPtr>& list, const std::string& inputPath);

// The kinds that most of `kinds` carry (the earliest of equally many); -1 when none is
// known.
int MostKinds(const std::vector<int>& kinds);

}  // namespace recmux
