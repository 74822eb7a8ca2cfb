#pragma once
// The media tool that runs ./ffmpeg: the real MediaTool. Each operation has a source file
// of its own (probe.cpp, filler.cpp, cutter.cpp, concat.cpp).

#include <string>
#include <vector>

#include "base/progress_line.h"
#include "session/media.h"

namespace recmux {

// What the media operations read of the run's settings, held by the tool.
struct MediaSettings {
  std::string inputPath;            // segments are read from here ("/" at its end)
  std::string outputPath;           // MP4s take their names here ("/" at its end)
  bool disableTranscoding = false;  // joins copy the streams
};

class FfmpegMedia : public MediaTool {
 public:
  // Joins show their progress on `progress` when given (standard error is a terminal).
  explicit FfmpegMedia(MediaSettings settings, ProgressLine* progress = nullptr)
      : settings_(std::move(settings)), progress_(progress) {}

  // Runs "./ffmpeg -i PATH" and reads its stream description lines (ParseStreamReport,
  // ffmpeg/probe.h) into a new VedioInfo. The probe writes nothing; `files` is the
  // session's ledger that every run goes through.
  Result<std::shared_ptr<VedioInfo>> paraseTsInfo(const std::string& path, MadeFiles& files) override;

  // Makes the filler `name` in the work folder (files.folder()), `seconds` long, shaped
  // after `info` and in its codecs (ffmpeg/encoders.h; fails naming a codec that no
  // encoder makes), and lists it in `files` as a temporary of the session; a failed run
  // leaves no file behind. Name it with FillerName (session/names.h); a name too long for
  // the work folder's file system is shortened by FittingName (the record carries the
  // name made).
  Result<TsPtr> generateTs(const std::string& name, const VedioInfo& info, double seconds,
                           MadeFiles& files) override;

  // Makes "cut_" + `name` in the work folder (files.folder()): `length` seconds of segment
  // `name` of the input folder from `start`, by way of the temporary copy "temp_" + `name`
  // there (each name shortened by FittingName where it would be too long for the work
  // folder's file system); lists the cut in `files` as a temporary of the session. A
  // failed run leaves neither file behind. `name` must be a bare file name (no '/').
  Result<TsPtr> CutTs(const std::string& name, float start, float length, MadeFiles& files) override;

  // Joins plan.entries into the output folder's `mp4Name`. Everything it writes but the MP4
  // lies in the work folder (files.folder()). Segments whose clocks continue each other
  // (their clockStart, ContinuousRuns) are read as one stream: each run is named by a run
  // file ("tmp_" + mp4Name + "_NNNN.txt", RunFileLine) read through ffmpeg's concatf
  // protocol. When all the entries are one run whose files fit the open-file limit, that run
  // file, named "tmp_" + mp4Name + ".txt", is the tool's input; otherwise the list file of
  // that name names each run (at most kMaxRunFiles files) and every other entry (fillers,
  // cut pieces, segments off the clock) from the root through the file protocol, quoted,
  // each with its planned length corrected so that the next entry's picture starts where
  // the plan puts it. No recorded name or folder name reaches the list's syntax or ffmpeg's.
  // The tool copies the streams (disableTranscoding) or re-encodes them by the stream type
  // of `layout`, writing the MP4 under its name in the work folder; it is renamed into the
  // output folder (replacing whatever stood there, a link included, never writing through
  // it) only when the tool ended well, named no input it could not open, and the file holds
  // a movie header of plan.seconds within plan.tolerance. A join with runs that fails so is
  // made again with every entry on its own, so that ffmpeg names what it cannot read.
  // Otherwise the MP4 goes, an older MP4 stays as it was, and the join fails with the
  // reason and the tool's last words; inputs it could not open are put in
  // check->unreadable by their position in plan.entries, the measured length in
  // check->measured. The list and the run files go in either case. With a progress line,
  // the join's progress is shown on it while it runs (JoinProgressText) and left there
  // after: "done" only for the MP4 made, else the last reading.
  Status concatTs(const JoinPlan& plan, const std::string& mp4Name, const VedioInfo& layout,
                  MadeFiles& files, JoinCheck* check) override;

  const MediaSettings& settings() const { return settings_; }

 private:
  MediaSettings settings_;
  ProgressLine* progress_;
};

}  // namespace recmux
