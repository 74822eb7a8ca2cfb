#include "ffmpeg/concat.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "base/errno_text.h"
#include "base/format.h"
#include "base/log.h"
#include "base/mp4_length.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "ffmpeg/step.h"

namespace recmux {

namespace {

// One entry of the concat list: the line file 'NAME', each quote written as '\'', then
// "duration SECONDS" with six decimals when the join can use `seconds` (ListedLength).
// The duration line makes ffmpeg start the next file `seconds` after this one instead of
// after this file's probed length, which the audio's lead (or, audio only, its
// shortfall) puts off by up to a few percent and which adds up over a recording.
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
  if (ListedLength(seconds)) text += "duration " + Format("%f", seconds) + "\n";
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
// ever half written. A list that cannot be written whole is no list to join: the first
// entry that fails fails the list, with the system's reason.
Error WriteJoinList(const std::string& listPath, const std::string& listName,
                    const std::vector<JoinEntry>& entries, MadeFiles& files) {
  UniqueFd fd(::open(listPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return Format("failed create file :%s", listName);
  files.Made(listPath);
  for (const JoinEntry& e : entries) {
    if (!WriteAll(fd.get(), ListEntry(e.name, e.seconds))) {
      const int err = errno;
      LOGF("failed write %s to %s\n", e.name, listPath);
      return Format("failed write %s to %s : %s", e.name, listPath, ErrnoText(err));
    }
  }
  return std::nullopt;
}

// The positions in `entries` of the inputs the tool named as unopened; it names each by
// the list's folder followed by the entry's name.
std::vector<size_t> Positions(const std::vector<std::string>& unopened,
                              const std::vector<JoinEntry>& entries, const std::string& folder) {
  std::vector<size_t> out;
  for (const std::string& named : unopened)
    for (size_t i = 0; i < entries.size(); ++i)
      if (named == folder + entries[i].name || named == entries[i].name) {
        out.push_back(i);
        break;
      }
  return out;
}

// Why the MP4 at `path`, finished by the tool, is not the recording planned by `plan`;
// none when it is.
Error CheckLength(const std::string& path, const std::string& mp4Name, const JoinPlan& plan) {
  Result<double> length = Mp4LengthOfFile(path);
  if (!length.ok()) return Format("%s is no whole MP4: %s", mp4Name, length.error());
  if (!(std::fabs(length.value() - plan.seconds) <= plan.tolerance))
    return Format("%s is %f seconds long where %f were planned", mp4Name, length.value(), plan.seconds);
  return std::nullopt;
}

}  // namespace

std::string PartName(const std::string& mp4Name) { return "tmp_" + mp4Name; }

Status concatTs(const JoinPlan& plan, const std::string& mp4Name, const VedioInfo& layout,
                const Config& cfg, MadeFiles& files, std::vector<size_t>* unreadable) {
  const std::string listName = "tmp_" + mp4Name + ".txt";
  const std::string listPath = cfg.InputPath + listName;
  if (Error err = WriteJoinList(listPath, listName, plan.entries, files)) {
    files.Remove(listPath);  // a half list says nothing
    return Status::Fail(*err);
  }

  if (!FfmpegPresent()) {
    files.Remove(listPath);
    return Status::Fail("error exec ffmpeg");
  }
  const std::string outPath = cfg.OutputPath + mp4Name;
  const std::string partPath = cfg.OutputPath + PartName(mp4Name);
  Step step;
  step.args = {"-y", "-f", "concat", "-i", listPath};
  for (std::string& a : CodecArgs(cfg.DisableTranscoding, layout.streamType))
    step.args.push_back(std::move(a));
  step.args.push_back(partPath);
  step.shown = Format("ffmpeg %s\n", step.args);
  step.writes = {partPath};
  const StepResult run = RunStep(step, files);
  if (run.end == StepEnd::Stopped) return Status::Stopped();

  // A failed or unfit MP4 goes, and so does the list: the log says what ffmpeg said.
  auto fail = [&](const std::string& why) {
    if (Error err = files.RemoveUnfinished(partPath))
      LOGF("failed delete unfinished %s : %v\n", PartName(mp4Name), *err);
    files.Remove(listPath);
    return Status::Fail(why);
  };
  if (run.end == StepEnd::Failed) {
    if (!run.run.output.empty()) LOGF("%s", ByteList(run.run.output));
    return fail(Format("failed exec command ffmpeg: %s : %s", step.args, run.Why()));
  }
  // ffmpeg goes on after an input it cannot open, and ends well with what it had.
  if (!run.report.unopened().empty()) {
    std::vector<std::string> names;
    for (size_t i : Positions(run.report.unopened(), plan.entries, cfg.InputPath)) {
      if (unreadable) unreadable->push_back(i);
      names.push_back(plan.entries[i].name);
    }
    if (names.empty()) names = run.report.unopened();
    return fail(run.WithSaid(Format("ffmpeg could not read %v", names)));
  }
  if (Error err = CheckLength(partPath, mp4Name, plan)) return fail(run.WithSaid(*err));

  // Checked: the MP4 takes its name in one step, replacing what stood there.
  if (::rename(partPath.c_str(), outPath.c_str()) != 0)
    return fail(PathError("rename", partPath, errno));
  files.Forget(partPath);
  if (Error err = files.Remove(listPath)) LOGF("failed delete temp file %s : %v\n", listName, *err);
  return Done();
}

}  // namespace recmux
