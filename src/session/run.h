#pragma once
// The session run: orders a session's playlists, probes, and joins them into MP4s.

#include "base/result.h"
#include "session/made_files.h"
#include "session/media.h"
#include "session/records.h"

namespace recmux {

// Runs one session whose playlists have passed the presence check (the run reads their
// `empty` and `lost` marks), with the settings `cfg`, recording the files it makes in
// `files`; stores the probed layout in session.vedioInfo. Stopped as soon as a media
// operation is.
Result<SessionOutput> Run(SessionContent& session, const Config& cfg, MediaTool& media,
                          MadeFiles& files);

}  // namespace recmux
