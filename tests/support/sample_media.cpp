/*
 * Makes real sample recordings with ffmpeg and GStreamer for tests and reads finished media back
 * as numbers. The recorders let a muxer cut one continuous stream into a work folder, then move
 * the segments into the input folder under time-stamped names and write a matching playlist. The
 * readers run ffprobe or ffmpeg and parse the text they print. These tool runs go through
 * RunInstalled, which puts either the output or the failure message into the same string, so
 * makers can return that string as their error. Makers return an empty string on success, while
 * most readers fall back to an empty or negative result.
 */
#include "support/sample_media.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/process.h"
#include "support/testutil.h"

namespace recmux::testing {

namespace {

// Runs the installed `program` with `args`: true with its standard output in *out (and its
// standard error in *err, when given), or false with what failed in *out.
bool RunInstalled(const std::string& program, const std::vector<std::string>& args,
                  std::string* out, std::string* err = nullptr) {
  // Looked up on each call, so a program that is not installed comes back as an ordinary failure
  // message.
  std::string path = FindProgram(program);
  if (path.empty()) {
    *out = program + " is not installed";
    return false;
  }
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions opts;
  // Standard error is captured even when the caller passes no `err`, because the failure message
  // below quotes it.
  opts.stderrMode = StderrMode::Capture;
  ProcessResult r = RunProcess(argv, opts);
  // From here *out holds a message instead of output, and *err is left as it was. Callers must
  // test the return value before they parse *out.
  if (!r.ok()) {
    *out = program + " " + JoinList(args) + ": " + r.Reason(path) + "\n" + r.errOutput;
    return false;
  }
  *out = r.output;
  // A successful run can still have log text that matters: ffmpeg's detection filters and decoder
  // complaints are read from here.
  if (err) *err = r.errOutput;
  return true;
}

// The numbers that follow each `key` in `text`, in order.
// Every number in `text`, in order: ffprobe's csv lines ("1.234,0.021").
std::vector<double> Numbers(const std::string& text) {
  // For "1.234,0.021", strtod takes 1.234 and stops at the comma, the comma is stepped over as no
  // number starts there, and 0.021 follows. A field such as "N/A" adds nothing to the list.
  std::vector<double> out;
  const char* p = text.c_str();
  while (*p) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // No number starts here. Moving on by one character is what keeps the loop from standing
    // still.
    if (end == p) {
      ++p;
      continue;
    }
    // strtod also accepts the word "nan". Such a value is dropped because it has no place in an
    // order, and ReadTimeline sorts these lists.
    if (!std::isnan(v)) out.push_back(v);
    p = end;
  }
  return out;
}

// Collects the number right after each `key` in `text`, in order: "pts_time:0.04" with key
// "pts_time:" gives 0.04. strtod skips blanks before the number, so a key may be given with or
// without its trailing space. A key with no number after it adds 0, which keeps the positions in
// step with those of a second key.
std::vector<double> ValuesAfter(const std::string& text, const std::string& key) {
  std::vector<double> values;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    values.push_back(std::strtod(text.c_str() + at + key.size(), nullptr));
  return values;
}

// The streams of ffprobe's "flat" output: for each "streams.stream.N.KEY=VALUE" line,
// KEY and VALUE (quotes removed) go to stream N. Lines under "programs." repeat them.
std::vector<std::map<std::string, std::string>> FlatStreams(const std::string& text) {
  // For example, streams.stream.0.codec_type="video" stores "video" under "codec_type" in element
  // 0.
  const std::string prefix = "streams.stream.";
  std::vector<std::map<std::string, std::string>> streams;
  size_t from = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    from = nl == std::string::npos ? text.size() : nl + 1;
    // The prefix must stand at the very start of the line, which is what leaves out the repeats
    // under "programs.".
    if (line.rfind(prefix, 0) != 0) continue;
    size_t dot = line.find('.', prefix.size());
    size_t eq = line.find('=', prefix.size());
    // The dot that ends the stream number must come before the equals sign. A dot found only
    // inside the value does not count.
    if (dot == std::string::npos || eq == std::string::npos || dot > eq) continue;
    // strtoul stops at the dot after the number, so N needs no cutting out first.
    size_t index = std::strtoul(line.c_str() + prefix.size(), nullptr, 10);
    // Grows the list to hold stream N. A number that was passed over stays as an empty map, so an
    // element's position is always its stream number.
    if (index >= streams.size()) streams.resize(index + 1);
    std::string value = line.substr(eq + 1);
    // The length test keeps a value that is a single quote character from being taken as an
    // opening and a closing quote at once.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    streams[index][line.substr(dot + 1, eq - dot - 1)] = value;
  }
  return streams;
}

}  // namespace

