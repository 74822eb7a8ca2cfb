#include "helper/concat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "base/errno_text.h"
#include "base/file_stamp.h"
#include "base/float_text.h"
#include "base/format.h"
#include "base/log.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "helper/ffmpeg.h"
#include "helper/filler.h"
#include "helper/stop_run.h"
#include "session/names.h"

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

// One entry of the join list: a file to join and the length the list gives it.
struct Listed {
  std::string name;
  double seconds;  // its listDuration
};

// The files to join, in order: each present entry of `tsList`, with a filler in front of
// one that follows lost entries. Sums every entry's duration, lost or not, into `mp4`.
std::vector<Listed> JoinEntries(const std::vector<TsPtr>& tsList, const std::string& mp4Name,
                                const Config& cfg, const SessionContent& session,
                                Mp4Content* mp4) {
  // The run stores the probe's result before any join; should it be absent, the empty
  // layout's fillers fail.
  const VedioInfo& info = LayoutOf(session);
  double pending = 0;  // seconds of lost entries since the last present one
  std::vector<Listed> listed;
  for (const TsPtr& ts : tsList) {
    if (ts->lost) {
      mp4->duration += ts->duration;
      pending += ts->duration;
      continue;
    }
    if (pending != 0) {  // a NaN counts as not zero
      LOGF("add %s second black frame in %s\n", ShortestFixed32(pending), mp4Name);
      Result<TsPtr> filler = generateTs(FillerName(session.sid, pending), info, pending, cfg);
      if (filler.ok()) {
        listed.push_back({std::string(filler.value()->fileName), filler.value()->listDuration});
      } else {
        LOGF("failed generate black frame file %v\n", filler.error());
      }
      pending = 0;
    }
    listed.push_back({std::string(ts->fileName), ts->listDuration});
    mp4->duration += ts->duration;
  }
  return listed;
}

// Writes the list file `listPath` (named `listName` in messages). One write per entry
// (its file line with its duration line) straight to the file, so the whole list is on
// disk before the tool reads it and no entry is ever half written; an entry that cannot
// be written is logged and skipped. Fails only when the file cannot be opened.
Error WriteJoinList(const std::string& listPath, const std::string& listName,
                    const std::vector<Listed>& listed) {
  UniqueFd fd(::open(listPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return Format("failed create file :%s", listName);
  for (const Listed& e : listed) {
    if (!WriteAll(fd.get(), ListEntry(e.name, e.seconds)))
      LOGF("failed write %s to %s\n", e.name, listPath);
  }
  return std::nullopt;
}

}  // namespace

Result<Mp4Content> concatTs(const std::vector<TsPtr>& tsList, const std::string& mp4Name,
                            const Config& cfg, const SessionContent& session) {
  using R = Result<Mp4Content>;
  if (tsList.empty()) return R::Fail("concat tsList is null");

  Mp4Content mp4;
  mp4.fileName = mp4Name;
  mp4.startAt = tsList.front()->startAt;
  const std::vector<Listed> listed = JoinEntries(tsList, mp4Name, cfg, session, &mp4);

  const std::string listName = "tmp_" + mp4Name + ".txt";
  const std::string listPath = cfg.InputPath + listName;
  if (Error err = WriteJoinList(listPath, listName, listed)) return R::Fail(*err);

  if (!FfmpegPresent()) return R::Fail("error exec ffmpeg");
  std::vector<std::string> args = {"-y", "-f", "concat", "-i", listPath};
  for (std::string& a : CodecArgs(cfg.DisableTranscoding, LayoutOf(session).streamType))
    args.push_back(std::move(a));
  const std::string outPath = cfg.OutputPath + mp4Name;
  args.push_back(outPath);
  LOGF("ffmpeg %s\n", args);
  const FileStamp before = StampOf(outPath);  // an older MP4 that the join never opens stays
  ProcessResult run = RunFfmpeg(args);
  StopIfSignalled(cfg.InputPath, {{listPath, std::nullopt}, {outPath, before}});
  if (!run.ok()) {
    // No unfinished MP4 under its final name.
    if (ChangedSince(outPath, before) && ::unlink(outPath.c_str()) != 0) {
      const int err = errno;
      LOGF("failed delete unfinished %s : %v\n", mp4Name, PathError("remove", outPath, err));
    }
    if (!run.output.empty()) LOGF("%s", ByteList(run.output));
    return R::Fail(Format("failed exec command ffmpeg: %s : %s", args, FfmpegReason(run)));
  }

  if (::unlink(listPath.c_str()) != 0) {
    const int err = errno;
    LOGF("failed delete temp file %s : %v\n", listName, PathError("remove", listPath, err));
  }
  return mp4;
}

}  // namespace recmux
