#pragma once
// What a join is handed: the files of a list of segment records, with a filler made in
// place of each stretch of lost segments.

#include <string>
#include <vector>

#include "base/result.h"
#include "session/made_files.h"
#include "session/media.h"
#include "session/records.h"

namespace recmux {

// The files to join for `tsList` into `mp4Name`, in order: each present entry, with a
// filler (named by FillerName with session.sid, shaped after its layout) in front of one
// that follows lost entries; lost entries after the last present one get none. A filler
// that cannot be made is logged and left out. Sums every entry's duration, lost or not,
// into *duration. Stopped when a filler's run is stopped.
Result<std::vector<JoinEntry>> FillLostStretches(const std::vector<TsPtr>& tsList,
                                                 const std::string& mp4Name,
                                                 const SessionContent& session, const Config& cfg,
                                                 MediaTool& media, MadeFiles& files,
                                                 double* duration);

}  // namespace recmux
