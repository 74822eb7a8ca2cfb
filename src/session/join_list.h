#pragma once
// What a join is handed: the files of a list of segment records, with a filler made in
// place of each stretch of lost segments, and the length the MP4 must come out with.

#include <string>
#include <vector>

#include "base/result.h"
#include "session/made_files.h"
#include "session/media.h"
#include "session/records.h"

namespace recmux {

// How far a joined MP4 may end from its plan, in seconds, when every file is placed by
// its listed length. Measured: the MP4 ends 0.02 to 0.12 s after the plan (the first
// segment's audio lead and the last frame or audio packet), over 6 s and over 300 s
// alike; a lost, skipped or unfilled segment is a second or more.
inline constexpr double kLengthTolerance = 0.5;

// The share of a file's playlist length by which ffmpeg's own measure may differ, for
// files the join gives no length and ffmpeg places by what it measures (a whole-second
// playlist of a version below 3): measured up to +3.6 % with audio and video and -8.2 %
// with audio alone.
inline constexpr double kMeasuredShare = 0.10;

// How far a rounded #EXTINF (TsContent.rounded) may lie from the segment's real length, in
// seconds: a writer that rounds to whole seconds is off by up to half a second.
inline constexpr double kRoundingShare = 0.5;

// The longest filler made: a day. A longer stretch is no recording's.
inline constexpr double kMaxFillerSeconds = 86400;

struct JoinFiles {
  JoinPlan plan;
  // The segment record of each entry of plan.entries; null for a filler or a cut piece.
  std::vector<TsPtr> sources;
  double duration = 0;         // every entry's duration, lost or not (the MP4 record's)
  double filledSeconds = 0;    // seconds of the fillers among the entries
  FilledCounts filled;         // the lost segments those fillers stand for
};

// The files to join for `tsList` into `mp4Name`, in order: each present entry, with a
// filler (named by FillerName with session.sid, shaped after `layout`) in front of one
// that follows lost entries; lost entries after the last present one get none. Segments
// are read from `inputPath`, made files from the work folder. Fails when a filler cannot
// be made or would be longer than a day (the MP4 would not keep the recording's
// timeline); stopped when a filler's run is stopped.
Result<JoinFiles> FillLostStretches(const std::vector<TsPtr>& tsList, const std::string& mp4Name,
                                    const SessionContent& session, const VedioInfo& layout,
                                    const std::string& inputPath, MediaTool& media, MadeFiles& files);

// The message of a filler refused for its length.
std::string RefusedFiller(double seconds);

}  // namespace recmux
