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
#include "formats/mp4_length.h"
#include "formats/ts_clock.h"
#include "formats/ts_streams.h"
#include "ffmpeg/encoders.h"
#include "ffmpeg/join_progress.h"
#include "ffmpeg/run_list.h"
#include "ffmpeg/step.h"
#include "session/clock_runs.h"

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
std::string ListEntry(const std::string& url, double seconds, bool first, bool deepProbe = false) {
  std::string text = "file '";
  for (char c : url) {
    if (c == '\'')
      text += "'\\''";
    else
      text += c;
  }
  text += "'\n";
  // The first file gives the MP4 its streams: where the probe had to read further than
  // ffmpeg's default to see them (a picture that starts late), the join reads as far.
  if (first && deepProbe) text += "option probesize 100000000\noption analyzeduration 100000000\n";
  if (!ListedLength(seconds)) return text;
  if (!first) text += "option codec_whitelist none\noption seekable 0\n";
  return text + "duration " + Format("%f", seconds) + "\n";
}

// The codec arguments: stream copy when transcoding is off, else by stream type, the
// video keeping its whole picture and its interlacing (KeepPictureArgs).
std::vector<std::string> CodecArgs(bool disableTranscoding, const VedioInfo& layout) {
  if (disableTranscoding) return {"-c", "copy"};
  std::vector<std::string> args;
  switch (layout.streamType()) {
    case 0: return {"-c:a", "aac"};
    case 1: args = {"-c:v", "libx264"}; break;
    default: args = {"-c:a", "aac", "-c:v", "libx264"}; break;
  }
  const std::vector<std::string> keep = KeepPictureArgs(layout);
  args.insert(args.end(), keep.begin(), keep.end());
  return args;
}

// The streams the MP4 takes where the recording carries more than one video stream and one
// audio track: every video stream and every audio track, nothing else (ffmpeg's own choice
// takes one audio track, and a subtitle stream that MP4 cannot hold fails the join). None
// otherwise, where ffmpeg's own choice is the same.
std::vector<std::string> StreamMaps(const VedioInfo& layout) {
  if (layout.moreAudio.empty() && layout.otherStreams.empty()) return {};
  return {"-map", "0:v?", "-map", "0:a?"};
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

// How the list names each entry that `own` marks (listed on its own, not in a run): its
// file's path from the root `paths[i]` through the file protocol, in *urls, and an empty
// URL for the others. The list's own syntax is the quoting of ListEntry, and a URL that
// starts with a protocol is used as it is, never joined to the list's folder or read as a
// URL's parts: whatever the recorded names and the folders hold, each entry is the file it
// names, on any file system. A line break would end the entry's line, so a path holding
// one (a control character, which no recorded name holds) cannot be listed.
Error EntryUrls(const std::vector<JoinEntry>& entries, const std::vector<std::string>& paths,
                const std::vector<bool>& own, std::vector<std::string>* urls) {
  urls->assign(entries.size(), "");
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!own[i]) continue;
    if (paths[i].find_first_of("\n\r") != std::string::npos)
      return Format("cannot list %s for the join: its path holds a line break", entries[i].name);
    (*urls)[i] = FileUrl(paths[i]);
  }
  return std::nullopt;
}

// One line of the concat list and what it stands for: entries [first, end) of the plan,
// named by their file's URL (one entry) or by the concatf URL of their run file.
struct ListItem {
  std::string url;
  double seconds = 0;
  size_t first = 0, end = 0;
  bool run = false;
  int64_t lead = -1;  // ticks its earliest packet leads its clock start by (ClockLead); -1: unknown
};

// The most lead the list corrects for: a segment's sound starts up to a few tens of
// milliseconds before its picture; a file whose streams lie further apart is left as it is.
constexpr int64_t kMaxLeadTicks = kPtsHz / 2;

