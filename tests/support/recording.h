#pragma once
// Test support: a recording as the tests describe it. Segments and playlists as records
// (for the units that take them) and as the files of an input folder (for the built
// program).

#include <cstdint>
#include <string>
#include <vector>

#include "session/records.h"

namespace recmux::testing {

// ---- As records ----

// Start times of records: kOrigin, a time in 2023, and one second.
inline constexpr int64_t kOrigin = 1'700'000'000'000'000'000;
inline constexpr int64_t kSecond = 1'000'000'000;

// kOrigin plus `seconds`, rounded to the nanosecond (exact for the tenths tests use).
int64_t OriginPlus(double seconds);

// A segment record; `listDuration` 0 gives its concat list entry no duration line.
TsPtr Ts(std::string name, int64_t startAt, double duration, bool lost = false,
         double listDuration = 0);

// A playlist record; `empty` as the presence check would set it.
M3u8Ptr Playlist(std::string name, std::vector<TsPtr> ts);

// The file names of `list`, in order.
std::vector<std::string> Names(const std::vector<TsPtr>& list);

// ---- As files ----

// A segment as a playlist lists it: its name, its "#EXTINF:" length, and whether its file
// is in the input folder.
struct Seg {
  std::string name;
  double seconds = 2;
  bool present = true;
};

// The name PREFIX_STAMP.ts of the segment of playlist prefix `prefix` ("S1_cam",
// "bak0_S1_cam") that starts `ms` after 2026-12-15 10:00:00 local time (Stamp).
std::string SegName(const std::string& prefix, int ms);

// The 2 s segment of `prefix` at `ms`, present in the input folder; Lost: missing from it.
Seg At(const std::string& prefix, int ms);
Seg Lost(const std::string& prefix, int ms);

// The text of a playlist listing `segs`: "#EXTM3U", version 3, a target duration of 2, an
// "#EXTINF:SECONDS," line (six decimals) before each name, and the end-list tag.
std::string PlaylistText(const std::vector<Seg>& segs);

// A playlist file of the input folder.
struct PlaylistFile {
  std::string name;
  std::vector<Seg> segs;
};

}  // namespace recmux::testing
