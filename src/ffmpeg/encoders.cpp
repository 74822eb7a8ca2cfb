/*
 * Picks ffmpeg encoder arguments from what the probe reported about a recording. The two filler
 * functions keep the recording's codec, so that a filler can be joined by copying streams, and
 * fail on a codec they cannot match. ConformingCodecArgs instead turns a whole join into H.264 and
 * AAC of one shape.
 */
#include "ffmpeg/encoders.h"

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
    // libx265 keeps a log level of its own apart from ffmpeg's, so it is set here to print errors
    // only.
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
  // For these three ffmpeg's encoder bears the codec's own name, which passes straight through;
  // mp3 needs the library's name.
  if (codec == "ac3" || codec == "eac3" || codec == "mp2")
    return std::vector<std::string>{"-c:a", codec};
  if (codec == "mp3") return std::vector<std::string>{"-c:a", "libmp3lame"};
  return R::Fail(Format("no encoder makes a filler for the audio codec %s", codec));
}

std::vector<std::string> ConformingCodecArgs(const VedioInfo& shape) {
  std::vector<std::string> args;
  // Type 0 is audio only and type 1 video only; another type gets both groups of arguments, video
  // first.
  if (shape.streamType() != 0) {
    std::string size = shape.resolution;
    const size_t x = size.find('x');
    const std::string w = size.substr(0, x), h = x == std::string::npos ? "" : size.substr(x + 1);
    // A 640x480 picture going into 640x360 is scaled to 480x360, then gets (640-480)/2 = 80
    // columns of bar on each side. setsar=1 comes after the scaling, which can alter the sample
    // aspect ratio.
    args = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-vf",
            Format("scale=%s:%s:force_original_aspect_ratio=decrease,pad=%s:%s:(ow-iw)/2:(oh-ih)/2,"
                   "setsar=1,fps=%s",
                   w, h, w, h, shape.fps)};
  }
  if (shape.streamType() != 1) {
    args.insert(args.end(), {"-c:a", "aac", "-af",
                             Format("aresample=%s,aformat=channel_layouts=%s", shape.sample_rate,
                                    shape.channel_layout)});
  }
  return args;
}

}  // namespace recmux
