#include "ffmpeg/probe.h"

#include <cstdlib>

#include "ffmpeg/ffmpeg_media.h"
#include <string_view>
#include <vector>

#include "base/format.h"
#include "base/log.h"
#include "ffmpeg/step.h"
#include "session/media.h"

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

// `s` without leading and trailing blanks and tabs.
std::string_view TrimSpaceView(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
std::string TrimSpace(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Whether `s` ends with `unit`, letters compared without case ("30 FPS" is 30 fps).
bool EndsWithUnit(const std::string& s, std::string_view unit) {
  if (s.size() <= unit.size()) return false;
  for (size_t i = 0; i < unit.size(); ++i) {
    char c = s[s.size() - unit.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != unit[i]) return false;
  }
  return true;
}

// Whether `rate` is a frame rate a filler can be made at: a positive decimal number
// ("25", "29.97") or a fraction of two ("30000/1001"), at most a thousand frames a second.
// A higher figure is the transport clock ("90k tbr" where ffmpeg saw no frames yet), no
// recording's rate.
bool ReadableRate(const std::string& rate) {
  const size_t slash = rate.find('/');
  auto number = [](std::string_view t, double* v) {
    if (t.empty() || t.find_first_not_of("0123456789.") != std::string_view::npos ||
        t.find('.') != t.rfind('.') || t.front() == '.' || t.back() == '.')
      return false;
    *v = std::strtod(std::string(t).c_str(), nullptr);
    return *v > 0;
  };
  double num = 0, den = 1;
  if (!number(std::string_view(rate).substr(0, slash), &num)) return false;
  if (slash != std::string::npos && !number(std::string_view(rate).substr(slash + 1), &den)) return false;
  return num / den <= 1000;
}

// The frame rate among the fields of a video line from `from` on: the one written
// "R fps"; at rates where ffmpeg writes none (1 fps), "R tbr"; failing both, the time
// base "R tbn" ("90k" read as 90000). Empty when none is there.
std::string RateOf(const std::vector<std::string>& fields, size_t from) {
  for (std::string_view unit : {"fps", "tbr", "tbn"}) {
    for (size_t i = from; i < fields.size(); ++i) {
      const std::string field = TrimSpace(fields[i]);
      if (!EndsWithUnit(field, unit)) continue;
      std::string value = TrimSpace(field.substr(0, field.size() - unit.size()));
      if (!value.empty() && (value.back() == 'k' || value.back() == 'K'))
        value = value.substr(0, value.size() - 1) + "000";
      return value;
    }
  }
  return "";
}

// Whether `size` is a frame size: "WxH" of two positive numbers.
bool ReadableSize(const std::string& size) {
  const size_t x = size.find('x');
  if (x == std::string::npos || x == 0 || x + 1 == size.size()) return false;
  const std::string w = size.substr(0, x), h = size.substr(x + 1);
  return w.find_first_not_of("0123456789") == std::string::npos &&
         h.find_first_not_of("0123456789") == std::string::npos && std::strtol(w.c_str(), nullptr, 10) > 0 &&
         std::strtol(h.c_str(), nullptr, 10) > 0;
}

// Whether an audio line gave a sample rate (a positive number) and a channel layout.
bool ReadableAudio(const std::string& rate, const std::string& layout) {
  return !rate.empty() && rate.find_first_not_of("0123456789") == std::string::npos &&
         std::strtol(rate.c_str(), nullptr, 10) > 0 && !layout.empty() && layout != "0 channels";
}

// The codec and kind of a stream line of another kind: "Stream #0:2[0x102]: Data:
// timed_id3 (ID3  / 0x20334449)" gives "timed_id3 (data)".
std::string OtherStreamName(std::string_view line) {
  size_t at = line.find("]: ");
  at = at == std::string_view::npos ? line.find(": ", line.find('#')) : at + 1;
  if (at == std::string_view::npos) return std::string(TrimSpaceView(line));
  std::string_view rest = line.substr(at + 2);
  const size_t colon = rest.find(": ");
  if (colon == std::string_view::npos) return std::string(TrimSpaceView(rest));
  std::string kind(rest.substr(0, colon));
  for (char& c : kind)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string_view codec = rest.substr(colon + 2);
  codec = codec.substr(0, codec.find_first_of(" ,"));
  return std::string(codec) + " (" + kind + ")";
}

// The sample aspect ratio in a frame size field: "160x120 [SAR 3:4 DAR 1:1]" gives "3:4";
// empty when the field shows none.
std::string SarOf(const std::string& field) {
  const size_t at = field.find("[SAR ");
  if (at == std::string::npos) return "";
  const size_t from = at + 5, end = field.find_first_of(" ]", from);
  return field.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The field order in a pixel format field: "yuv420p(tv, top first)" gives "tt", "bottom
// first" "bb", "top coded first (swapped)" "tb", "bottom coded first (swapped)" "bt";
// empty for progressive pictures or none shown.
std::string FieldOrderOf(const std::string& field) {
  if (field.find("top coded first") != std::string::npos) return "tb";
  if (field.find("bottom coded first") != std::string::npos) return "bt";
  if (field.find("top first") != std::string::npos) return "tt";
  if (field.find("bottom first") != std::string::npos) return "bb";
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
  std::string videoCodec, videoProfile, pixelFormat, audioCodec, audioProfile, sar, fieldOrder;
  std::string_view videoLine, audioLine;
  std::vector<AudioTrack> moreAudio;
  std::vector<std::string> others;
  bool video = false, audio = false;
  StreamSet streams;
  for (std::string_view line : kept) {
    const bool isVideo = line.find("Video") != std::string_view::npos;
    const bool isAudio = !isVideo && line.find("Audio") != std::string_view::npos;
    // Streams of other kinds (timed metadata, subtitles, teletext) are named, not read:
    // the MP4 leaves them out, and their lines may have any number of fields.
    if (!isVideo && !isAudio) {
      others.push_back(OtherStreamName(line));
      streams.Add(EsKind::Other);
      continue;
    }
    std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < 4) return Result<VedioInfo>::Fail(Format("error info from exec command %s", shown));
    if (isVideo) {
      videoCodec.clear();
      videoProfile.clear();
      CodecOf(fields[0], "Video: ", &videoCodec, &videoProfile);
      pixelFormat = TrimBlanks(fields[1].substr(0, fields[1].find('(')));
      resolution = WithoutBracketSuffix(fields[2]);
      sar = SarOf(fields[2]);
      fieldOrder = FieldOrderOf(fields[1]);
      fps = RateOf(fields, 3);
      videoLine = line;
      video = true;
      streams.Add(EsKind::Video);
    } else if (audio) {
      // Every audio track reaches the MP4: the first is the recording's sound, the others
      // follow it in their order.
      AudioTrack track;
      CodecOf(fields[0], "Audio: ", &track.codec, &audioProfile);
      track.sample_rate = TrimBlanks(CutSuffix(fields[1], "Hz"));
      track.channel_layout = TrimBlanks(fields[2]);
      if (!ReadableAudio(track.sample_rate, track.channel_layout))
        return Result<VedioInfo>::Fail(Format("failed parase ts file stream info: %s : %s %q", path,
                                              kProbeNoSampleRate, TrimSpace(std::string(line))));
      moreAudio.push_back(std::move(track));
      streams.Add(EsKind::Audio);
    } else {
      audioCodec.clear();
      CodecOf(fields[0], "Audio: ", &audioCodec, &audioProfile);
      sampleRate = CutSuffix(fields[1], "Hz");
      channelLayout = fields[2];
      audioLine = line;
      audio = true;
      streams.Add(EsKind::Audio);
    }
  }
  if (!video && !audio) return Result<VedioInfo>::Fail(Format("failed parase ts file stream info: %s", path));
  // A filler made of values that are none fails in ffmpeg, or worse, runs at a rate or a
  // size that is not the recording's: the probe says what it lacks instead (the first
  // segment may hold seconds of sound before its first picture; a larger probe or the next
  // segment tells).
  if (video && !ReadableSize(TrimSpace(resolution)))
    return Result<VedioInfo>::Fail(Format("failed parase ts file stream info: %s : %s %q", path, kProbeNoFrameSize,
                                          TrimSpace(std::string(videoLine))));
  if (video && !ReadableRate(TrimSpace(fps)))
    return Result<VedioInfo>::Fail(Format("failed parase ts file stream info: %s : %s %q", path, kProbeNoFrameRate,
                                          TrimSpace(std::string(videoLine))));
  if (audio && !ReadableAudio(TrimSpace(sampleRate), TrimSpace(channelLayout)))
    return Result<VedioInfo>::Fail(Format("failed parase ts file stream info: %s : %s %q", path, kProbeNoSampleRate,
                                          TrimSpace(std::string(audioLine))));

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
  if (video) {
    info.sar = sar;
    info.fieldOrder = fieldOrder;
  }
  info.moreAudio = std::move(moreAudio);
  info.otherStreams = std::move(others);
  return info;
}

namespace {

// Runs the probe on `path` with `options` before the input; *info gets the reading.
Result<VedioInfo> ProbeOnce(const std::string& path, const std::vector<std::string>& options, MadeFiles& files,
                            StepResult* run) {
  Step step;
  step.args = options;
  step.args.insert(step.args.end(), {"-i", FileArgument(path)});
  step.shown = kFfmpeg;
  for (const std::string& a : step.args) step.shown += " " + a;
  // The stream description is written to standard error; both streams share one pipe so
  // the lines arrive in the order written. The exit status is not looked at: without an
  // output file the tool always ends with status 1.
  step.stderrMode = StderrMode::MergeWithStdout;
  *run = RunStep(step, files);
  if (run->end == StepEnd::Stopped) return Result<VedioInfo>::Stopped();
  if (!run->run.started) return Result<VedioInfo>::Fail(Format("failed exec command: %s :%v", step.shown, run->reason));
  Result<VedioInfo> info = ParseStreamReport(run->run.output, step.shown, path);
  if (!info.ok()) return Result<VedioInfo>::Fail(run->WithSaid(info.error()));
  return info;
}

}  // namespace

Result<std::shared_ptr<VedioInfo>> FfmpegMedia::paraseTsInfo(const std::string& path, MadeFiles& files) {
  using R = Result<std::shared_ptr<VedioInfo>>;
  if (!FfmpegPresent()) return R::Fail("error exec ffmpeg");
  StepResult run;
  Result<VedioInfo> info = ProbeOnce(path, {}, files, &run);
  // ffmpeg reads five seconds of a file to describe it; where the picture starts later in
  // the file (a slow camera's stream may open with seconds of sound), it reads further.
  if (!info.ok() && !info.stopped() && ProbeIncomplete(info.error())) {
    info = ProbeOnce(path, {"-probesize", "100M", "-analyzeduration", "100M"}, files, &run);
    if (info.ok()) info.value().deepProbe = true;
  }
  if (!info.ok()) return R::From(info);
  return std::make_shared<VedioInfo>(std::move(info.value()));
}

}  // namespace recmux