// Runs ffmpeg once per name, so each file is an encoding of its own, and stops at the first
// failure with the earlier files left in place. The time offset grows with the index: with 2 s
// segments the third name starts at 4 s.
std::string GenerateSegments(const std::string& dir, const std::vector<std::string>& names,
                             double seconds, const SegmentShape& shape) {
  const bool video = shape.kind != StreamKind::AudioOnly;
  const bool audio = shape.kind != StreamKind::VideoOnly;
  for (size_t i = 0; i < names.size(); ++i) {
    std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    if (video) {
      args.insert(args.end(), {"-f", "lavfi", "-i",
                               Format("testsrc2=size=%s:rate=%d", shape.size, shape.fps)});
    }
    if (audio) {
      args.insert(args.end(),
                  {"-f", "lavfi", "-i",
                   Format("sine=frequency=440:sample_rate=%d", shape.sampleRate)});
    }
    // The lavfi sources have no end of their own. This limit stands after the inputs, so it
    // applies to the output and is what makes ffmpeg finish.
    args.insert(args.end(), {"-t", Format("%f", seconds)});
    // Encoder options must follow every "-i", since ffmpeg applies options to the next file named,
    // and here that is the output.
    if (video) {
      args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
      if (shape.colourInfo) {
        args.insert(args.end(), {"-vf", "setsar=1", "-color_primaries", "bt709", "-color_trc",
                                 "bt709", "-colorspace", "bt709", "-color_range", "tv"});
      }
    }
    if (audio) args.insert(args.end(), {"-c:a", "aac", "-channel_layout", shape.channelLayout});
    if (!shape.serviceName.empty()) args.insert(args.end(), {"-metadata", "service_name=" + shape.serviceName});
    // Each segment goes on where the one before it ended, as in a recording.
    args.insert(args.end(), {"-output_ts_offset", Format("%f", seconds * static_cast<double>(i)),
                             "-f", "mpegts", dir + "/" + names[i]});
    std::string out;
    if (!RunInstalled("ffmpeg", args, &out)) return out;
  }
  return "";
}

// Callers give the inputs, options and output only. The options put in front keep ffmpeg from
// reading the terminal, limit its log to errors and let it overwrite an existing output.
std::string RunFfmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  std::string out;
  return RunInstalled("ffmpeg", all, &out) ? "" : out;
}

