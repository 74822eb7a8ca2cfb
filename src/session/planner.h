#pragma once
// The gap and overlap planner for one MP4 per session with strategy 0.

#include <string>
#include <vector>

#include "session/media.h"
#include "session/records.h"

namespace recmux {

// Builds the join list from the kept playlists in slot order: overlaps of more than one
// second are cut away, gaps of more than one second filled. Never fails.
std::vector<TsPtr> PlanJoin(const std::vector<M3u8Ptr>& kept, const SessionContent& session,
                            const Config& cfg, const std::string& mp4Name, MediaTool& media);

}  // namespace recmux