// The seconds the list gives `items[i]`: its planned length, corrected so that the next
// item's picture, not its earliest packet, starts where the plan puts it. ffmpeg's concat
// input starts each item at its earliest packet, which is usually its sound, leading the
// picture by a different amount in each file; left alone, each junction moves the picture
// by the difference, two frames less than a frame apart or a frame too far.
double ListedSeconds(const std::vector<ListItem>& items, size_t i) {
  const double seconds = items[i].seconds;
  if (i + 1 >= items.size() || !ListedLength(seconds)) return seconds;
  const int64_t here = items[i].lead, next = items[i + 1].lead;
  if (here < 0 || next < 0 || here > kMaxLeadTicks || next > kMaxLeadTicks) return seconds;
  const double corrected = seconds + static_cast<double>(here - next) / kPtsHz;
  return ListedLength(corrected) ? corrected : seconds;
}

// How the join reads its entries: through the concat list (runs of continuous segments as
// one item each), or, when all the entries are one run, as that one stream.
struct JoinForm {
  std::vector<ListItem> items;
  bool direct = false;           // read items[0], a run, as MPEG-TS without the concat input
  std::vector<std::string> runFiles;  // the run files, from the root
  std::vector<std::string> runShown;  // the same as the log shows them
  std::vector<std::vector<std::string>> runPaths;  // the files each names, from the root
  std::vector<size_t> runFirst;       // the entry each starts with
};

// The runs of `plan`: by the entries' clocks when `useRuns` (at most `maxFiles` each), else
// every entry on its own. An entry whose path a run file cannot name stands alone.
std::vector<ClockRun> RunsOf(const JoinPlan& plan, const std::vector<std::string>& paths,
                             bool useRuns, size_t maxFiles) {
  std::vector<ClockedFile> clocked;
  for (size_t i = 0; i < plan.entries.size(); ++i) {
    const JoinEntry& e = plan.entries[i];
    clocked.push_back({RunnablePath(paths[i]) ? e.clockStart : -1, e.seconds});
  }
  return ContinuousRuns(clocked, useRuns ? maxFiles : 1);
}

// Chooses the join's form and names its entries; the run files are named, not yet written. A run
// of all the entries is read directly when its files fit the open-file limit; otherwise
// runs of at most kMaxRunFiles go through the list, each one item with the summed length
// of its files. Fillers, cut pieces and segments outside any run are items of their own.
Result<JoinForm> ChooseForm(const JoinPlan& plan, const std::string& mp4Name, bool useRuns,
                            MadeFiles& files, std::vector<std::string>* urls) {
  using R = Result<JoinForm>;
  const std::string cwd = WorkingFolder();
  if (cwd.empty()) return R::Fail(PathError("getcwd", ".", errno));
  std::vector<std::string> paths;
  for (const JoinEntry& e : plan.entries) paths.push_back(Absolute(e.path, cwd));
  const size_t budget = OpenFileBudget();
  // The list names run files in the work folder: a line break in its path would end the line.
  useRuns = useRuns && RunnablePath(Absolute(files.folder(), cwd));
  std::vector<ClockRun> runs = RunsOf(plan, paths, useRuns && !plan.conform, budget);
  JoinForm form;
  form.direct = runs.size() == 1 && runs[0].size() >= 2;
  if (!form.direct) runs = RunsOf(plan, paths, useRuns, std::min(kMaxRunFiles, budget));

  std::vector<bool> own(plan.entries.size(), false);
  for (const ClockRun& r : runs) {
    ListItem item{"", 0, r.begin, r.end, r.size() >= 2};
    for (size_t i = r.begin; i < r.end; ++i) item.seconds += plan.entries[i].seconds;
    if (!item.run) {
      own[r.begin] = true;
    } else {
      // Read directly, the run file is the join's list and takes its name.
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, "_%04zu", form.runFiles.size());
      // Named to fit, as the list is: the MP4's name may take all the room a name has.
      const std::string shown =
          files.folder() + FittingName("tmp_" + mp4Name + (form.direct ? "" : suffix) + ".txt",
                                       NameLimit(files.folder()));
      const std::string runPath = Absolute(shown, cwd);
      form.runFiles.push_back(runPath);
      form.runShown.push_back(shown);
      form.runPaths.emplace_back(paths.begin() + r.begin, paths.begin() + r.end);
      form.runFirst.push_back(r.begin);
      item.url = RunUrl(runPath);
    }
    form.items.push_back(std::move(item));
  }
  if (Error err = EntryUrls(plan.entries, paths, own, urls)) return R::Fail(*err);
  for (ListItem& item : form.items) {
    if (!item.run) item.url = (*urls)[item.first];
    // Only where items meet: the first file of each, read to every stream's first packet.
    if (!form.direct && form.items.size() > 1) {
      Result<TsStreams> streams = ReadTsStreams(paths[item.first], kTsEveryStreamReadLimit, true);
      if (streams.ok()) item.lead = streams.value().ClockLead();
    }
  }
  return form;
}

