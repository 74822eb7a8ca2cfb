#include "ffmpeg/probe.h"

#include "ffmpeg/ffmpeg_media.h"

#include <string_view>
#include <vector>

#include "base/format.h"
#include "base/log.h"
#include "ffmpeg/step.h"

namespace recmux {

namespace {

// Splits `line` at the commas that stand outside parentheses and square brackets:
// ffmpeg writes "yuv420p(tv, bt709, progressive)" as one field of a video line.
std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  int depth = 0;
  size_t from = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '(' || c == '[') {
      ++depth;
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
    } else if (c == ',' && depth == 0) {
      fields.emplace_back(line.substr(from, i - from));
      from = i + 1;
    }
  }
  fields.emplace_back(line.substr(from));
  return fields;
}

// `field` without a trailing " [...]" part: "1280x720 [SAR 1:1 DAR 16:9]" gives
// "1280x720 ". A field that is nothing but a bracketed part stays as it is.
std::string WithoutBracketSuffix(const std::string& field) {
  size_t end = field.find_last_not_of(' ');
  if (end == std::string::npos || field[end] != ']') return field;
  int depth = 0;
  for (size_t i = end + 1; i-- > 0;) {
    if (field[i] == ']') {
      ++depth;
    } else if (field[i] == '[' && --depth == 0) {
      if (i == 0 || field[i - 1] != ' ' || field.find_first_not_of(' ') >= i) return field;
      return field.substr(0, i);
    }
  }
  return field;
}

// `s` less `suffix` when it ends with exactly that text.
std::string CutSuffix(const std::string& s, std::string_view suffix) {
  if (s.size() >= suffix.size() && std::string_view(s).substr(s.size() - suffix.size()) == suffix)
    return s.substr(0, s.size() - suffix.size());
  return s;
}

// `s` without leading and trailing blanks; other white space is kept.
std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Whether `line` is one of ffmpeg's stream lines: "Stream #" after leading blanks. Only
// these describe streams; every other line of the report may quote a file or folder name
// or a metadata value ("LiveStream_...ts", "service_name: Lobby Stream") that must never
// be taken for one.
bool IsStreamLine(std::string_view line) {
  const size_t text = line.find_first_not_of(" \t");
  return text != std::string_view::npos && line.substr(text).starts_with("Stream #");
}

// The codec word after `kind` ("Video: ", "Audio: ") in the first field of a stream line,
// and the parenthesis right after it, the profile: "Video: h264 (High) ([27]...)" gives
// "h264" and "High".
void CodecOf(const std::string& field, std::string_view kind, std::string* codec,
             std::string* profile) {
  size_t at = field.find(kind);
  if (at == std::string::npos) return;
  at += kind.size();
  const size_t end = field.find_first_of(" ,", at);
  *codec = field.substr(at, end == std::string::npos ? std::string::npos : end - at);
  if (end == std::string::npos || field.compare(end, 2, " (") != 0) return;
  const size_t close = field.find(')', end + 2);
  if (close != std::string::npos) *profile = field.substr(end + 2, close - end - 2);
}

// The frame rate among the fields of a video line from `from` on: the one written
// "R fps"; at rates where ffmpeg writes none (1 fps), "R tbr"; failing both, the time
// base "R tbn" ("90k" read as 90000). Empty when none is there.
std::string RateOf(const std::vector<std::string>& fields, size_t from) {
  for (std::string_view unit : {"fps", "tbr", "tbn"}) {
    for (size_t i = from; i < fields.size(); ++i) {
      const std::string field = TrimBlanks(fields[i]);
      if (field.size() <= unit.size() || !std::string_view(field).ends_with(unit)) continue;
      std::string value = TrimBlanks(CutSuffix(field, unit));
      if (unit == "tbn" && !value.empty() && value.back() == 'k') value = CutSuffix(value, "k") + "000";
      return value;
    }
  }
  return "";
}

}  // namespace

Result<VedioInfo> ParseStreamReport(const std::string& report, const std::string& shown,
                                    const std::string& path) {
  std::vector<std::string_view> kept;
  std::string_view rest = report;
  while (true) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (IsStreamLine(line)) kept.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (kept.empty()) {
    // ffmpeg given an input and no output always ends with status 1, so a report without
    // stream lines is put down to that status whatever the run's actual end.
    return Result<VedioInfo>::Fail(Format("failed exec command: %s :%v", shown, "exit status 1"));
  }

  std::string resolution, fps, sampleRate, channelLayout;
  std::string videoCodec, videoProfile, pixelFormat, audioCodec, audioProfile;
  bool video = false, audio = false;
  StreamSet streams;
  for (std::string_view line : kept) {
    std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < 4) return Result<VedioInfo>::Fail(Format("error info from exec command %s", shown));
    if (line.find("Video") != std::string_view::npos) {
      videoCodec.clear();
      videoProfile.clear();
      CodecOf(fields[0], "Video: ", &videoCodec, &videoProfile);
      pixelFormat = TrimBlanks(fields[1].substr(0, fields[1].find('(')));
      resolution = WithoutBracketSuffix(fields[2]);
      fps = RateOf(fields, 3);
      video = true;
      streams.Add(EsKind::Video);
    } else if (line.find("Audio") != std::string_view::npos) {
      audioCodec.clear();
      CodecOf(fields[0], "Audio: ", &audioCodec, &audioProfile);
      sampleRate = CutSuffix(fields[1], "Hz");
      channelLayout = fields[2];
      audio = true;
      streams.Add(EsKind::Audio);
    } else {
      streams.Add(EsKind::Other);  // data, subtitles: counted, not read
    }
  }
  if (!video && !audio) return Result<VedioInfo>::Fail(Format("failed parase ts file stream info: %s", path));

  VedioInfo info;
  info.channel_layout = TrimBlanks(channelLayout);
  info.resolution = TrimBlanks(resolution);
  info.fps = TrimBlanks(fps);
  info.sample_rate = TrimBlanks(sampleRate);
  info.streams = streams;
  info.videoCodec = videoCodec;
  info.videoProfile = videoProfile;
  info.pixelFormat = pixelFormat;
  info.audioCodec = audioCodec;
  return info;
}

Result<std::shared_ptr<VedioInfo>> FfmpegMedia::paraseTsInfo(const std::string& path, MadeFiles& files) {
  using R = Result<std::shared_ptr<VedioInfo>>;
  if (!FfmpegPresent()) return R::Fail("error exec ffmpeg");
  Step step;
  step.args = {"-i", FileArgument(path)};
  step.shown = kFfmpeg + " -i " + step.args[1];
  // The stream description is written to standard error; both streams share one pipe so
  // the lines arrive in the order written. The exit status is not looked at: without an
  // output file the tool always ends with status 1.
  step.stderrMode = StderrMode::MergeWithStdout;
  const StepResult run = RunStep(step, files);
  if (run.end == StepEnd::Stopped) return R::Stopped();
  if (!run.run.started) return R::Fail(Format("failed exec command: %s :%v", step.shown, run.reason));
  Result<VedioInfo> info = ParseStreamReport(run.run.output, step.shown, path);
  if (!info.ok()) return R::Fail(run.WithSaid(info.error()));
  return std::make_shared<VedioInfo>(std::move(info.value()));
}

}  // namespace recmux
