#pragma once
// Test support: real sample media made with ffmpeg's lavfi sources, and ffprobe readings.
// Needs the installed ffmpeg and ffprobe (FindProgram).

#include <map>
#include <string>
#include <vector>

#include "base/process.h"

namespace recmux::testing {

// How far an MP4 may end from its plan. The join places every file by its planned length,
// so what remains is the first segment's own audio lead (measured: 0.02 s against the
// others' 0.06 to 0.08 s, which leaves everything after it up to 0.08 s later) and the last
// frame or audio packet (measured: +0.02 s to +0.09 s, whatever the streams, over 30 s and
// over 300 s alike). A dropped or uncut segment, or a missing filler, is off by far more.
inline constexpr double kLengthTolerance = 0.15;

// The two ways of joining: re-encoded, and copied (with the option that asks for it).
struct JoinMode {
  const char* what;
  std::vector<std::string> args;
};
inline const JoinMode kJoinModes[] = {{"re-encoded", {}}, {"copied", {"-disableTranscoding"}}};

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

// Runs the installed ffmpeg with `args` (quiet, no questions): empty on success, else what
// failed.
std::string RunFfmpeg(const std::vector<std::string>& args);

// Why tests over real media cannot run here ("ffmpeg is not installed, ..."); empty when
// ffmpeg and ffprobe are both installed. Such tests skip with this message; the test
// command installs both (scripts/setup), so they run wherever it runs.
std::string MissingMediaTools();

// Runs the program `bin` in `dir` on its in/ and out/ folders with `args` more, under UTC
// (segment names are local times), its standard error captured.
ProcessResult RunInFolderUtc(const std::string& bin, const std::string& dir,
                             const std::vector<std::string>& args);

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
  std::string fieldOrder;  // "progressive", "tt", ...
  std::string sar, dar;    // "3:4"
};

// The streams of `path` in file order; empty when ffprobe fails.
std::vector<ProbedStream> ProbeStreams(const std::string& path);

// The seconds the transport stream `path`, cut short mid-way by its writer, plays in whole
// frames: from its earliest packet to the end of its latest, leaving out its last video
// packet (the frame the cut may have left half written); negative when ffprobe fails.
double WholeFramesDuration(const std::string& path);

// The container duration of `path` in seconds; negative when ffprobe fails.
double ProbeDuration(const std::string& path);

// What a recording made by RecordHls shows, and how it is encoded.
struct HlsSource {
  StreamKind kind = StreamKind::AudioVideo;  // AudioVideo or AudioOnly
  // A 0.1 s 1 kHz beep and one white frame at 3 s, 8 s, 13 s, ... of the recording, with
  // silence and a test pattern between them; else a test pattern and a 440 Hz tone.
  bool markers = false;
  // The video: its encoder ("libx264", or "libx265" with closed GOPs), frame size, rate,
  // frames from keyframe to keyframe (where the segments are cut), and no B-frames when
  // set (a 1 fps camera's stream).
  std::string videoEncoder = "libx264";
  std::string size = "160x120";
  int fps = 25;
  int gop = 50;
  bool noBFrames = false;
  // Appended to the test pattern's filters (",setsar=3/4"), and to the video encoder's
  // arguments ({"-flags", "+ildct+ilme"} for interlaced H.264).
  std::string videoFilter = "";
  std::vector<std::string> videoArgs = {};
  // The sound: its encoder ("aac", "ac3", ...), sample rate and channels.
  std::string audioEncoder = "aac";
  int sampleRate = 48000;
  int channels = 2;
  // A second audio track (the same sound at 44.1 kHz mono, as a second language), and a
  // data stream (bin_data, as timed metadata is carried) in every segment.
  bool secondAudio = false;
  bool dataStream = false;
  // Each #EXTINF written as whole seconds (rounded to the nearest, as a rounding writer
  // does) under this version line; the names keep the real start times.
  bool roundDurations = false;
  int version = 3;
  // The segments' target length, seconds (the muxer cuts at the first keyframe after it;
  // set `gop` to match).
  double segmentSeconds = 2;
};

// Records `seconds` of `source` as a recorder does, with ffmpeg's own HLS muxer: 2 s
// segments cut at keyframes (by default 160x120, 25 fps, a keyframe every 2 s; 48 kHz stereo
// AAC), each segment's audio starting a little before its video. Puts the segments into
// folder `dir`, each named `prefix` + the 17-digit start time (Stamp) that the exact #EXTINF
// before it give from `startMs` on, and writes the playlist `dir`/`playlist` with the
// muxer's own header and #EXTINF lines (rounded when asked). *planned gets the sum of the
// exact #EXTINF: the recording's real length. Empty on success, else what failed.
std::string RecordHls(const std::string& dir, const std::string& playlist,
                      const std::string& prefix, int startMs, double seconds,
                      const HlsSource& source, double* planned);

