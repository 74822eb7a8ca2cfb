/*
 * Makes short real recordings with the installed ffmpeg and reads media properties back with
 * ffprobe. The runs go through RunInstalled, which finds the program and turns a failure into
 * text. GenerateSegments hands that text to its caller, while the two probing functions drop it
 * and answer with an empty list or -1. MissingMediaTools lets a test find out beforehand whether
 * both programs are there.
 */
#include "support/media.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "base/format.h"
#include "base/process.h"
#include "support/testutil.h"

namespace recmux::testing {

namespace {

// Runs the installed `program` with `args`: true with its standard output in *out, or
// false with what failed.
bool RunInstalled(const std::string& program, const std::vector<std::string>& args,
                  std::string* out) {
  std::string path = FindProgram(program);
  if (path.empty()) {
    *out = program + " is not installed";
    return false;
  }
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  // Standard error is captured so that the failure text can carry the tool's own message.
  RunOptions opts;
  opts.stderrMode = StderrMode::Capture;
  ProcessResult r = RunProcess(argv, opts);
  if (!r.ok()) {
    *out = program + " " + JoinList(args) + ": " + r.Reason(path) + "\n" + r.errOutput;
    return false;
  }
  *out = r.output;
  return true;
}

// The streams of ffprobe's "flat" output: for each "streams.stream.N.KEY=VALUE" line,
// KEY and VALUE (quotes removed) go to stream N. Lines under "programs." repeat them.
std::vector<std::map<std::string, std::string>> FlatStreams(const std::string& text) {
  // The line streams.stream.0.codec_name="h264" is cut at the dot after 0 and at the equals sign,
  // and stores h264 under codec_name in stream 0.
  const std::string prefix = "streams.stream.";
  std::vector<std::map<std::string, std::string>> streams;
  size_t from = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    // A last line without a newline is taken as well.
    std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    from = nl == std::string::npos ? text.size() : nl + 1;
    if (line.rfind(prefix, 0) != 0) continue;
    size_t dot = line.find('.', prefix.size());
    size_t eq = line.find('=', prefix.size());
    // The dot must come before the equals sign; a later one belongs to the value and does not end
    // the stream number.
    if (dot == std::string::npos || eq == std::string::npos || dot > eq) continue;
    size_t index = std::strtoul(line.c_str() + prefix.size(), nullptr, 10);
    // The list grows to fit the number read, so a number that is skipped leaves an empty map in
    // its place.
    if (index >= streams.size()) streams.resize(index + 1);
    std::string value = line.substr(eq + 1);
    // The length check keeps a single quote character from counting as both the opening and the
    // closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    streams[index][line.substr(dot + 1, eq - dot - 1)] = value;
  }
  return streams;
}

}  // namespace

// Returns an empty string on success. The first failure ends the loop and its text is returned;
// segments made before it stay in `dir`.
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
    // ffmpeg applies an option to the next file named, so -t stands after the inputs to limit the
    // output. The generated sources have no end of their own, and this is what stops the run.
    args.insert(args.end(), {"-t", Format("%f", seconds)});
    if (video) {
      args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
      // The filter marks the pixels as square, and the other options tag the stream with BT.709
      // colour and limited range.
      if (shape.colourInfo) {
        args.insert(args.end(), {"-vf", "setsar=1", "-color_primaries", "bt709", "-color_trc",
                                 "bt709", "-colorspace", "bt709", "-color_range", "tv"});
      }
    }
    if (audio) args.insert(args.end(), {"-c:a", "aac", "-channel_layout", shape.channelLayout});
    // Each segment goes on where the one before it ended, as in a recording.
    args.insert(args.end(), {"-output_ts_offset", Format("%f", seconds * static_cast<double>(i)),
                             "-f", "mpegts", dir + "/" + names[i]});
    std::string out;
    if (!RunInstalled("ffmpeg", args, &out)) return out;
  }
  return "";
}

// Names the first absent program only; an empty string means that both were found.
std::string MissingMediaTools() {
  for (const char* tool : {"ffmpeg", "ffprobe"}) {
    if (FindProgram(tool).empty())
      return std::string(tool) + " is not installed: this test over real media is skipped "
             "(scripts/setup installs it)";
  }
  return "";
}

// The link takes the same name that FakeFfmpeg gives its script, so one folder can serve either
// the real program or the fake.
bool LinkRealFfmpeg(const std::string& dir) {
  std::string real = FindProgram("ffmpeg");
  if (real.empty()) return false;
  Symlink(real, dir + "/ffmpeg");
  return true;
}

// A failed probe gives an empty list, just like a file without streams, so a caller that expects
// streams should check the size first.
std::vector<ProbedStream> ProbeStreams(const std::string& path) {
  std::string out;
  if (!RunInstalled("ffprobe",
                    {"-v", "error", "-show_entries",
                     "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,"
                     "channel_layout",
                     "-of", "flat", path},
                    &out))
    return {};
  std::vector<ProbedStream> streams;
  // Looking up a key that ffprobe did not print yields an empty string, so an audio stream has an
  // empty width and height.
  for (auto& fields : FlatStreams(out)) {
    ProbedStream s;
    s.type = fields["codec_type"];
    s.codec = fields["codec_name"];
    s.width = fields["width"];
    s.height = fields["height"];
    s.frameRate = fields["r_frame_rate"];
    s.sampleRate = fields["sample_rate"];
    s.channelLayout = fields["channel_layout"];
    streams.push_back(s);
  }
  return streams;
}

double ProbeDuration(const std::string& path) {
  std::string out;
  if (!RunInstalled("ffprobe",
                    {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
                    &out))
    return -1;
  // When no number can be read, as with "N/A", strtod leaves `end` at the start of the text and
  // the result is -1. The newline after a number does no harm, since parsing stops there.
  char* end = nullptr;
  double d = std::strtod(out.c_str(), &end);
  return end == out.c_str() || std::isnan(d) ? -1 : d;
}

}  // namespace recmux::testing