// Runs `bin` with `dir` as its working folder, so the relative in/ and out/ mean the folders
// inside `dir`. The time zone is set to UTC so that times read as local do not depend on the
// machine. The result is handed back unjudged: the caller checks the exit and the output.
ProcessResult RunInFolderUtc(const std::string& bin, const std::string& dir,
                             const std::vector<std::string>& args) {
  std::vector<std::string> argv = {bin, "-inputPath=in/", "-outputPath=out/"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions opts;
  opts.stderrMode = StderrMode::Capture;
  opts.cwd = dir;
  opts.env = {"TZ=UTC"};
  return RunProcess(argv, opts);
}

std::string MissingMediaTools() {
  // The first missing tool is the one named, so with both absent the message speaks of ffmpeg.
  for (const char* tool : {"ffmpeg", "ffprobe"}) {
    if (FindProgram(tool).empty())
      return std::string(tool) + " is not installed: this test over real media is skipped "
             "(scripts/setup installs it)";
  }
  return "";
}

// Looks for the program before touching `dir`, so nothing is made there when ffmpeg is absent.
bool LinkRealFfmpeg(const std::string& dir) {
  std::string real = FindProgram("ffmpeg");
  if (real.empty()) return false;
  Symlink(real, dir + "/ffmpeg");
  return true;
}

// Asks for "flat" output, where each value carries its field name, so the result does not depend
// on the order in which ffprobe prints the fields.
std::vector<ProbedStream> ProbeStreams(const std::string& path) {
  std::string out;
  if (!RunInstalled("ffprobe",
                    {"-v", "error", "-show_entries",
                     "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,"
                     "channel_layout,field_order,sample_aspect_ratio,display_aspect_ratio",
                     "-of", "flat", path},
                    &out))
    return {};
  std::vector<ProbedStream> streams;
  // Taken by non-const reference because operator[] inserts an empty string for a field the stream
  // lacks, such as the width of a sound stream.
  for (auto& fields : FlatStreams(out)) {
    ProbedStream s;
    s.type = fields["codec_type"];
    s.codec = fields["codec_name"];
    s.width = fields["width"];
    s.height = fields["height"];
    s.frameRate = fields["r_frame_rate"];
    s.sampleRate = fields["sample_rate"];
    s.channelLayout = fields["channel_layout"];
    s.fieldOrder = fields["field_order"];
    s.sar = fields["sample_aspect_ratio"];
    s.dar = fields["display_aspect_ratio"];
    streams.push_back(s);
  }
  return streams;
}

// With "csv=p=0" ffprobe prints the bare value, so the whole output is one number.
double ProbeDuration(const std::string& path) {
  std::string out;
  if (!RunInstalled("ffprobe",
                    {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
                    &out))
    return -1;
  char* end = nullptr;
  double d = std::strtod(out.c_str(), &end);
  // Output that does not start with a number, such as "N/A", leaves `end` at the start and gives
  // -1, the same answer as a failed run.
  return end == out.c_str() || std::isnan(d) ? -1 : d;
}

// Measures from the earliest packet start to the latest packet end, over all streams, with the
// last video packet of the file left out. Three frames of 0.04 s at 0, 0.04 and 0.08 with no sound
// give 0.08, not 0.12. Sound that runs on past the picture still counts. Negative when ffprobe
// fails or no packet remains.
double WholeFramesDuration(const std::string& path) {
  std::string out;
  if (!RunInstalled("ffprobe", {"-v", "error", "-show_entries", "packet=codec_type,pts_time,duration_time", "-of",
                                "csv=p=0", path},
                    &out))
    return -1;
  struct Packet {
    bool video;
    double pts, duration;
  };
  std::vector<Packet> packets;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string type, pts, duration;
    // A line with fewer than three fields is no full packet entry and is passed over.
    if (!std::getline(fields, type, ',') || !std::getline(fields, pts, ',') || !std::getline(fields, duration, ','))
      continue;
    packets.push_back({type == "video", std::strtod(pts.c_str(), nullptr), std::strtod(duration.c_str(), nullptr)});
  }
  // Walks back from the end to the last video packet in file order and removes that one alone.
  // Testing before the decrement lets the unsigned index stop after 0 without wrapping.
  for (size_t i = packets.size(); i-- > 0;) {
    if (!packets[i].video) continue;
    packets.erase(packets.begin() + static_cast<long>(i));
    break;
  }
  if (packets.empty()) return -1;
  double from = packets[0].pts, to = packets[0].pts;
  // Packets are stored in decoding order and streams are interleaved, so neither the first nor the
  // last entry need be the extreme one.
  for (const Packet& p : packets) {
    from = std::min(from, p.pts);
    to = std::max(to, p.pts + p.duration);
  }
  return to - from;
}

// Declared ahead because both HLS recorders end by calling it. It empties and removes `work`, and
// sets *planned to the sum of the playlist's segment lengths as the muxer wrote them.
std::string AdoptHls(const std::string& work, const std::string& dir, const std::string& playlist,
                     const std::string& prefix, int startMs, const HlsSource& source, double* planned);

// Encodes one continuous stream and lets ffmpeg's HLS muxer cut it, so time stamps and encoder
// state run across the cuts, unlike the separate encodings of GenerateSegments. AdoptHls then
// renames the result. A failed encoding leaves the work folder behind.
std::string RecordHls(const std::string& dir, const std::string& playlist,
                      const std::string& prefix, int startMs, double seconds,
                      const HlsSource& source, double* planned) {
  const bool video = source.kind != StreamKind::AudioOnly;
  std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  if (video) {
    // With markers, the white frame falls at 3, 8, 13 s and so on. The window 2.999 to 3.039 takes
    // in the frame at 3.00 and leaves out the one at 3.04, with a millisecond to spare for
    // rounding.
    std::string pattern = Format("testsrc2=size=%s:rate=%d", source.size, source.fps);
    // One white frame where the time within each 5 s is 3 s (25 fps: frames 0.04 s apart).
    if (source.markers)
      pattern += ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(mod(t\\,5)\\,2.999\\,3.039)'";
    pattern += source.videoFilter;
    args.insert(args.end(), {"-f", "lavfi", "-i", pattern});
  }
  // With markers, the sound is silent but for a 0.1 s tone that starts at the same moments as the
  // white frame, so FindBeeps and FindFlashes can be compared to see whether sound and picture
  // stay together. The backslashes keep the commas from being read as separators between filters.
  const std::string sound =
      source.markers
          ? Format("aevalsrc=exprs='if(between(mod(t\\,5)\\,3\\,3.1)\\,0.5*sin(2*PI*1000*t)\\,0)':s=%d",
                   source.sampleRate)
          : Format("sine=frequency=440:sample_rate=%d", source.sampleRate);
  args.insert(args.end(), {"-f", "lavfi", "-i", sound, "-t", Format("%f", seconds)});
  if (video) {
    // Equal largest and smallest key frame distances, with scene cuts off, put a key frame at
    // every `gop` frames. The muxer can cut only at key frames, so this decides where segments may
    // end: 50 frames at 25 fps allow a cut every 2 s.
    const std::string gop = std::to_string(source.gop);
    args.insert(args.end(), {"-c:v", source.videoEncoder, "-preset", "veryfast", "-g", gop,
                             "-keyint_min", gop, "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
    // x265 cuts at scene changes and opens its GOPs unless told not to; a camera's stream
    // starts each segment afresh.
    if (source.videoEncoder == "libx265")
      args.insert(args.end(), {"-x265-params", "open-gop=0:scenecut=0:log-level=error"});
    if (source.noBFrames) args.insert(args.end(), {"-bf", "0"});
    // Added after the settings above, so that an option repeated here takes the place of the
    // earlier one.
    args.insert(args.end(), source.videoArgs.begin(), source.videoArgs.end());
  }
  const std::string work = dir + "/" + prefix + "hls";
  // mkdir also fails when the folder exists, so a prefix cannot be recorded into the leftovers of
  // a run that failed.
  if (::mkdir(work.c_str(), 0755) != 0) return "cannot make " + work;
  // The sound is input 1 when there is a picture and input 0 when there is none, hence the two
  // forms. Mapping it twice gives two sound streams. Once any "-map" is given ffmpeg no longer
  // picks streams itself, so the picture must be mapped too.
  if (source.secondAudio && video) args.insert(args.end(), {"-map", "0:v", "-map", "1:a", "-map", "1:a"});
  if (source.secondAudio && !video) args.insert(args.end(), {"-map", "0:a", "-map", "0:a"});
  args.insert(args.end(), {"-c:a", source.audioEncoder, "-ac", std::to_string(source.channels)});
  // Must come after the general "-ac": the later, narrower option makes the second sound stream
  // mono at 44100 Hz and leaves the first as set.
  if (source.secondAudio) args.insert(args.end(), {"-ac:a:1", "1", "-ar:a:1", "44100"});
  // List size 0 keeps every segment in the playlist. The muxer's default keeps just the newest
  // few, and AdoptHls moves only what is listed.
  args.insert(args.end(), {"-f", "hls", "-hls_time", Format("%g", source.segmentSeconds), "-hls_list_size", "0",
                           "-hls_segment_filename", work + "/s%05d.ts", work + "/x.m3u8"});
  std::string out;
  if (!RunInstalled("ffmpeg", args, &out)) return out;
  return AdoptHls(work, dir, playlist, prefix, startMs, source, planned);
}

namespace {

// Runs gst-launch-1.0 with `args`, writing an HLS playlist `work`/x.m3u8: empty once the
// playlist is whole, else what failed. gst-launch now and then stays in its main loop after
// the end of every stream, the playlist closed and each segment written (seen in about one
// run of six on a loaded machine, whatever the queues): a run that has not ended after
// 30 s is ended, and taken as done when the playlist holds its end tag; else it is made
// again, up to three times, in an emptied folder.
std::string RunGstLaunch(const std::vector<std::string>& args, const std::string& work) {
  const std::string gst = FindProgram("gst-launch-1.0");
  if (gst.empty()) return "gst-launch-1.0 is not installed";
  // timeout asks the program to end after 30 s and kills it 5 s later if it is still there. It
  // then reports failure itself, which leads to the playlist check below.
  std::vector<std::string> timed = {"--kill-after=5", "30", gst};
  timed.insert(timed.end(), args.begin(), args.end());
  std::string out;
  for (int attempt = 1;; ++attempt) {
    if (RunInstalled("timeout", timed, &out)) return "";
    // Must be looked at before the folder is emptied: the end tag is the only sign that a run
    // which did not exit had finished its work.
    if (ReadFile(work + "/x.m3u8").find("#EXT-X-ENDLIST") != std::string::npos) return "";
    if (attempt == 3) return out;
    std::string left;
    // Files left from a broken attempt could otherwise mix with those of the next one. "-mindepth
    // 1" spares the folder itself, which the next attempt writes into.
    if (!RunInstalled("find", {work, "-mindepth", "1", "-delete"}, &left)) return left;
  }
}

}  // namespace

// Looks for the launcher alone. A pipeline element that is not installed shows up later, as the
// error RunGstLaunch returns.
std::string MissingGstreamer() {
  return FindProgram("gst-launch-1.0").empty() ? "GStreamer (gst-launch-1.0) is not installed" : "";
}

// The counterpart of RecordHls with GStreamer's encoders and its hlssink2 muxer. It shares
// AdoptHls, so names, playlist and *planned follow the same rules.
std::string RecordGstHls(const std::string& dir, const std::string& playlist,
                         const std::string& prefix, int startMs, double seconds,
                         const HlsSource& source, double* planned) {
  const std::string work = dir + "/" + prefix + "hls";
  if (::mkdir(work.c_str(), 0755) != 0) return "cannot make " + work;
  // The test sources end after a number of buffers, not after a time. 10 s at 25 fps is 250
  // frames.
  const int frames = static_cast<int>(std::lround(seconds * source.fps));
  // One sound buffer holds 1024 samples, so the length is rounded to whole buffers: 10 s at 48000
  // Hz is 468.75, made 469, or about 10.005 s.
  const int buffers = static_cast<int>(std::lround(seconds * source.sampleRate / 1024.0));
  std::vector<std::string> args = {"-q", "-e"};
  if (source.kind != StreamKind::AudioOnly) {
    // The size must have the form WIDTHxHEIGHT: "160x120" splits at index 3 into "160" and "120".
    const size_t x = source.size.find('x');
    for (const std::string& a : std::vector<std::string>{"videotestsrc", Format("num-buffers=%d", frames), "!",
          Format("video/x-raw,width=%s,height=%s,framerate=%d/1,format=I420",
                 source.size.substr(0, x), source.size.substr(x + 1), source.fps),
          "!", "x264enc", Format("key-int-max=%d", source.gop), "speed-preset=veryfast", "!",
          "h264parse", "!", "h.video"})
      args.push_back(a);
  }
  // The sink is created here under the name "h", which the picture branch above already refers to;
  // gst-launch links such names once it has read the whole line. Both limits at 0 keep every
  // segment on disk and in the playlist.
  for (const std::string& a : std::vector<std::string>{"audiotestsrc", Format("num-buffers=%d", buffers), "samplesperbuffer=1024", "!",
        Format("audio/x-raw,rate=%d,channels=%d", source.sampleRate, source.channels), "!",
        "audioconvert", "!", "avenc_aac", "!", "h.audio", "hlssink2", "name=h",
        Format("target-duration=%g", source.segmentSeconds), "max-files=0", "playlist-length=0",
        "location=" + work + "/s%05d.ts", "playlist-location=" + work + "/x.m3u8"})
    args.push_back(a);
  if (std::string err = RunGstLaunch(args, work); !err.empty()) return err;
  return AdoptHls(work, dir, playlist, prefix, startMs, source, planned);
}

namespace {

// A sound packet as ffprobe lists it.
struct AudioPacket {
  // Both in seconds. `pts` plus `duration` is where the next packet should start.
  double pts, duration;
};

}  // namespace

// Takes four separate readings: picture spacing, sound joins, time stamp complaints and length.
// One that fails leaves its fields at their defaults and does not stop the others, except that the
// length becomes negative.
Timeline ReadTimeline(const std::string& path) {
  Timeline t;
  std::string out;
  if (RunInstalled("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                               "packet=pts_time", "-of", "csv=p=0", path},
                   &out)) {
    std::vector<double> pts;
    for (double v : Numbers(out)) pts.push_back(v);
    // Packets arrive in decoding order, where B-frames put later pictures first. Sorting gives the
    // order of display, so the differences below are true frame spacings.
    std::sort(pts.begin(), pts.end());
    t.frames = static_cast<int>(pts.size());
    for (size_t i = 1; i < pts.size(); ++i) {
      const double d = pts[i] - pts[i - 1];
      // The first difference sets both limits whatever their defaults are. With fewer than two
      // frames they stay untouched.
      if (i == 1 || d < t.frameMin) t.frameMin = d;
      if (i == 1 || d > t.frameMax) t.frameMax = d;
    }
  }
  out.clear();
  if (RunInstalled("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                               "packet=pts_time,duration_time", "-of", "csv=p=0", path},
                   &out)) {
    const std::vector<double> v = Numbers(out);
    std::vector<AudioPacket> packets;
    // The output alternates start and duration, so values are taken two at a time and an odd one
    // at the end is ignored.
    for (size_t i = 0; i + 1 < v.size(); i += 2) packets.push_back({v[i], v[i + 1]});
    std::sort(packets.begin(), packets.end(),
              [](const AudioPacket& a, const AudioPacket& b) { return a.pts < b.pts; });
    for (size_t i = 1; i < packets.size(); ++i) {
      // A packet at 1.000 lasting 0.021 followed by one at 1.021 gives a gap of 0. A next start of
      // 1.050 gives 0.029, a hole, and 1.010 gives -0.011, an overlap. Differences up to a
      // millisecond are put down to rounding.
      const double gap = packets[i].pts - (packets[i - 1].pts + packets[i - 1].duration);
      if (gap > 0.001) ++t.audioHoles;
      if (gap < -0.001) ++t.audioOverlaps;
    }
  }
  std::string err;
  out.clear();
  // Plays the whole file into the null muxer. Time stamps that run backwards are only logged, so
  // the run succeeds and the complaints are counted from its standard error.
  if (RunInstalled("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, &out, &err)) {
    for (size_t at = err.find("non monotonically increasing dts"); at != std::string::npos;
         at = err.find("non monotonically increasing dts", at + 1))
      ++t.dtsWarnings;
  }
  t.length = ProbeDuration(path);
  return t;
}

// Moves the segments of the muxer's playlist work/x.m3u8 into `dir` under the session's
// names and writes `dir`/`playlist` (see RecordHls).
std::string AdoptHls(const std::string& work, const std::string& dir, const std::string& playlist,
                         const std::string& prefix, int startMs, const HlsSource& source,
                         double* planned) {
  // The muxer's playlist, its segment lines renamed, its segments moved.
  const std::string muxed = ReadFile(work + "/x.m3u8");
  std::string text;
  // The running start is kept with its fraction and rounded only when a name is made, so errors do
  // not add up: lengths of 1.0004 s from 0 give 0, 1000 and 2001 ms, where rounding at each step
  // would give 2000 for the third.
  double ms = startMs, extinf = 0;
  *planned = 0;
  size_t from = 0;
  while (from < muxed.size()) {
    size_t nl = muxed.find('\n', from);
    if (nl == std::string::npos) nl = muxed.size();
    std::string line = muxed.substr(from, nl - from);
    from = nl + 1;
    if (line.rfind("#EXTINF:", 0) == 0) {
      // 8 is the length of "#EXTINF:", and strtod stops at the comma. The unrounded value is kept
      // for *planned and for the next start, even when the line itself is rounded.
      extinf = std::strtod(line.c_str() + 8, nullptr);
      *planned += extinf;
      // As ffmpeg's muxer writes it with round_durations.
      if (source.roundDurations) line = Format("#EXTINF:%d,", static_cast<int>(std::lrint(extinf)));
    } else if (line.rfind("#EXT-X-VERSION:", 0) == 0 && source.roundDurations) {
      line = Format("#EXT-X-VERSION:%d", source.version);
    } else if (!line.empty() && line[0] != '#') {
      // Named by its start, before its own length is added below. This relies on the length line
      // coming before the name, as in any HLS playlist.
      const std::string name = prefix + Stamp(static_cast<int>(std::lround(ms))) + ".ts";
      if (source.dataStream) {
        // A data stream beside the others, every stream copied with its time stamps.
        const std::string data = work + "/data.bin";
        WriteFile(data, std::string(4096, '\x5a'));
        // This run writes the segment straight to its final name, so the muxer's copy is deleted
        // afterwards instead of being moved. The zero delays keep the MPEG-TS muxer from shifting
        // the copied time stamps.
        if (std::string err = RunFfmpeg({"-copyts", "-i", work + "/" + line, "-f", "data", "-i", data, "-map", "0",
                                         "-map", "1", "-c", "copy", "-muxdelay", "0", "-muxpreload", "0", "-f",
                                         "mpegts", dir + "/" + name});
            !err.empty())
          return err;
        ::unlink((work + "/" + line).c_str());
        ::unlink(data.c_str());
      } else if (std::rename((work + "/" + line).c_str(), (dir + "/" + name).c_str()) != 0) {
        return "cannot move " + line;
      }
      ms += extinf * 1000;
      line = name;
    }
    text += line + "\n";
  }
  // Written after all segments are in place, so a failed move leaves no playlist that lists
  // missing files.
  WriteFile(dir + "/" + playlist, text);
  ::unlink((work + "/x.m3u8").c_str());
  // rmdir removes only an empty folder, which makes it a check too: a segment the muxer wrote but
  // did not list is reported here.
  if (::rmdir(work.c_str()) != 0) return "segments left in " + work;
  return "";
}

// Records with GStreamer like RecordGstHls, but names each segment by the start time measured in
// the file and not by adding up listed lengths, so the names hold even where the playlist's
// lengths are off. `decimals` rewrites those lengths with three decimals.
std::string RecordGstFrames(const std::string& dir, const std::string& playlist,
                            const std::string& prefix, int startMs, int seconds, int fps, int gop,
                            bool sound, bool decimals) {
  const std::string work = dir + "/" + prefix + "gst";
  if (::mkdir(work.c_str(), 0755) != 0) return "cannot make " + work;
  // The target duration is the key frame distance in whole seconds, by integer division: 50 frames
  // at 25 fps give 2. `gop` should therefore be a multiple of `fps`.
  std::vector<std::string> args = {
      "-q", "hlssink2", "name=h", "location=" + work + "/s%05d.ts",
      "playlist-location=" + work + "/x.m3u8", Format("target-duration=%d", gop / fps),
      "max-files=0", "playlist-length=0", "videotestsrc", Format("num-buffers=%d", seconds * fps),
      "!", Format("video/x-raw,width=160,height=120,framerate=%d/1", fps), "!", "x264enc",
      Format("key-int-max=%d", gop), "bframes=0", "tune=zerolatency", "!", "h264parse", "!", "queue",
      "max-size-time=0", "max-size-buffers=0", "max-size-bytes=0", "!", "h.video"};
  if (sound) {
    // Integer division rounds the sound down to whole buffers: 10 s gives 468 buffers, or 9.984 s,
    // so the sound does not outlast the picture.
    args.insert(args.end(), {"audiotestsrc", Format("num-buffers=%d", seconds * 48000 / 1024),
                             "samplesperbuffer=1024", "!", "audio/x-raw,rate=48000,channels=2",
                             "!", "voaacenc", "!", "aacparse", "!", "queue", "max-size-time=0",
                             "max-size-buffers=0", "max-size-bytes=0", "!", "h.audio"});
  }
  // Unbounded queues before the sink, and x264 without lookahead: with the defaults the
  // pipeline now and then stalls for good, the sound's queue full while the picture's
  // encoder still holds its frames.
  if (std::string err = RunGstLaunch(args, work); !err.empty()) return err;
  const std::string muxed = ReadFile(work + "/x.m3u8");
  std::string text;
  double first = -1;
  for (size_t from = 0; from < muxed.size();) {
    size_t nl = muxed.find('\n', from);
    if (nl == std::string::npos) nl = muxed.size();
    std::string line = muxed.substr(from, nl - from);
    from = nl + 1;
    if (decimals && line.rfind("#EXTINF:", 0) == 0) {
      // This `text` hides the playlist text of the same name inside the block. A length of 2
      // becomes "#EXTINF:2.000,".
      char text[64];
      std::snprintf(text, sizeof text, "#EXTINF:%.3f,", std::strtod(line.c_str() + 8, nullptr));
      line = text;
    }
    if (!line.empty() && line[0] != '#') {
      std::string start;
      // The start is read while the file still has the muxer's name, since the new name depends on
      // it.
      if (!RunInstalled("ffprobe", {"-v", "error", "-show_entries", "format=start_time", "-of",
                                    "csv=p=0", work + "/" + line},
                        &start))
        return start;
      const double at = std::strtod(start.c_str(), nullptr);
      // Muxers seldom start at 0, so starts are taken relative to the first segment. With starts
      // of 1.4 and 3.4 s the second is named `startMs` plus 2000. The negative value marks that no
      // segment has been read yet.
      if (first < 0) first = at;
      const std::string name =
          prefix + Stamp(startMs + static_cast<int>(std::lround((at - first) * 1000))) + ".ts";
      if (std::rename((work + "/" + line).c_str(), (dir + "/" + name).c_str()) != 0)
        return "cannot move " + line;
      line = name;
    }
    text += line + "\n";
  }
  WriteFile(dir + "/" + playlist, text);
  ::unlink((work + "/x.m3u8").c_str());
  // Fails when a segment that the playlist did not list is still in the folder.
  if (::rmdir(work.c_str()) != 0) return "segments left in " + work;
  return "";
}

// Finds where sound sets in by looking for where silence ends, so a beep counts only after at
// least 0.05 s of silence. The log level is left alone because silencedetect reports at the
// information level, on standard error.
std::vector<double> FindBeeps(const std::string& path) {
  std::string out, err;
  if (!RunInstalled("ffmpeg",
                    {"-hide_banner", "-nostdin", "-i", path, "-map", "0:a:0", "-af",
                     "silencedetect=noise=-40dB:d=0.05", "-f", "null", "-"},
                    &out, &err))
    return {};
  // A silence that lasts to the end is reported as ending there: no beep follows it.
  const double end = ProbeDuration(path);
  std::vector<double> beeps;
  // The 0.1 s margin allows for the reported end of a final silence and the container's duration
  // not being quite equal.
  for (double t : ValuesAfter(err, "silence_end: "))
    if (t < end - 0.1) beeps.push_back(t);
  return beeps;
}

// Reads the mean brightness of every frame and returns the time of each change from at or below
// `threshold` to above it. "file=-" sends the readings to standard output, apart from the log.
std::vector<double> FindFlashes(const std::string& path, double threshold) {
  std::string out;
  if (!RunInstalled("ffmpeg",
                    {"-hide_banner", "-nostdin", "-loglevel", "error", "-i", path, "-map", "0:v:0",
                     "-vf", "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=-",
                     "-f", "null", "-"},
                    &out))
    return {};
  // Pairs of lines: "frame:N pts:P pts_time:T", then "lavfi.signalstats.YAVG=Y".
  const std::vector<double> times = ValuesAfter(out, "pts_time:");
  // The n-th brightness belongs to the n-th time, since the filter prints both for every frame.
  const std::vector<double> luma = ValuesAfter(out, "YAVG=");
  std::vector<double> flashes;
  bool white = false;
  for (size_t i = 0; i < times.size() && i < luma.size(); ++i) {
    if (luma[i] > threshold && !white) flashes.push_back(times[i]);
    // Remembered from frame to frame so that a flash of several frames counts once: with a
    // threshold of 200, brightness 90, 235, 235, 90 gives one time, that of the first 235.
    white = luma[i] > threshold;
  }
  return flashes;
}

// ffmpeg cannot write to the file it is reading, so the sound is copied to a file beside it, which
// then replaces the original by rename. If ffmpeg fails, the original is unchanged.
std::string KeepOnlySound(const std::string& path) {
  const std::string sound = path + ".sound.ts";
  std::string out;
  if (!RunInstalled("ffmpeg", {"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i", path,
                               "-map", "0:a", "-c", "copy", "-f", "mpegts", sound},
                    &out))
    return out;
  return std::rename(sound.c_str(), path.c_str()) == 0 ? "" : "cannot rename " + sound;
}

// Decodes the whole file and returns what ffmpeg logged as errors, without the complaints about
// time stamp order that ReadTimeline counts. When the run itself fails, the message is the one
// entry, so a failure cannot pass for an empty list.
std::vector<std::string> DecoderErrors(const std::string& path) {
  std::string out, err;
  if (!RunInstalled("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, &out, &err))
    return {out};
  std::vector<std::string> errors;
  bool dts = false;  // the line before was a dts line
  size_t from = 0;
  while (from < err.size()) {
    size_t nl = err.find('\n', from);
    if (nl == std::string::npos) nl = err.size();
    const std::string line = err.substr(from, nl - from);
    from = nl + 1;
    if (line.empty()) continue;
    if (line.find("non monotonically increasing dts") != std::string::npos) {
      dts = true;
      continue;
    }
    // ffmpeg shortens repeats to this line, which says nothing of what was repeated. It is dropped
    // only after a time stamp complaint; after any other error it is kept.
    if (dts && line.find("Last message repeated") != std::string::npos) continue;
    dts = false;
    errors.push_back(line);
  }
  return errors;
}

// Pairs each segment name with the latest "#EXTINF:" length before it, or 0 if there was none.
// Other tags and blank lines are passed over.
std::vector<Listed> ReadPlaylist(const std::string& path) {
  std::vector<Listed> out;
  double extinf = 0;
  const std::string text = ReadFile(path);
  for (size_t from = 0; from < text.size();) {
    size_t nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(from, nl - from);
    from = nl + 1;
    if (line.rfind("#EXTINF:", 0) == 0)
      extinf = std::strtod(line.c_str() + 8, nullptr);
    else if (!line.empty() && line[0] != '#')
      out.push_back({line, extinf});
  }
  return out;
}

// Copies the packets without decoding them and has the framemd5 muxer print one line for each, so
// equal lists mean the same stored data with the same time stamps. A failed run returns its
// message as the only entry.
std::vector<std::string> PacketChecksums(const std::string& path) {
  std::string out;
  if (!RunInstalled("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0", "-c", "copy",
                               "-f", "framemd5", "-"},
                    &out))
    return {out};
  std::vector<std::string> lines;
  for (size_t from = 0; from < out.size();) {
    size_t nl = out.find('\n', from);
    if (nl == std::string::npos) nl = out.size();
    const std::string line = out.substr(from, nl - from);
    from = nl + 1;
    // Lines starting with "#" are the muxer's header about the streams, not packets.
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// Joins the files with ffmpeg's concat demuxer and no re-encoding, as a plain result to compare
// with. The listed duration, not the file's own, decides where the next file starts. Paths stand
// in single quotes, so they must not contain one. The list stays beside the MP4 as a .txt file.
std::string PlainCopyJoin(const std::vector<std::pair<std::string, double>>& listed,
                          const std::string& mp4) {
  std::string list;
  for (const auto& [path, seconds] : listed)
    list += "file '" + path + "'\nduration " + Format("%f", seconds) + "\n";
  WriteFile(mp4 + ".txt", list);
  std::string out;
  // "-safe 0" is needed for absolute paths, which the concat demuxer refuses by default.
  if (!RunInstalled("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "concat", "-safe", "0",
                               "-i", mp4 + ".txt", "-c", "copy", mp4},
                    &out))
    return out;
  return "";
}

// Lets ffmpeg read the playlist itself, segments included. `codecs` goes between input and output,
// so it applies to the output; left empty, ffmpeg re-encodes with its default encoders.
std::string PlaylistJoin(const std::string& playlist, const std::string& mp4,
                         const std::vector<std::string>& codecs) {
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-y", "-i", playlist};
  args.insert(args.end(), codecs.begin(), codecs.end());
  args.push_back(mp4);
  std::string out;
  if (!RunInstalled("ffmpeg", args, &out)) return out;
  return "";
}

namespace {

// The spans that `filter` reports in ffmpeg's log as "START_KEY T ... END_KEY T" for the
// stream `map` of `path`.
std::vector<Span> DetectedSpans(const std::string& path, const std::string& map,
                                const std::string& filter, const std::string& startKey,
                                const std::string& endKey) {
  std::string out, err;
  // The map decides the kind of filter: only "0:v:0" takes a video filter, and anything else is
  // treated as sound.
  const std::string option = map == "0:v:0" ? "-vf" : "-af";
  // No log level is given here, because the detection filters report at the information level and
  // a limit to errors would hide every span.
  if (!RunInstalled("ffmpeg", {"-hide_banner", "-nostdin", "-i", path, "-map", map, option, filter,
                               "-f", "null", "-"},
                    &out, &err))
    return {};
  const std::vector<double> starts = ValuesAfter(err, startKey);
  const std::vector<double> ends = ValuesAfter(err, endKey);
  std::vector<Span> spans;
  // Starts and ends are paired by position. A span still open when the file ends may have no end
  // in the log, and then runs to the file's duration.
  for (size_t i = 0; i < starts.size(); ++i)
    spans.push_back({starts[i], i < ends.size() ? ends[i] : ProbeDuration(path)});
  return spans;
}

}  // namespace

// Only black of at least 0.5 s is reported, so a single dark frame makes no span.
std::vector<Span> BlackSpans(const std::string& path) {
  return DetectedSpans(path, "0:v:0", "blackdetect=d=0.5:pix_th=0.10", "black_start:", "black_end:");
}

// Silence means below -60 dB for at least 0.5 s, stricter than the -40 dB that FindBeeps uses.
std::vector<Span> SilentSpans(const std::string& path) {
  return DetectedSpans(path, "0:a:0", "silencedetect=noise=-60dB:d=0.5", "silence_start: ",
                       "silence_end: ");
}

// One span must hold the whole stretch by itself; neighbouring spans are not joined. Each edge may
// miss by `slack`: with 0.1, a span from 1.0 to 3.0 covers 0.95 to 3.05.
bool Covered(const std::vector<Span>& spans, double from, double to, double slack) {
  for (const Span& s : spans)
    if (s.from <= from + slack && s.to >= to - slack) return true;
  return false;
}

// Decodes the video and counts its frames by size, so a change of resolution inside the file shows
// as more than one entry. The map is empty when ffprobe fails.
std::map<std::string, int> DecodedFrameSizes(const std::string& path) {
  std::string out;
  if (!RunInstalled("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                "frame=width,height", "-of", "csv=p=0", path},
                    &out))
    return {};
  std::map<std::string, int> sizes;
  size_t from = 0;
  while (from < out.size()) {
    size_t nl = out.find('\n', from);
    if (nl == std::string::npos) nl = out.size();
    std::string line = out.substr(from, nl - from);
    from = nl + 1;
    // "W,H", and "W,H," for a frame that carries side data.
    while (!line.empty() && line.back() == ',') line.pop_back();
    if (line.empty()) continue;
    // Turns "160,120" into "160x120", the form in which sizes are written elsewhere in the tests.
    for (char& c : line)
      if (c == ',') c = 'x';
    ++sizes[line];
  }
  return sizes;
}

}  // namespace recmux::testing
