#include "ffmpeg/concat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

#include "base/format.h"
#include "base/log.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "ffmpeg/step.h"

namespace recmux {

namespace {

// The longest length given to one entry: a day. Anything longer is no segment's length.
constexpr double kMaxListDuration = 86400;

// One entry of the concat list: the line file 'NAME', each quote written as '\'', then
// "duration SECONDS" with six decimals when `seconds` is a length the join can use: a
// finite number above 0 (as printed, so not below half a microsecond) and at most a
// day. The duration line makes ffmpeg start the next file `seconds` after this one
// instead of after this file's probed length, which the audio's lead (or, audio only,
// its shortfall) puts off by up to a few percent and which adds up over a recording.
// Without the line ffmpeg measures the file as it always did.
std::string ListEntry(const std::string& name, double seconds) {
  std::string text = "file '";
  for (char c : name) {
    if (c == '\'')
      text += "'\\''";
    else
      text += c;
  }
  text += "'\n";
  if (std::isfinite(seconds) && seconds > 0 && seconds <= kMaxListDuration) {
    const std::string length = Format("%f", seconds);
    if (length != "0.000000") text += "duration " + length + "\n";
  }
  return text;
}

// The codec arguments: stream copy when transcoding is off, else by stream type.
std::vector<std::string> CodecArgs(bool disableTranscoding, int64_t streamType) {
  if (disableTranscoding) return {"-c", "copy"};
  switch (streamType) {
    case 0: return {"-c:a", "aac"};
    case 1: return {"-c:v", "libx264"};
    default: return {"-c:a", "aac", "-c:v", "libx264"};
  }
}

// Byte values in decimal inside square brackets: "ok\n" gives "[111 107 10]".
std::string ByteList(const std::string& bytes) {
  std::vector<std::string> items;
  items.reserve(bytes.size());
  for (char c : bytes) items.push_back(std::to_string(static_cast<unsigned char>(c)));
  return JoinList(items);
}

// Writes the list file `listPath` (named `listName` in messages), recording it in
// `files` once made. One write per entry (its file line with its duration line) straight
// to the file, so the whole list is on disk before the tool reads it and no entry is
// ever half written; an entry that cannot be written is logged and skipped. Fails only
// when the file cannot be opened.
Error WriteJoinList(const std::string& listPath, const std::string& listName,
                    const std::vector<JoinEntry>& entries, MadeFiles& files) {
  UniqueFd fd(::open(listPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return Format("failed create file :%s", listName);
  files.Made(listPath);
  for (const JoinEntry& e : entries) {
    if (!WriteAll(fd.get(), ListEntry(e.name, e.seconds)))
      LOGF("failed write %s to %s\n", e.name, listPath);
  }
  return std::nullopt;
}

}  // namespace

Status concatTs(const std::vector<JoinEntry>& entries, const std::string& mp4Name,
                const VedioInfo& layout, const Config& cfg, MadeFiles& files) {
  const std::string listName = "tmp_" + mp4Name + ".txt";
  const std::string listPath = cfg.InputPath + listName;
  if (Error err = WriteJoinList(listPath, listName, entries, files)) return Status::Fail(*err);

  if (!FfmpegPresent()) {
    files.Forget(listPath);  // the list stays, to show what was asked
    return Status::Fail("error exec ffmpeg");
  }
  const std::string outPath = cfg.OutputPath + mp4Name;
  Step step;
  step.args = {"-y", "-f", "concat", "-i", listPath};
  for (std::string& a : CodecArgs(cfg.DisableTranscoding, layout.streamType))
    step.args.push_back(std::move(a));
  step.args.push_back(outPath);
  step.shown = Format("ffmpeg %s\n", step.args);
  step.writes = {outPath};  // an older MP4 that the join never opens stays
  const StepResult run = RunStep(step, files);
  if (run.end == StepEnd::Stopped) return Status::Stopped();
  if (run.end == StepEnd::Failed) {
    // No unfinished MP4 under its final name; the list stays.
    if (Error err = files.RemoveUnfinished(outPath))
      LOGF("failed delete unfinished %s : %v\n", mp4Name, *err);
    files.Forget(listPath);
    if (!run.run.output.empty()) LOGF("%s", ByteList(run.run.output));
    return Status::Fail(Format("failed exec command ffmpeg: %s : %s", step.args, run.reason));
  }

  files.Forget(outPath);  // finished: it stays
  if (Error err = files.Remove(listPath)) LOGF("failed delete temp file %s : %v\n", listName, *err);
  return Done();
}

}  // namespace recmux
