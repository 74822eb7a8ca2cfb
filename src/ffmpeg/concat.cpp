#include "ffmpeg/ffmpeg_media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/errno_text.h"
#include "base/fitting_name.h"
#include "base/format.h"
#include "base/log.h"
#include "base/publish_file.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "ffmpeg/encoders.h"
#include "ffmpeg/join_progress.h"
#include "ffmpeg/step.h"
#include "formats/mp4_length.h"

namespace recmux {

namespace {

// One entry of the concat list: the line file 'URL', each quote written as '\'' (inside
// quotes the list takes every other byte as it is, "\" included), then
// "duration SECONDS" with six decimals when the join can use `seconds` (ListedLength).
// The duration line makes ffmpeg start the next file `seconds` after this one instead of
// after this file's probed length, which the audio's lead (or, audio only, its
// shortfall) puts off by up to a few percent and which adds up over a recording.
// Without the line ffmpeg measures the file as it always did.
//
// Every entry but the first (`first`) that has a duration line is opened without
// decoders and as a stream that cannot seek: its probe then reads the file once, decodes
// nothing and skips the length estimate from the file's end, which the duration line
// replaces. The MP4 stays the same packet for packet: the output's stream parameters come
// from the first file alone, and a later file gives only its start time, which such a
// probe still sees (it reads on to its limit, so it meets every stream's first packet).
// This makes a copied join two to three times faster. An entry without a duration line
// keeps its full probe, which its measured length needs.
std::string ListEntry(const std::string& url, double seconds, bool first) {
  std::string text = "file '";
  for (char c : url) {
    if (c == '\'')
      text += "'\\''";
    else
      text += c;
  }
  text += "'\n";
  if (!ListedLength(seconds)) return text;
  if (!first) text += "option codec_whitelist none\noption seekable 0\n";
  return text + "duration " + Format("%f", seconds) + "\n";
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

// The working folder's path; empty when it cannot be told.
std::string WorkingFolder() {
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return "";
  cwd.resize(std::strlen(cwd.c_str()));
  return cwd;
}

// `path` from the root: the working folder `cwd` in front of a relative one.
std::string Absolute(const std::string& path, const std::string& cwd) {
  if (!path.empty() && path.front() == '/') return path;
  return cwd + "/" + path;
}

// How the list names each entry: its file's path from the root through the file protocol,
// in *urls. The list's own syntax is the quoting of ListEntry, and a URL that starts with
// a protocol is used as it is, never joined to the list's folder or read as a URL's parts:
// whatever the recorded names and the folders hold, each entry is the file it names, on
// any file system. A line break would end the entry's line, so a path holding one (a
// control character, which no recorded name holds) cannot be listed.
Error EntryUrls(const std::vector<JoinEntry>& entries, std::vector<std::string>* urls) {
  const std::string cwd = WorkingFolder();
  if (cwd.empty()) return PathError("getcwd", ".", errno);
  for (const JoinEntry& e : entries) {
    const std::string path = Absolute(e.path, cwd);
    if (path.find_first_of("\n\r") != std::string::npos)
      return Format("cannot list %s for the join: its path holds a line break", e.name);
    urls->push_back(FileUrl(path));
  }
  return std::nullopt;
}

// Writes the list file `listPath` (named `listName` in messages), naming `urls` with the
// lengths of `entries`, and records it in `files` once made. One write per
// entry (its file line with its duration line) straight to the file, so the whole list is
// on disk before the tool reads it and no entry is ever half written. A list that cannot
// be written whole is no list to join: the first entry that fails fails the list, with
// the system's reason.
Error WriteJoinList(const std::string& listPath, const std::string& listName,
                    const std::vector<JoinEntry>& entries, const std::vector<std::string>& urls,
                    MadeFiles& files) {
  UniqueFd fd(::open(listPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    LOGF("%v\n", PathError("open", listPath, errno));  // the message names no reason
    return Format("failed create file :%s", listName);
  }
  files.Made(listPath);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!WriteAll(fd.get(), ListEntry(urls[i], entries[i].seconds, i == 0))) {
      const int err = errno;
      LOGF("failed write %s to %s\n", entries[i].name, listPath);
      return Format("failed write %s to %s : %s", entries[i].name, listPath, ErrnoText(err));
    }
  }
  return std::nullopt;
}

// The positions of the inputs the tool named as unopened, among `urls`.
std::vector<size_t> Positions(const std::vector<std::string>& unopened,
                              const std::vector<std::string>& urls) {
  std::vector<size_t> out;
  for (const std::string& named : unopened)
    for (size_t i = 0; i < urls.size(); ++i)
      if (named == urls[i]) {
        out.push_back(i);
        break;
      }
  return out;
}

// Why the MP4 at `path`, finished by the tool, is not the recording planned by `plan`;
// none when it is.
// The measured length goes in check->measured, and the fault in check->fault.
Error CheckLength(const std::string& path, const std::string& mp4Name, const JoinPlan& plan,
                  JoinCheck* check) {
  Result<double> length = Mp4LengthOfFile(path);
  check->fault = FailureKind::NotWhole;
  if (!length.ok()) return Format("%s is no whole MP4: %s", mp4Name, length.error());
  check->measured = length.value();
  check->fault = FailureKind::Length;
  if (!(std::fabs(length.value() - plan.seconds) <= plan.tolerance))
    return Format("%s is %f seconds long where %f were planned", mp4Name, length.value(), plan.seconds);
  return std::nullopt;
}

}  // namespace

Status FfmpegMedia::concatTs(const JoinPlan& plan, const std::string& mp4Name, const VedioInfo& layout,
                             MadeFiles& files, JoinCheck* check) {
  ProgressLine* progress = progress_;
  JoinCheck unused;
  if (!check) check = &unused;
  const std::string& folder = files.folder();
  // The MP4's name may take all the room a name has, and the list's is longer.
  const std::string listName = FittingName("tmp_" + mp4Name + ".txt", NameLimit(folder));
  const std::string listPath = folder + listName;
  check->fault = FailureKind::JoinList;
  std::vector<std::string> urls;
  if (Error err = EntryUrls(plan.entries, &urls)) return Status::Fail(*err);
  if (Error err = WriteJoinList(listPath, listName, plan.entries, urls, files)) {
    files.Remove(listPath);  // a half list says nothing
    return Status::Fail(*err);
  }

  check->fault = FailureKind::Tool;
  if (!FfmpegPresent()) {
    files.Remove(listPath);
    return Status::Fail("error exec ffmpeg");
  }
  const std::string outPath = settings_.outputPath + mp4Name;
  const std::string partPath = folder + mp4Name;
  Step step;
  // Safe mode off: it refuses protocols, absolute paths and option lines, and the list
  // names nothing but the entries' files, each as ListEntry writes it.
  step.args = {"-y", "-f", "concat", "-safe", "0", "-i", FileArgument(listPath)};
  for (std::string& a : plan.conform ? ConformingCodecArgs(layout)
                                     : CodecArgs(settings_.disableTranscoding, layout.streamType()))
    step.args.push_back(std::move(a));
  step.args.push_back(FileArgument(partPath));
  step.shown = Format("ffmpeg %s\n", step.args);
  step.writes = {partPath};
  if (progress) {
    step.onProgress = [&](const FfmpegProgress& p) {
      progress->Show(JoinProgressText(plan.session, mp4Name, plan.seconds, p, false));
    };
  }
  const StepResult run = RunStep(step, files);
  // The progress line ends before anything more is logged: "done" only for an MP4 that
  // passed every check and took its name, else at its last reading.
  auto endProgress = [&](bool made) {
    if (!progress) return;
    if (made) progress->Show(JoinProgressText(plan.session, mp4Name, plan.seconds, run.report.progress(), true));
    progress->End();
  };
  if (run.end == StepEnd::Stopped) {
    endProgress(false);
    return Status::Stopped();
  }

  // A failed or unfit MP4 goes, and so does the list: the log says what ffmpeg said.
  auto fail = [&](const std::string& why) {
    endProgress(false);
    if (Error err = files.RemoveUnfinished(partPath))
      LOGF("failed delete unfinished %s : %v\n", mp4Name, *err);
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
    check->fault = FailureKind::Unreadable;
    for (size_t i : Positions(run.report.unopened(), urls)) {
      check->unreadable.push_back(i);
      names.push_back(plan.entries[i].name);
    }
    if (names.empty()) names = run.report.unopened();
    return fail(run.WithSaid(Format("ffmpeg could not read %v", names)));
  }
  if (Error err = CheckLength(partPath, mp4Name, plan, check)) return fail(run.WithSaid(*err));

  // Checked: the MP4 takes its name in one step, replacing what stood there, with the
  // older MP4's group and mode, and on the disk before it is reported made.
  check->fault = FailureKind::Output;
  if (Error err = PublishFile(partPath, outPath)) {
    // Failed after the rename (the folder could not be synced): the MP4 stands at its
    // name, but is not reported made.
    struct stat st;
    if (::lstat(partPath.c_str(), &st) != 0) files.Forget(partPath);
    return fail(*err);
  }
  files.Forget(partPath);
  endProgress(true);
  if (Error err = files.Remove(listPath)) LOGF("failed delete temp file %s : %v\n", listName, *err);
  return Done();
}

}  // namespace recmux
