#pragma once
// The gap and overlap planner for one MP4 per session with strategy 0.

#include <string>
#include <vector>

#include "base/result.h"
#include "session/made_files.h"
#include "session/media.h"
#include "session/records.h"

namespace recmux {

// Builds the join list from the kept playlists (given in slot order), taken in the order
// in which their first present segments begin, slot order between equals. A playlist that
// runs on past the start of a later one by more than a second is cut there and taken up
// again where the later one ends, so that the MP4 holds every stretch that some playlist
// recorded; what is left out (a playlist wholly inside one segment of another, a segment
// that would be cut twice) is logged. Gaps of more than one second are filled. A failed
// cut is logged and the segment kept whole; a gap filler that cannot be made (or would be
// longer than a day) fails the plan, as does a stopped media run (stopped). Settles the
// names of playlists in a repeated hour first (SettleRepeatedHours).
Result<std::vector<TsPtr>> PlanJoin(const std::vector<M3u8Ptr>& kept,
                                    const SessionContent& session,
                                    const std::string& mp4Name, MediaTool& media,
                                    MadeFiles& files);

}  // namespace recmux
