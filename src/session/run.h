#pragma once
// The session run: orders a session's playlists, probes, and joins them into MP4s.

#include "base/result.h"
#include "session/media.h"
#include "session/records.h"

namespace recmux {

// Runs one session whose playlists have passed the presence check (the run reads their
// `empty` and `lost` marks), with the settings `cfg`; stores the probed layout in
// session.vedioInfo.
Result<SessionOutput> Run(SessionContent& session, const Config& cfg, MediaTool& media);

}  // namespace recmux
