#include "ffmpeg/encoders.h"

#include <cstdlib>

#include "base/format.h"

namespace recmux {

Result<std::vector<std::string>> FillerVideoEncoder(const VedioInfo& info) {
  using R = Result<std::vector<std::string>>;
  std::vector<std::string> args;
  const std::string& codec = info.videoCodec;
  if (codec == "h264" || codec.empty()) {
    args = {"-c:v", "libx264"};
    // x264 makes High by default; a Baseline or Main stream gets its own profile, which a
    // strict decoder may need for a stream that changes profile nowhere.
    if (info.videoProfile == "Baseline" || info.videoProfile == "Constrained Baseline")
      args.insert(args.end(), {"-profile:v", "baseline"});
    else if (info.videoProfile == "Main")
      args.insert(args.end(), {"-profile:v", "main"});
  } else if (codec == "hevc") {
    args = {"-c:v", "libx265", "-x265-params", "log-level=error"};
  } else if (codec == "mpeg2video") {
    args = {"-c:v", "mpeg2video"};
  } else {
    return R::Fail(Format("no encoder makes a filler for the video codec %s", codec));
  }
  // An 8-bit filler in a 10-bit stream decodes without a word and freezes the picture.
  if (!info.pixelFormat.empty()) args.insert(args.end(), {"-pix_fmt", info.pixelFormat});
  return args;
}

Result<std::vector<std::string>> FillerAudioEncoder(const VedioInfo& info) {
  using R = Result<std::vector<std::string>>;
  const std::string& codec = info.audioCodec;
  if (codec == "aac" || codec.empty()) return std::vector<std::string>{"-c:a", "aac"};
  if (codec == "ac3" || codec == "eac3" || codec == "mp2")
    return std::vector<std::string>{"-c:a", codec};
  if (codec == "mp3") return std::vector<std::string>{"-c:a", "libmp3lame"};
  return R::Fail(Format("no encoder makes a filler for the audio codec %s", codec));
}

namespace {

// The width and height of a frame size "WxH"; 0 where not a number.
void SizeOf(const std::string& size, long* w, long* h) {
  const size_t x = size.find('x');
  *w = std::strtol(size.substr(0, x).c_str(), nullptr, 10);
  *h = x == std::string::npos ? 0 : std::strtol(size.substr(x + 1).c_str(), nullptr, 10);
}

// A sample aspect ratio "N:D" as its two numbers; 1:1 when not one.
void SarOf(const std::string& sar, long* n, long* d) {
  const size_t colon = sar.find(':');
  *n = std::strtol(sar.substr(0, colon).c_str(), nullptr, 10);
  *d = colon == std::string::npos ? 0 : std::strtol(sar.substr(colon + 1).c_str(), nullptr, 10);
  if (*n <= 0 || *d <= 0) *n = *d = 1;
}

// The encoder flags for interlaced coding in `fieldOrder`; none for progressive video.
std::vector<std::string> InterlaceArgs(const std::string& fieldOrder) {
  if (fieldOrder.empty()) return {};
  return {"-flags", "+ildct+ilme", "-field_order", fieldOrder};
}

}  // namespace

std::vector<std::string> KeepPictureArgs(const VedioInfo& info) {
  std::vector<std::string> args;
  long w = 0, h = 0;
  SizeOf(info.resolution, &w, &h);
  if (w % 2 != 0 || h % 2 != 0) args = {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"};
  const std::vector<std::string> interlace = InterlaceArgs(info.fieldOrder);
  args.insert(args.end(), interlace.begin(), interlace.end());
  return args;
}

std::vector<std::string> ConformingCodecArgs(const VedioInfo& shape) {
  std::vector<std::string> args;
  if (shape.streamType() != 0) {
    long w = 0, h = 0, sn = 1, sd = 1;
    SizeOf(shape.resolution, &w, &h);
    SarOf(shape.sar, &sn, &sd);
    w += w % 2;
    h += h % 2;
    // Each picture is fitted, whole and in its own aspect, into the frame as the first
    // playlist shows it (its width stretched by its sample aspect ratio), then stored in
    // that playlist's frame size and sample aspect ratio.
    std::string fit;
    if (sn == sd) {
      fit = Format("scale=%d:%d:force_original_aspect_ratio=decrease,pad=%d:%d:(ow-iw)/2:(oh-ih)/2,setsar=1",
                   w, h, w, h);
    } else {
      const long shown = (w * sn / sd + 1) / 2 * 2;
      fit = Format("scale=trunc(iw*sar/2+0.5)*2:ih,setsar=1,scale=%d:%d:force_original_aspect_ratio=decrease,"
                   "pad=%d:%d:(ow-iw)/2:(oh-ih)/2,scale=%d:%d,setsar=%d/%d",
                   shown, h, shown, h, w, h, sn, sd);
    }
    args = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-vf", fit + Format(",fps=%s", shape.fps)};
    const std::vector<std::string> interlace = InterlaceArgs(shape.fieldOrder);
    args.insert(args.end(), interlace.begin(), interlace.end());
  }
  if (shape.streamType() != 1 && shape.moreAudio.empty()) {
    args.insert(args.end(), {"-c:a", "aac", "-af",
                             Format("aresample=%s,aformat=channel_layouts=%s", shape.sample_rate,
                                    shape.channel_layout)});
  } else if (shape.streamType() != 1) {
    // Each track to its own rate and layout.
    args.insert(args.end(), {"-c:a", "aac", "-filter:a:0",
                             Format("aresample=%s,aformat=channel_layouts=%s", shape.sample_rate,
                                    shape.channel_layout)});
    for (size_t i = 0; i < shape.moreAudio.size(); ++i) {
      args.insert(args.end(), {Format("-filter:a:%d", static_cast<int64_t>(i + 1)),
                               Format("aresample=%s,aformat=channel_layouts=%s", shape.moreAudio[i].sample_rate,
                                      shape.moreAudio[i].channel_layout)});
    }
  }
  return args;
}

}  // namespace recmux
