#pragma once
// The playlist reader and the presence check.

#include <string>
#include <vector>

#include "base/line_reader.h"
#include "base/result.h"
#include "session/record_arena.h"
#include "session/records.h"

namespace recmux {

// Reads the playlist cfg.InputPath + m3u8.name into m3u8.tsList and m3u8.m3u8Config, making
// the segment records in `arena`. Only a regular file (a link is followed) is read: any
// other fails with "failed open file: NAME (not a regular file)", never opened when it is
// one already. Where the message names neither the playlist nor the reason (a file that
// cannot be opened, a first line that is no "#EXTM3U", a value that cannot be read), `*why`
// gets a line that does: "NAME not read: REASON" (see ParseM3u8Lines).
Error ParseM3u8(M3u8Content& m3u8, const Config& cfg, RecordArena& arena, std::string* why = nullptr);

// Interprets the playlist lines of `lines` into m3u8.tsList and m3u8.m3u8Config, naming the
// playlist by m3u8.name in messages and making the segment records in `arena`; on failure
// both are left as they were (the records made so far stay unused in the arena). Lines
// that ended at a line too long, or at a failed read, fail the playlist. For a first line
// that is no "#EXTM3U" and a value that cannot be read, `*why` gets the line that names the
// playlist, the line (counted from 1, as an editor counts) and what it holds:
// "S1_cam.m3u8 not read: line 2, \"#EXT-X-VERSION:three\": expected integer".
Error ParseM3u8Lines(LineReader& lines, M3u8Content& m3u8, RecordArena& arena,
                     std::string* why = nullptr);

// A segment that the presence check took for lost, and why ("not in the folder", "an
// empty file", ...).
struct MissingSegment {
  std::string name;
  std::string why;
};

// Reads the names of the playlists that lie wholly in one pass of a repeated hour
// (M3u8Content.repeatedHour set) as the pass that keeps the session in order, taking
// `slotOrder` as the order in which the playlists followed each other: such a playlist
// starts where the one before it ended, so it takes the reading that puts its start
// nearer that end (the first playlist: its end nearer the next one's start, when that
// one's names place it; else it stays the first pass). Clears repeatedHour.
void SettleRepeatedHours(const std::vector<M3u8Ptr>& slotOrder);

// Marks m3u8 empty when it lists no segment and each segment missing from `tsSet` lost;
// logs each missing segment and fails with "NAME missing N ts files" when any is missing.
// A segment that is in `tsSet` but cannot be joined counts as missing, with its reason
// logged: a dangling link, an empty file, or no regular file after following links (a
// FIFO, a device, a folder). It is looked up once (fstatat in the input folder `folderFd`),
// never opened. Each segment taken for lost is added to *missing when given.
Error Check(M3u8Content& m3u8, const TsSet& tsSet, int folderFd,
            std::vector<MissingSegment>* missing = nullptr);

}  // namespace recmux