// Writes the list file `listPath` (named `listName` in messages), naming `items` with
// their lengths, and records it in `files` once made. One write per item (its file line
// with its duration line) straight to the file, so the whole list is on disk before the
// tool reads it and no item is ever half written. A list that cannot be written whole is
// no list to join: the first item that fails fails the list, with the system's reason.
Error WriteJoinList(const std::string& listPath, const std::string& listName,
                    const std::vector<JoinEntry>& entries, const std::vector<ListItem>& items,
                    bool deepProbe, MadeFiles& files) {
  UniqueFd fd(::open(listPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    LOGF("%v\n", PathError("open", listPath, errno));  // the message names no reason
    return Format("failed create file :%s", listName);
  }
  files.Made(listPath);
  for (size_t i = 0; i < items.size(); ++i) {
    const ListItem& item = items[i];
    if (!WriteAll(fd.get(), ListEntry(item.url, ListedSeconds(items, i), item.first == 0, deepProbe))) {
      const int err = errno;
      const std::string& name = entries[item.first].name;
      LOGF("failed write %s to %s\n", name, listPath);
      return Format("failed write %s to %s : %s", name, listPath, ErrnoText(err));
    }
  }
  return std::nullopt;
}

// Writes the run files of `form`, each recorded in `files` once made; the first that cannot
// be written whole fails the join, as a list that cannot be.
Error WriteRunFiles(const JoinForm& form, const std::vector<JoinEntry>& entries, MadeFiles& files) {
  for (size_t k = 0; k < form.runFiles.size(); ++k) {
    files.Made(form.runFiles[k]);
    if (!WriteRunFile(form.runFiles[k], form.runPaths[k])) {
      const int err = errno;
      const std::string& name = entries[form.runFirst[k]].name;
      LOGF("failed write %s to %s\n", name, form.runShown[k]);
      return Format("failed write %s to %s : %s", name, form.runShown[k], ErrnoText(err));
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
      if (!urls[i].empty() && named == urls[i]) {
        out.push_back(i);
        break;
      }
  return out;
}

// Why the MP4 at `path`, finished by the tool, is not the recording planned by `plan`;
// none when it is.
// The measured length goes in check->measured, and the fault in check->fault.
Error CheckLength(const std::string& path, const std::string& mp4Name, const JoinPlan& plan,
                  const VedioInfo& layout, JoinCheck* check) {
  Result<Mp4Summary> mp4 = ReadMp4File(path);
  check->fault = FailureKind::NotWhole;
  if (!mp4.ok()) return Format("%s is no whole MP4: %s", mp4Name, mp4.error());
  check->measured = mp4.value().seconds;
  // The recording's kinds of stream, each track of them with samples: an MP4 without its
  // picture, or with fewer sound tracks, is not the recording.
  int64_t video = 0, audio = 0;
  for (const Mp4Track& t : mp4.value().tracks) {
    if (t.samples == 0) continue;
    video += t.handler == "vide";
    audio += t.handler == "soun";
  }
  // (ffmpeg writes no MP4 without streams; a movie header alone says nothing of them.)
  const bool tracked = !mp4.value().tracks.empty();
  if (tracked && layout.streamType() != 0 && video == 0)
    return Format("%s has no video track where the recording has video", mp4Name);
  const int64_t tracks = layout.streamType() == 1 ? 0 : 1 + static_cast<int64_t>(layout.moreAudio.size());
  if (tracked && audio < tracks)
    return Format("%s has %d audio tracks where the recording has %d", mp4Name, audio, tracks);
  Result<double> length = mp4.value().seconds;
  check->fault = FailureKind::Length;
  const double off = length.value() - plan.seconds;
  if (!(off >= -plan.tolerance && off <= plan.tolerance + plan.late))
    return Format("%s is %f seconds long where %f were planned", mp4Name, length.value(), plan.seconds);
  return std::nullopt;
}

// How one join ended: its status, and whether ffmpeg could not read a run (the join is
// then made again with every entry on its own, so that ffmpeg names the file it cannot
// read).
struct Attempt {
  Status status;
  bool runUnread = false;
};

// One join of `plan` (see FfmpegMedia::concatTs), with runs when `useRuns`.
Attempt JoinOnce(const JoinPlan& plan, const std::string& mp4Name, const VedioInfo& layout,
                 const MediaSettings& settings, MadeFiles& files, JoinCheck* check,
                 ProgressLine* progress, bool useRuns) {
  const std::string& folder = files.folder();
  // The MP4's name may take all the room a name has, and the list's is longer.
  const std::string listName = FittingName("tmp_" + mp4Name + ".txt", NameLimit(folder));
  const std::string listPath = folder + listName;
  // The run files go with the join, whatever its end; a stop leaves them to the removal of
  // the work folder.
  std::vector<std::string> urls;
  Result<JoinForm> chosen = Result<JoinForm>::Fail("");
  struct RemoveRuns {
    Result<JoinForm>& chosen;
    MadeFiles& files;
    ~RemoveRuns() {
      if (chosen.ok())
        for (const std::string& r : chosen.value().runFiles) files.Remove(r);
    }
  } removeRuns{chosen, files};
  check->fault = FailureKind::JoinList;
  chosen = ChooseForm(plan, mp4Name, useRuns, files, &urls);
  if (!chosen.ok()) return {Status::Fail(chosen.error())};
  const JoinForm& form = chosen.value();
  const bool withRuns = !form.runFiles.empty();
  if (!form.direct) {
    if (Error err = WriteJoinList(listPath, listName, plan.entries, form.items, layout.deepProbe, files)) {
      files.Remove(listPath);  // a half list says nothing
      return {Status::Fail(*err)};
    }
  }
  if (Error err = WriteRunFiles(form, plan.entries, files)) {
    files.Remove(listPath);
    return {Status::Fail(*err)};
  }

  check->fault = FailureKind::Tool;
  if (!FfmpegPresent()) {
    files.Remove(listPath);
    return {Status::Fail("error exec ffmpeg")};
  }
  const std::string outPath = settings.outputPath + mp4Name;
  const std::string partPath = folder + mp4Name;
  Step step;
  if (form.direct) {
    // One run: the segments are one recording, read as one stream by its own clock. Where
    // the probe had to read further to see every stream, so does the join.
    step.args = {"-y", "-f", "mpegts", "-protocol_whitelist", kRunProtocols};
    if (layout.deepProbe) step.args.insert(step.args.end(), {"-probesize", "100M", "-analyzeduration", "100M"});
    step.args.insert(step.args.end(), {"-i", form.items[0].url});
  } else {
    // Safe mode off: it refuses protocols, absolute paths and option lines, and the list
    // names nothing but the entries' files and the run files, each as ListEntry writes it.
    step.args = {"-y", "-f", "concat", "-safe", "0"};
    if (withRuns) step.args.insert(step.args.end(), {"-protocol_whitelist", kRunProtocols});
    step.args.insert(step.args.end(), {"-i", FileArgument(listPath)});
  }
  for (std::string& a : StreamMaps(layout)) step.args.push_back(std::move(a));
  for (std::string& a : plan.conform ? ConformingCodecArgs(layout)
                                     : CodecArgs(settings.disableTranscoding, layout))
    step.args.push_back(std::move(a));
  step.args.push_back(FileArgument(partPath));
  step.shown = Format("ffmpeg %s\n", step.args);
  step.writes = {partPath};
  // The MP4 goes to the disk while it is made, not all at once before it takes its name.
  EarlyWriteback writeback(partPath);
  step.onTick = [&] { writeback.Push(); };
  if (progress) {
    step.onProgress = [&](const FfmpegProgress& p) {
      progress->Show(JoinProgressText(plan.session, mp4Name, plan.seconds, p, false, progress->Columns()));
    };
  }
  const StepResult run = RunStep(step, files);
  // The progress line ends before anything more is logged: "done" only for an MP4 that
  // passed every check and took its name, else at its last reading.
  auto endProgress = [&](bool made) {
    if (!progress) return;
    if (made)
      progress->Show(JoinProgressText(plan.session, mp4Name, plan.seconds, run.report.progress(), true,
                                      progress->Columns()));
    progress->End();
  };
  if (run.end == StepEnd::Stopped) {
    endProgress(false);
    return {Status::Stopped()};
  }

  // A failed or unfit MP4 goes, and so does the list: the log says what ffmpeg said.
  auto fail = [&](const std::string& why, bool runUnread = false) {
    endProgress(false);
    if (Error err = files.RemoveUnfinished(partPath))
      LOGF("failed delete unfinished %s : %v\n", mp4Name, *err);
    files.Remove(listPath);
    return Attempt{Status::Fail(why), runUnread};
  };
  if (run.end == StepEnd::Failed) {
    // Read directly, a run that cannot be opened fails the tool: it names the run, not the file.
    if (form.direct && run.run.started) return fail(run.Why(), true);
    if (!run.run.output.empty()) LOGF("%s", ByteList(run.run.output));
    return fail(Format("failed exec command ffmpeg: %s : %s", step.args, run.Why()));
  }
  // ffmpeg goes on after an input it cannot open, and ends well with what it had.
  if (!run.report.unopened().empty()) {
    for (const std::string& named : run.report.unopened())
      for (const ListItem& item : form.items)
        if (item.run && named == item.url) return fail(run.WithSaid("ffmpeg could not read " + named), true);
    std::vector<std::string> names;
    check->fault = FailureKind::Unreadable;
    for (size_t i : Positions(run.report.unopened(), urls)) {
      check->unreadable.push_back(i);
      names.push_back(plan.entries[i].name);
    }
    if (names.empty()) names = run.report.unopened();
    return fail(run.WithSaid(Format("ffmpeg could not read %v", names)));
  }
  if (Error err = CheckLength(partPath, mp4Name, plan, layout, check)) return fail(run.WithSaid(*err), withRuns);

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
  if (!form.direct)
    if (Error err = files.Remove(listPath)) LOGF("failed delete temp file %s : %v\n", listName, *err);
  return {Done()};
}

}  // namespace

Status FfmpegMedia::concatTs(const JoinPlan& plan, const std::string& mp4Name, const VedioInfo& layout,
                             MadeFiles& files, JoinCheck* check) {
  JoinCheck unused;
  if (!check) check = &unused;
  Attempt first = JoinOnce(plan, mp4Name, layout, settings_, files, check, progress_, true);
  if (!first.runUnread) return first.status;
  LOGF("%s; joining %s again file by file\n", first.status.error(), mp4Name);
  *check = JoinCheck{};
  return JoinOnce(plan, mp4Name, layout, settings_, files, check, progress_, false).status;
}

}  // namespace recmux
