#pragma once
// The media operations that the session run and the planner reach. The real ones
// run ffmpeg (ffmpeg/ffmpeg_media.h); tests put a recording fake in their place. Every
// operation records the files it writes in the session's ledger, and passes a stop up as
// a stopped result.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "session/made_files.h"
#include "session/records.h"

namespace recmux {

// One file of a join: its name (in messages), its path, and the seconds the join gives it
// on the timeline (its TsContent.listDuration; 0, or any length ListedLength refuses, for
// none: the tool then measures the file).
struct JoinEntry {
  std::string name;
  std::string path;
  double seconds = 0;
  int64_t clockStart = -1;  // its TsContent.clockStart: -1 for a filler, a cut, an unread file
};

// What a join is to make: its files in order, and the length the MP4 must come out with,
// give or take `tolerance` seconds. When `conform` is set the files differ in shape
// (codec, frame size, rate, sample rate or channel layout), and the join re-encodes them
// all into the shape of its layout even when the streams are otherwise copied.
struct JoinPlan {
  std::vector<JoinEntry> entries;
  double seconds = 0;
  double tolerance = 0;
  bool conform = false;
  std::string session;  // the session's id, for the operator's view
};

// What a join found out beside its end: the positions in plan.entries of the files the
// tool could not read, the MP4's length when it was measured, and, for a failed join,
// what failed.
struct JoinCheck {
  std::vector<size_t> unreadable;
  std::optional<double> measured;
  FailureKind fault = FailureKind::Tool;
};

// The media operations, named as the session's documents name them. An implementation is
// made once with the folders and the codec choice of the run (ffmpeg/ffmpeg_media.h), so
// that no call carries the settings.
class MediaTool {
 public:
  virtual ~MediaTool() = default;

  // Describes the streams of the segment at `path`.
  virtual Result<std::shared_ptr<VedioInfo>> paraseTsInfo(const std::string& path, MadeFiles& files) = 0;

  // Makes the filler `name` of `seconds` in the work folder (files.folder()), shaped after
  // `info`.
  virtual Result<TsPtr> generateTs(const std::string& name, const VedioInfo& info, double seconds,
                                   MadeFiles& files) = 0;

  // Makes "cut_" + `name` in the work folder: `length` seconds of the segment `name` of the
  // input folder from `start`.
  virtual Result<TsPtr> CutTs(const std::string& name, float start, float length, MadeFiles& files) = 0;

  // Joins plan.entries, in order, into the MP4 `mp4Name` in the output folder, choosing the
  // codecs by `layout`. The MP4 appears under its name only once it is checked whole:
  // the tool ended well, read every entry, and the MP4 is plan.seconds long within
  // plan.tolerance. What the join found is put in *check (when given).
  virtual Status concatTs(const JoinPlan& plan, const std::string& mp4Name, const VedioInfo& layout,
                          MadeFiles& files, JoinCheck* check) = 0;
};

}  // namespace recmux
