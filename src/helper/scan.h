#pragma once
// The input folder scan: playlists grouped into sessions, and the present segments.

#include "base/result.h"
#include "session/records.h"

namespace recmux {

struct ScanResult {
  SessionMap sessionMap;
  TsSet tsSet;
};

// Lists cfg.InputPath once, reads every playlist and groups them by session id; each
// session refers to `cfg`.
// Fails only when the folder cannot be listed.
Result<ScanResult> loadFile(const Config& cfg);

}  // namespace recmux
