#pragma once
// Test support: real sample media made with ffmpeg's lavfi sources, and ffprobe readings.
// Needs the installed ffmpeg and ffprobe (FindProgram).

#include <string>
#include <vector>

namespace recmux::testing {

// How far an MP4 may end from its plan. The join places every file by its planned length,
// so what remains is the first segment's own audio lead (measured: 0.02 s against the
// others' 0.06 to 0.08 s, which leaves everything after it up to 0.08 s later) and the last
// frame or audio packet (measured: +0.02 s to +0.09 s, whatever the streams, over 30 s and
// over 300 s alike). A dropped or uncut segment, or a missing filler, is off by far more.
inline constexpr double kLengthTolerance = 0.15;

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
  // The transport stream's service name (ffmpeg prints it among the input's metadata);
  // empty for ffmpeg's default.
  std::string serviceName = "";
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

// What a recording made by RecordHls shows.
struct HlsSource {
  StreamKind kind = StreamKind::AudioVideo;  // AudioVideo or AudioOnly
  // A 0.1 s 1 kHz beep and one white frame at 3 s, 8 s, 13 s, ... of the recording, with
  // silence and a test pattern between them; else a test pattern and a 440 Hz tone.
  bool markers = false;
};

// Records `seconds` of `source` as a recorder does, with ffmpeg's own HLS muxer: 2 s
// segments cut at keyframes (160x120, 25 fps, a keyframe every 2 s; 48 kHz stereo AAC), each
// segment's audio starting a little before its video. Puts the segments into folder `dir`,
// each named `prefix` + the 17-digit start time (Stamp) that the #EXTINF before it give from
// `startMs` on, and writes the playlist `dir`/`playlist` with the muxer's own header and
// #EXTINF lines. *planned gets the sum of the #EXTINF. Empty on success, else what failed.
std::string RecordHls(const std::string& dir, const std::string& playlist,
                      const std::string& prefix, int startMs, double seconds,
                      const HlsSource& source, double* planned);

// The times, in seconds of `path`, at which its beeps start (sound after at least 0.05 s of
// silence) and its white frames appear. Empty when there are none or decoding fails.
std::vector<double> FindBeeps(const std::string& path);
std::vector<double> FindFlashes(const std::string& path);

}  // namespace recmux::testing
