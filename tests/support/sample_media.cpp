#include "support/sample_media.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "base/format.h"
#include "base/process.h"
#include "support/testutil.h"

namespace recmux::testing {

namespace {

// Runs the installed `program` with `args`: true with its standard output in *out (and its
// standard error in *err, when given), or false with what failed in *out.
bool RunInstalled(const std::string& program, const std::vector<std::string>& args,
                  std::string* out, std::string* err = nullptr) {
  std::string path = FindProgram(program);
  if (path.empty()) {
    *out = program + " is not installed";
    return false;
  }
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions opts;
  opts.stderrMode = StderrMode::Capture;
  ProcessResult r = RunProcess(argv, opts);
  if (!r.ok()) {
    *out = program + " " + JoinList(args) + ": " + r.Reason(path) + "\n" + r.errOutput;
    return false;
  }
  *out = r.output;
  if (err) *err = r.errOutput;
  return true;
}

// The numbers that follow each `key` in `text`, in order.
std::vector<double> ValuesAfter(const std::string& text, const std::string& key) {
  std::vector<double> values;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    values.push_back(std::strtod(text.c_str() + at + key.size(), nullptr));
  return values;
}

// The streams of ffprobe's "flat" output: for each "streams.stream.N.KEY=VALUE" line,
// KEY and VALUE (quotes removed) go to stream N. Lines under "programs." repeat them.
std::vector<std::map<std::string, std::string>> FlatStreams(const std::string& text) {
  const std::string prefix = "streams.stream.";
  std::vector<std::map<std::string, std::string>> streams;
  size_t from = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    from = nl == std::string::npos ? text.size() : nl + 1;
    if (line.rfind(prefix, 0) != 0) continue;
    size_t dot = line.find('.', prefix.size());
    size_t eq = line.find('=', prefix.size());
    if (dot == std::string::npos || eq == std::string::npos || dot > eq) continue;
    size_t index = std::strtoul(line.c_str() + prefix.size(), nullptr, 10);
    if (index >= streams.size()) streams.resize(index + 1);
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    streams[index][line.substr(dot + 1, eq - dot - 1)] = value;
  }
  return streams;
}

}  // namespace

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
    args.insert(args.end(), {"-t", Format("%f", seconds)});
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

std::string MissingMediaTools() {
  for (const char* tool : {"ffmpeg", "ffprobe"}) {
    if (FindProgram(tool).empty())
      return std::string(tool) + " is not installed: this test over real media is skipped "
             "(scripts/setup installs it)";
  }
  return "";
}

bool LinkRealFfmpeg(const std::string& dir) {
  std::string real = FindProgram("ffmpeg");
  if (real.empty()) return false;
  Symlink(real, dir + "/ffmpeg");
  return true;
}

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
  char* end = nullptr;
  double d = std::strtod(out.c_str(), &end);
  return end == out.c_str() || std::isnan(d) ? -1 : d;
}

std::string RecordHls(const std::string& dir, const std::string& playlist,
                      const std::string& prefix, int startMs, double seconds,
                      const HlsSource& source, double* planned) {
  const bool video = source.kind != StreamKind::AudioOnly;
  std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  if (video) {
    std::string pattern = "testsrc2=size=160x120:rate=25";
    // One white frame where the time within each 5 s is 3 s (25 fps: frames 0.04 s apart).
    if (source.markers)
      pattern += ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(mod(t\\,5)\\,2.999\\,3.039)'";
    args.insert(args.end(), {"-f", "lavfi", "-i", pattern});
  }
  const std::string sound =
      source.markers
          ? "aevalsrc=exprs='if(between(mod(t\\,5)\\,3\\,3.1)\\,0.5*sin(2*PI*1000*t)\\,0)':s=48000"
          : "sine=frequency=440:sample_rate=48000";
  args.insert(args.end(), {"-f", "lavfi", "-i", sound, "-t", Format("%f", seconds)});
  if (video) {
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-g", "50", "-keyint_min",
                             "50", "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
  }
  const std::string work = dir + "/" + prefix + "hls";
  if (::mkdir(work.c_str(), 0755) != 0) return "cannot make " + work;
  args.insert(args.end(), {"-c:a", "aac", "-ac", "2", "-f", "hls", "-hls_time", "2",
                           "-hls_list_size", "0", "-hls_segment_filename", work + "/s%05d.ts",
                           work + "/x.m3u8"});
  std::string out;
  if (!RunInstalled("ffmpeg", args, &out)) return out;

  // The muxer's playlist, its segment lines renamed, its segments moved.
  const std::string muxed = ReadFile(work + "/x.m3u8");
  std::string text;
  double ms = startMs, extinf = 0;
  *planned = 0;
  size_t from = 0;
  while (from < muxed.size()) {
    size_t nl = muxed.find('\n', from);
    if (nl == std::string::npos) nl = muxed.size();
    std::string line = muxed.substr(from, nl - from);
    from = nl + 1;
    if (line.rfind("#EXTINF:", 0) == 0) {
      extinf = std::strtod(line.c_str() + 8, nullptr);
      *planned += extinf;
    } else if (!line.empty() && line[0] != '#') {
      const std::string name = prefix + Stamp(static_cast<int>(std::lround(ms))) + ".ts";
      if (std::rename((work + "/" + line).c_str(), (dir + "/" + name).c_str()) != 0)
        return "cannot move " + line;
      ms += extinf * 1000;
      line = name;
    }
    text += line + "\n";
  }
  WriteFile(dir + "/" + playlist, text);
  ::unlink((work + "/x.m3u8").c_str());
  if (::rmdir(work.c_str()) != 0) return "segments left in " + work;
  return "";
}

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
  for (double t : ValuesAfter(err, "silence_end: "))
    if (t < end - 0.1) beeps.push_back(t);
  return beeps;
}

std::vector<double> FindFlashes(const std::string& path) {
  std::string out;
  if (!RunInstalled("ffmpeg",
                    {"-hide_banner", "-nostdin", "-loglevel", "error", "-i", path, "-map", "0:v:0",
                     "-vf", "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=-",
                     "-f", "null", "-"},
                    &out))
    return {};
  // Pairs of lines: "frame:N pts:P pts_time:T", then "lavfi.signalstats.YAVG=Y".
  const std::vector<double> times = ValuesAfter(out, "pts_time:");
  const std::vector<double> luma = ValuesAfter(out, "YAVG=");
  std::vector<double> flashes;
  bool white = false;
  for (size_t i = 0; i < times.size() && i < luma.size(); ++i) {
    if (luma[i] > 200 && !white) flashes.push_back(times[i]);
    white = luma[i] > 200;
  }
  return flashes;
}

}  // namespace recmux::testing
