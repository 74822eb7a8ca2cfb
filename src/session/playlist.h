#pragma once
// The playlist reader and the presence check.

#include "base/line_reader.h"
#include "base/result.h"
#include "session/records.h"

namespace recmux {

// Reads the playlist cfg.InputPath + m3u8.name into m3u8.tsList and m3u8.m3u8Config.
Error ParseM3u8(M3u8Content& m3u8, const Config& cfg);

// Interprets the playlist lines of `lines` into m3u8.tsList and m3u8.m3u8Config, naming the
// playlist by m3u8.name in messages; on failure both are left as they were.
Error ParseM3u8Lines(LineReader& lines, M3u8Content& m3u8);

// Marks m3u8 empty when it lists no segment and each segment missing from `tsSet` lost;
// logs each missing segment and fails with "NAME missing N ts files" when any is missing.
Error Check(M3u8Content& m3u8, const TsSet& tsSet);

}  // namespace recmux
