#pragma once
// Test support: real sample media made with ffmpeg's lavfi sources, and ffprobe readings.
// Needs the installed ffmpeg and ffprobe (FindProgram).

#include <string>
#include <vector>

namespace recmux::testing {

// Which streams a sample segment carries.
enum class StreamKind { AudioVideo, VideoOnly, AudioOnly };

// The shape of sample segments. Keep frames tiny so that tests stay fast.
struct SegmentShape {
  StreamKind kind = StreamKind::AudioVideo;
  std::string size = "160x120";  // frame size
  int fps = 25;
  int sampleRate = 48000;
  std::string channelLayout = "stereo";
  // Tag the video with bt709 TV-range colour information and a 1:1 sample aspect ratio,
  // as camera streams carry; ffmpeg then describes the pixel format as
  // "yuv420p(tv, bt709, progressive)", commas inside parentheses.
  bool colourInfo = false;
};

// Writes one segment per name into folder `dir`, `seconds` long each: H.264 test
// pattern video and AAC sine audio in MPEG-TS, with time stamps running on from
// segment to segment as in one recording. Empty on success, else what failed.
std::string GenerateSegments(const std::string& dir, const std::vector<std::string>& names,
                             double seconds, const SegmentShape& shape = {});

// Why tests over real media cannot run here ("ffmpeg is not installed, ..."); empty when
// ffmpeg and ffprobe are both installed. Such tests skip with this message; the test
// command installs both (scripts/setup), so they run wherever it runs.
std::string MissingMediaTools();

// Makes `dir`/ffmpeg a symbolic link to the installed ffmpeg; false when there is none.
bool LinkRealFfmpeg(const std::string& dir);

// One stream of a media file as ffprobe reports it; fields a stream lacks stay empty.
struct ProbedStream {
  std::string type;  // "video", "audio", ...
  std::string codec;
  std::string width, height;
  std::string frameRate;  // as a fraction: "25/1"
  std::string sampleRate;
  std::string channelLayout;
};

// The streams of `path` in file order; empty when ffprobe fails.
std::vector<ProbedStream> ProbeStreams(const std::string& path);

// The container duration of `path` in seconds; negative when ffprobe fails.
double ProbeDuration(const std::string& path);

}  // namespace recmux::testing
