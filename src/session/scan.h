#pragma once
// The input folder scan: playlists grouped into sessions, and the present segments.

#include <memory>

#include "base/result.h"
#include "session/outcome.h"
#include "session/record_arena.h"
#include "session/records.h"

namespace recmux {

struct ScanResult {
  // The memory of the segment records, their names, the set and its names. Declared
  // first, so that it goes last; the records also keep it alive on their own.
  std::shared_ptr<RecordArena> arena = RecordArena::Make();
  SessionMap sessionMap;
  TsSet tsSet{arena->resource()};
  std::vector<LeftOutPlaylist> leftOut;  // the playlists left out, as logged
};

// Lists cfg.InputPath once, reads every playlist and groups them by session id; a
// playlist that cannot be taken is logged and left out. Fails only when the folder cannot
// be listed.
Result<ScanResult> loadFile(const Config& cfg);

}  // namespace recmux
