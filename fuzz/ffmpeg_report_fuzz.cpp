// Fuzzes what the tool reads from ffmpeg: the probe's stream report, the report read from
// its standard error while it runs, and the movie header of the MP4s it writes.
//
// The input's lines are taken as what ffmpeg may print around its stream lines (file and
// folder names, metadata values, warnings), so they hold "Stream", "Video:", "Audio:",
// commas and brackets wherever the fuzzer puts them; none of them may change what a
// report's stream lines describe. The same bytes are also read as a whole report, as a
// standard error stream cut at input-chosen places, and as an MP4.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "formats/mp4_length.h"
#include "ffmpeg/probe.h"
#include "ffmpeg/report.h"
#include "property.h"

namespace {

const char kShown[] = "./ffmpeg -i in/a.ts";

// The stream lines of a usual segment, and what they describe.
const std::string kVideo =
    "  Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B), yuv420p(tv, bt709, "
    "progressive), 1280x720 [SAR 1:1 DAR 16:9], 25 fps, 25 tbr, 90k tbn\n";
const std::string kAudio =
    "  Stream #0:1[0x101]: Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz, 5.1(side), fltp, "
    "130 kb/s\n";

bool IsStreamLine(std::string_view line) {
  const size_t text = line.find_first_not_of(" \t");
  return text != std::string_view::npos && line.substr(text).starts_with("Stream #");
}

std::vector<std::string_view> Lines(std::string_view s) {
  std::vector<std::string_view> out;
  while (!s.empty()) {
    const size_t nl = s.find('\n');
    out.push_back(s.substr(0, nl));
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return out;
}

// Lines of the input around the two stream lines: the description never changes.
void CheckStreamsAmongNoise(std::string_view input) {
  std::vector<std::string> noise;
  for (std::string_view line : Lines(input)) {
    // A line that is a stream line would rightly count; make it one that is not.
    noise.push_back(IsStreamLine(line) ? "x" + std::string(line) : std::string(line));
  }
  std::string report;
  for (size_t i = 0; i < noise.size(); ++i) {
    report += noise[i] + "\n";
    if (i == noise.size() / 3) report += kVideo;
    if (i == 2 * noise.size() / 3) report += kAudio;
  }
  if (noise.empty()) report = kVideo + kAudio;
  if (report.find(kVideo) == std::string::npos) report += kVideo;
  if (report.find(kAudio) == std::string::npos) report += kAudio;
  const recmux::Result<recmux::VedioInfo> got = recmux::ParseStreamReport(report, kShown, "in/a.ts");
  EXPECT(got.ok(), report);
  const recmux::VedioInfo& v = got.value();
  EXPECT(v.streamType() == 2 && v.resolution == "1280x720" && v.fps == "25" &&
             v.sample_rate == "48000" && v.channel_layout == "5.1(side)",
         report);
}

// The input as a whole report: an error, or a description whose values carry no blank at
// either end.
void CheckWholeReport(std::string_view input) {
  const recmux::Result<recmux::VedioInfo> got =
      recmux::ParseStreamReport(std::string(input), kShown, "in/a.ts");
  if (!got.ok()) {
    EXPECT(!got.error().empty(), input);
    return;
  }
  const recmux::VedioInfo& v = got.value();
  EXPECT(v.streamType() >= 0 && v.streamType() <= 2, input);
  for (const std::string* s : {&v.channel_layout, &v.resolution, &v.fps, &v.sample_rate})
    EXPECT(s->empty() || (s->front() != ' ' && s->back() != ' '), *s);
}

// The input as ffmpeg's standard error: read in pieces cut where the input's first byte
// says, it gives what it gives read whole (progress included); what it keeps is bounded
// and escaped.
void CheckRunningReport(std::string_view input) {
  recmux::FfmpegReport whole, pieces;
  whole.Feed(input);
  whole.Finish();
  const size_t step = input.empty() ? 1 : static_cast<unsigned char>(input[0]) % 17 + 1;
  for (size_t at = 0; at < input.size(); at += step) pieces.Feed(input.substr(at, step));
  pieces.Finish();
  EXPECT(whole.unopened() == pieces.unopened(), input);
  EXPECT(whole.Said() == pieces.Said(), input);
  // Progress: the same however the stream was cut, and each value "not reported" (-1) or
  // finite and not negative, so that the progress line can print it.
  EXPECT(whole.progressLines() == pieces.progressLines(), input);
  const recmux::FfmpegProgress& p = whole.progress();
  EXPECT(p.seconds == pieces.progress().seconds && p.speed == pieces.progress().speed, input);
  EXPECT(p.seconds == -1 || (std::isfinite(p.seconds) && p.seconds >= 0), input);
  EXPECT(p.speed == -1 || (std::isfinite(p.speed) && p.speed >= 0), input);
  EXPECT(whole.unopened().size() <= recmux::FfmpegReport::kMaxInputs, input);
  const std::string said = whole.Said();
  // Each line quoted: two quotes and at most four bytes per byte kept, a blank between.
  EXPECT(said.size() <= recmux::FfmpegReport::kMaxSaid * (4 * recmux::FfmpegReport::kMaxLineBytes + 3),
         said);
  for (char c : said) EXPECT(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, said);
}

// The input as an MP4: a length, finite and not negative, or what is wrong with it.
void CheckMp4(std::string_view input) {
  const recmux::Result<double> length = recmux::Mp4LengthOfBytes(input);
  if (length.ok())
    EXPECT(std::isfinite(length.value()) && length.value() >= 0, input);
  else
    EXPECT(!length.error().empty(), input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckStreamsAmongNoise(input);
  CheckWholeReport(input);
  CheckRunningReport(input);
  CheckMp4(input);
  return 0;
}
