#include "ffmpeg/ffmpeg_media.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/errno_text.h"
#include "base/fitting_name.h"
#include "base/format.h"
#include "base/log.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "ffmpeg/encoders.h"
#include "ffmpeg/step.h"

namespace recmux {

namespace {

// The tool's arguments for a filler at `outPath`, by stream type, in the codecs and the
// pixel format of `info`; the output path last. Fails when no encoder makes one of them.
Result<std::vector<std::string>> FillerArgs(const std::string& outPath, const VedioInfo& info,
                                            double seconds) {
  using R = Result<std::vector<std::string>>;
  const std::string length = Format("%f", seconds);
  const std::string audio =
      Format("anullsrc=channel_layout=%s:sample_rate=%s", info.channel_layout, info.sample_rate);
  const std::string video = Format("color=size=%s:rate=%s:color=black", info.resolution, info.fps);
  std::vector<std::string> args = {"-y"};
  const bool hasVideo = info.streamType() != 0, hasAudio = info.streamType() != 1;
  if (hasVideo) args.insert(args.end(), {"-f", "lavfi", "-i", video});
  if (hasAudio) args.insert(args.end(), {"-f", "lavfi", "-i", audio});
  args.insert(args.end(), {"-t", length});
  if (hasVideo) {
    Result<std::vector<std::string>> encoder = FillerVideoEncoder(info);
    if (!encoder.ok()) return R::From(encoder);
    args.insert(args.end(), encoder.value().begin(), encoder.value().end());
  }
  if (hasAudio) {
    Result<std::vector<std::string>> encoder = FillerAudioEncoder(info);
    if (!encoder.ok()) return R::From(encoder);
    args.insert(args.end(), encoder.value().begin(), encoder.value().end());
  }
  args.push_back(FileArgument(outPath));
  return args;
}

// Eleven null packets: a file of fewer than eleven transport packets is not taken for one
// by ffmpeg's format detection, and the join's concat input then reads nothing after it
// (a filler of a few hundredths of a second is that small). Null packets are dropped by
// every reader.
Error PadWithNullPackets(const std::string& path) {
  std::string packets;
  for (int i = 0; i < 11; ++i) {
    packets += std::string("\x47\x1f\xff\x10", 4);
    packets.append(184, '\xff');
  }
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid() || !WriteAll(fd.get(), packets)) return PathError("write", path, errno);
  return std::nullopt;
}

}  // namespace

Result<TsPtr> FfmpegMedia::generateTs(const std::string& givenName, const VedioInfo& info,
                                      double seconds, MadeFiles& files) {
  using R = Result<TsPtr>;
  if (!FfmpegPresent()) return R::Fail("error exec ffmpeg ");
  // A session id may take most of the room a name has.
  const std::string name = FittingName(givenName, NameLimit(files.folder()));
  const std::string outPath = files.folder() + name;
  Result<std::vector<std::string>> args = FillerArgs(outPath, info, seconds);
  if (!args.ok()) return R::From(args);
  Step step;
  step.args = args.value();
  step.shown = Format("ffmpeg %s", step.args);
  step.writes = {outPath};
  const StepResult run = RunStep(step, files);
  switch (run.end) {
    case StepEnd::Stopped: return R::Stopped();
    case StepEnd::Failed:
      // What the failed run wrote is no filler: it goes (an older file it never opened stays).
      if (Error err = files.RemoveUnfinished(outPath)) LOGF("failed delete unfinished %s : %v\n", name, *err);
      return R::Fail(Format("faild exec command:%s :%v", step.args, run.Why()));
    case StepEnd::Done: break;
  }
  files.Temporary(outPath, name);
  if (Error err = PadWithNullPackets(outPath)) return R::Fail(*err);
  TsPtr ts = MakeTs(name, 0, seconds);
  ts->listDuration = seconds;
  ts->made = true;
  ts->filler = true;
  return ts;
}

}  // namespace recmux