// Records `seconds` of a test pattern at `fps` (keyframes every `gop` frames, no B-frames) and,
// when `sound` is set, 48 kHz stereo AAC, with GStreamer's HLS sink (hlssink2, x264enc,
// voaacenc): segments of `gop` frames, whole-second #EXTINF as that sink writes them, the
// last one a frame short; with `decimals`, each written with three decimals ("3.000,") as
// the sink's later versions write it. The segments are named `prefix` + the 17-digit start
// time that their first time stamps give from `startMs` on. Empty on success, else what
// failed.
std::string RecordGstFrames(const std::string& dir, const std::string& playlist,
                            const std::string& prefix, int startMs, int seconds, int fps, int gop,
                            bool sound, bool decimals = false);

// As RecordHls, with GStreamer's hlssink2 (H.264 by x264enc with a keyframe every `gop`
// frames, AAC by avenc_aac, `source.segmentSeconds` a segment) in place of ffmpeg's muxer;
// markers, other codecs and rounding are not offered. Empty on success, else what failed.
std::string RecordGstHls(const std::string& dir, const std::string& playlist,
                         const std::string& prefix, int startMs, double seconds,
                         const HlsSource& source, double* planned);

// Why GStreamer recordings cannot be made here; empty when gst-launch-1.0 is installed.
std::string MissingGstreamer();

// How the timeline of an MP4 reads: its video frames' spacing, the dts warnings of its
// decoding, and where its sound's packets fail to meet.
struct Timeline {
  double frameMin = 0, frameMax = 0;  // the shortest and longest frame interval, seconds
  int frames = 0;
  int dtsWarnings = 0;    // "non monotonically increasing dts" when decoded whole
  int audioHoles = 0;     // sound packets starting more than 1 ms after the last one ended
  int audioOverlaps = 0;  // ... or more than 1 ms before
  double length = -1;     // the container duration
};

// The timeline of `path`; `length` stays negative when it cannot be read.
Timeline ReadTimeline(const std::string& path);

// One segment of a playlist as written: its name and its #EXTINF.
struct Listed {
  std::string name;
  double extinf;
};

// The segments the playlist at `path` lists, in order.
std::vector<Listed> ReadPlaylist(const std::string& path);

// Rewrites the segment at `path` with its sound alone (stream copy), as a recorder that
// lost its picture for a while writes it. Empty on success, else what failed.
std::string KeepOnlySound(const std::string& path);

// The times, in seconds of `path`, at which its beeps start (sound after at least 0.05 s of
// silence) and its white frames appear (mean luma above `luma`). Empty when there are none
// or decoding fails.
std::vector<double> FindBeeps(const std::string& path);
std::vector<double> FindFlashes(const std::string& path, double luma = 200);

// What ffmpeg's decoders say of `path` when it is decoded whole: the lines of
// "ffmpeg -v error -i PATH -f null -", less the null muxer's "non monotonically increasing
// dts" lines (frames of a copied join that round to one tick; no decoding error) and the
// "Last message repeated" lines after them. Failing that, one line saying why.
std::vector<std::string> DecoderErrors(const std::string& path);

// The packets of `path`, one line each (stream, time stamps, duration, size, checksum), as
// "ffmpeg -i PATH -map 0 -c copy -f framemd5 -" gives them without its header; or one line
// saying why they could not be read.
std::vector<std::string> PacketChecksums(const std::string& path);

// Joins the files `listed` (path, duration line's seconds) into `mp4` by stream copy with
// ffmpeg's concat input and a plain list `mp4` + ".txt" (a file line and a duration line
// each, nothing else): the join as ffmpeg does it unaided. Empty on success, else what failed.
std::string PlainCopyJoin(const std::vector<std::pair<std::string, double>>& listed,
                          const std::string& mp4);

// Joins the playlist `playlist` into `mp4` with ffmpeg's own playlist input and the codec
// arguments `codecs` (e.g. {"-c", "copy"}): the peer a join is measured against. Empty on
// success, else what failed.
std::string PlaylistJoin(const std::string& playlist, const std::string& mp4,
                         const std::vector<std::string>& codecs);

// The stretches of `path`, in seconds, whose picture is black (blackdetect, at least 0.5 s)
// or whose sound is silent (silencedetect, -60 dB, at least 0.5 s).
struct Span {
  double from, to;
};
std::vector<Span> BlackSpans(const std::string& path);
std::vector<Span> SilentSpans(const std::string& path);

// Whether one of `spans` covers from + slack to to - slack.
bool Covered(const std::vector<Span>& spans, double from, double to, double slack = 0.1);

// The frame sizes ("WxH") of every decoded frame of `path`'s first video stream, with how
// many frames have each.
std::map<std::string, int> DecodedFrameSizes(const std::string& path);

}  // namespace recmux::testing
