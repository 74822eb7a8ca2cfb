#pragma once
// Which streams a file carries, said one way for the whole program: the transport tables
// (formats/ts_streams.h), the stream probe (VedioInfo.streams), the segment kinds and the
// fillers all count video streams, audio tracks and other streams (data, subtitles) here.

#include <cstdint>
#include <string>

namespace recmux {

// What an elementary stream carries.
enum class EsKind { Video, Audio, Other };

// How many streams of each kind a file carries.
struct StreamSet {
  // Constructors, not an aggregate: a bare number where a set is due does not compile.
  constexpr StreamSet() = default;
  constexpr StreamSet(int video, int audio, int other) : video(video), audio(audio), other(other) {}

  int video = 0;  // video streams
  int audio = 0;  // audio tracks
  int other = 0;  // data, subtitles, teletext, ...

  // Counts one more stream of `kind`.
  void Add(EsKind kind);
  // True when some stream is of `kind`.
  bool Has(EsKind kind) const;

  // The streams a join carries into an MP4 today: the first video stream and the first
  // audio track, nothing else. Files agree for a join when these agree.
  StreamSet Joined() const;

  // The probe's stream type of the streams' documents: 2 audio and video, 1 video only,
  // 0 audio only (or none). The argument tables of the filler and the join are keyed by it.
  int64_t streamType() const;

  bool operator==(const StreamSet&) const = default;
};

// One video stream and one audio track; one video stream; one audio track.
inline constexpr StreamSet kAudioAndVideo{1, 1, 0};
inline constexpr StreamSet kVideoOnly{1, 0, 0};
inline constexpr StreamSet kAudioOnly{0, 1, 0};

// What a join carries of `s`, in words: "audio and video", "video only", "audio only",
// "no audio or video".
std::string JoinedText(const StreamSet& s);

}  // namespace recmux
