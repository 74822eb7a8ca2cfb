#pragma once
// The gap and overlap planner for one MP4 per session with strategy 0.

#include <string>
#include <vector>

#include "base/result.h"
#include "session/made_files.h"
#include "session/media.h"
#include "session/records.h"

namespace recmux {

// Builds the join list from the kept playlists in slot order: overlaps of more than one
// second are cut away, gaps of more than one second filled. A failed cut is logged and
// the segment kept whole; a gap filler that cannot be made (or would be longer than a
// day) fails the plan, as does a stopped media run (stopped).
Result<std::vector<TsPtr>> PlanJoin(const std::vector<M3u8Ptr>& kept,
                                    const SessionContent& session,
                                    const std::string& mp4Name, MediaTool& media,
                                    MadeFiles& files);

}  // namespace recmux
