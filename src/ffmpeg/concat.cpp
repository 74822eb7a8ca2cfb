#include "ffmpeg/ffmpeg_media.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/errno_text.h"
#include "base/format.h"
#include "base/log.h"
#include "formats/mp4_length.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "ffmpeg/encoders.h"
#include "ffmpeg/join_progress.h"
#include "ffmpeg/step.h"

namespace recmux {

namespace {

// One entry of the concat list: the line file 'NAME', each quote written as '\'', then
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
std::string ListEntry(const std::string& name, double seconds, bool first) {
  std::string text = "file '";
  for (char c : name) {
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

// Where the list names entry `i`: a link in the work folder `folder`, named by its
// position. A recorded name never reaches the list's syntax, and the list is read the
// same wherever the folders lie ("#" and "?" in a folder's name would cut a relative
// entry's path).
std::string LinkPath(const std::string& folder, size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "%06zu.ts", i);
  return folder + name;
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

// The links of the list: each entry's link, pointing to the entry's file from the root;
// their paths from the root in *links, as the list names them.
Error MakeLinks(const std::vector<JoinEntry>& entries, const std::string& folder,
                std::vector<std::string>* links) {
  const std::string cwd = WorkingFolder();
  if (cwd.empty()) return PathError("getcwd", ".", errno);
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string link = LinkPath(folder, i);
    ::unlink(link.c_str());  // one of an earlier join of the session
    if (::symlink(Absolute(entries[i].path, cwd).c_str(), link.c_str()) != 0)
      return PathError("symlink", link, errno);
    links->push_back(Absolute(link, cwd));
  }
  return std::nullopt;
}

// Writes the list file `listPath` (named `listName` in messages), naming the links
// `links` with the lengths of `entries`, and records it in `files` once made. One write per
// entry (its file line with its duration line) straight to the file, so the whole list is
// on disk before the tool reads it and no entry is ever half written. A list that cannot
// be written whole is no list to join: the first entry that fails fails the list, with
// the system's reason.
Error WriteJoinList(const std::string& listPath, const std::string& listName,
                    const std::vector<JoinEntry>& entries, const std::vector<std::string>& links,
                    MadeFiles& files) {
  UniqueFd fd(::open(listPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return Format("failed create file :%s", listName);
  files.Made(listPath);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!WriteAll(fd.get(), ListEntry(links[i], entries[i].seconds, i == 0))) {
      const int err = errno;
      LOGF("failed write %s to %s\n", entries[i].name, listPath);
      return Format("failed write %s to %s : %s", entries[i].name, listPath, ErrnoText(err));
    }
  }
  return std::nullopt;
}

// The positions of the inputs the tool named as unopened, among `links`.
std::vector<size_t> Positions(const std::vector<std::string>& unopened,
                              const std::vector<std::string>& links) {
  std::vector<size_t> out;
  for (const std::string& named : unopened)
    for (size_t i = 0; i < links.size(); ++i)
      if (named == links[i]) {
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
  const std::string listName = "tmp_" + mp4Name + ".txt";
  const std::string listPath = folder + listName;
  // The links go with the join, whatever its end; a stop leaves them to the removal of
  // the work folder.
  std::vector<std::string> links;
  struct Unlink {
    std::vector<std::string>& links;
    ~Unlink() {
      for (const std::string& l : links) ::unlink(l.c_str());
    }
  } unlinkLinks{links};
  check->fault = FailureKind::JoinList;
  if (Error err = MakeLinks(plan.entries, folder, &links)) return Status::Fail(*err);
  if (Error err = WriteJoinList(listPath, listName, plan.entries, links, files)) {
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
  // Safe mode off: it refuses absolute paths and option lines, and the list names nothing
  // but the links the join has just made in the work folder.
  step.args = {"-y", "-f", "concat", "-safe", "0", "-i", listPath};
  for (std::string& a : plan.conform ? ConformingCodecArgs(layout)
                                     : CodecArgs(settings_.disableTranscoding, layout.streamType()))
    step.args.push_back(std::move(a));
  step.args.push_back(partPath);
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
    for (size_t i : Positions(run.report.unopened(), links)) {
      check->unreadable.push_back(i);
      names.push_back(plan.entries[i].name);
    }
    if (names.empty()) names = run.report.unopened();
    return fail(run.WithSaid(Format("ffmpeg could not read %v", names)));
  }
  if (Error err = CheckLength(partPath, mp4Name, plan, check)) return fail(run.WithSaid(*err));

  // Checked: the MP4 takes its name in one step, replacing what stood there.
  check->fault = FailureKind::Output;
  if (::rename(partPath.c_str(), outPath.c_str()) != 0)
    return fail(PathError("rename", partPath, errno));
  files.Forget(partPath);
  endProgress(true);
  if (Error err = files.Remove(listPath)) LOGF("failed delete temp file %s : %v\n", listName, *err);
  return Done();
}

}  // namespace recmux
