/*
 * Builds the argument lists, list file text and log lines that tests compare with a run's own. The
 * argument builders feed Listed, directly or through RunLine, so a list and its log line share one
 * spelling. Work paths start with kWork, so random folder names must first be normalised.
 */
#include "support/tool_runs.h"

namespace recmux::testing {

const char kProbeReport[] =
    "  Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B), yuv420p(progressive), "
    "160x120 [SAR 1:1 DAR 4:3], 25 fps, 25 tbr, 90k tbn\n"
    "  Stream #0:1[0x101]: Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz, stereo, fltp, "
    "130 kb/s\n";

// The values are positional and must agree with kProbeReport; the pixel format leaves out the
// parenthesised "progressive".
VedioInfo ReportLayout() {
  return {"stereo", "160x120", "25", "48000", kAudioAndVideo, "h264", "High", "yuv420p", "aac"};
}

std::string Listed(const Strings& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? " " : "") + items[i];
  return out + "]";
}

std::string RunLine(const Strings& args) { return "ffmpeg " + Listed(args); }

Strings ProbeArgs(const std::string& seg) { return {"-i", "in/" + seg}; }

std::string ProbeLine(const std::string& seg) { return "./ffmpeg -i in/" + seg; }

// Both lavfi sources are endless, so the -t after them, an output option, is what ends the filler.
Strings FillerArgs(const std::string& seconds, const std::string& name, const VedioInfo& layout) {
  Strings args = {"-y", "-f", "lavfi", "-i",
                  "color=size=" + layout.resolution + ":rate=" + layout.fps + ":color=black",
                  "-f", "lavfi", "-i",
                  "anullsrc=channel_layout=" + layout.channel_layout + ":sample_rate=" + layout.sample_rate,
                  "-t", seconds, "-c:v", "libx264"};
  if (!layout.pixelFormat.empty()) args.insert(args.end(), {"-pix_fmt", layout.pixelFormat});
  args.insert(args.end(), {"-c:a", "aac", kWork + name});
  return args;
}

Strings CutCopyArgs(const std::string& seg) {
  return {"-y", "-i", "in/" + seg, "-strict", "-2", "-qscale", "0", kWork + "temp_" + seg};
}

// Reads the temp_ file that CutCopyArgs writes, so that run comes first.
Strings CutArgs(const std::string& seg, const std::string& length) {
  return {"-y",   "-ss",     "0.000000", "-t",  length,        "-i", kWork + "temp_" + seg,
          "-c:v", "libx264", "-c:a",     "aac", kWork + "cut_" + seg};
}

Strings JoinArgs(const std::string& mp4, Codecs codecs, const std::string& work) {
  // Without "-safe 0" concat refuses path components that begin with a dot, as the work folder's
  // does.
  Strings args = {"-y", "-f", "concat", "-safe", "0", "-i", work + "tmp_" + mp4 + ".txt"};
  const Strings c = codecs == Codecs::Copy ? Strings{"-c", "copy"}
                                           : Strings{"-c:a", "aac", "-c:v", "libx264"};
  args.insert(args.end(), c.begin(), c.end());
  args.push_back(work + mp4);  // renamed into the output folder once checked
  return args;
}

std::string ConcatList(const std::vector<ListEntry>& entries) {
  std::string out;
  for (const ListEntry& e : entries) {
    std::string path = e.name;
    // "a.ts" becomes "in/a.ts" and "cut_a.ts" becomes "out/.recmux-WORK/cut_a.ts"; a name with a
    // slash stays as given.
    if (path.find('/') == std::string::npos)
      path = (path.starts_with("tmp_") || path.starts_with("cut_") ? kWork : "in/") + path;
    out += "file '" + path + "'\n";
    // to_string gives the six decimals: 2.5 is written "duration 2.500000".
    if (e.seconds > 0) out += "duration " + std::to_string(e.seconds) + "\n";
  }
  return out;
}

std::string OutputLine(const std::string& sid, const std::string& mp4) {
  return "run session " + sid + " output: [mp4Name: " + mp4 + "]";
}

// The arguments appear in Listed's brackets after "ffmpeg: ", unlike RunLine's form without the
// colon.
std::string JoinFailed(const std::string& mp4, const Strings& joinArgs, const std::string& reason) {
  return "failed generate " + mp4 + " : failed concat ts files :failed exec command ffmpeg: " +
         Listed(joinArgs) + " : " + reason;
}

}  // namespace recmux::testing
