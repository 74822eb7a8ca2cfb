#pragma once
// A session's road: the presence check, the skip, and the run, which orders the session's
// playlists, probes, and joins them into MP4s.

#include "base/result.h"
#include "session/made_files.h"
#include "session/media.h"
#include "session/outcome.h"
#include "session/records.h"

namespace recmux {

// Runs one session whose playlists have passed the presence check (the run reads their
// `empty` and `lost` marks), with the settings `cfg`, recording the files it makes in
// `files`; stores the probed layout in session.vedioInfo. Stopped as soon as a media
// operation is. A failed run's reason goes in *failure when given, and what it tried in
// *partial (the session's one MP4, failed).
Result<SessionOutput> Run(SessionContent& session, const Config& cfg, MediaTool& media,
                          MadeFiles& files, Failure* failure = nullptr,
                          SessionOutput* partial = nullptr);

// The whole road of one session: every playlist goes through the presence check against
// `tsSet` and the input folder `folderFd` (each one that misses segments is logged); a
// session that misses segments is skipped unless cfg.IgnoreNotExist; otherwise it is Run.
// The loop logs the session's end from the outcome.
SessionOutcome RunSession(SessionContent& session, const TsSet& tsSet, int folderFd,
                          const Config& cfg, MediaTool& media, MadeFiles& files);

}  // namespace recmux
