#pragma once
// The naming rules: which entries of the input folder are playlists and segments, what a
// playlist name says (backup or main, backup number, session id, channel part), what a
// segment name says (its timestamp field, its name in messages), and the names of the
// fillers and MP4 files the tool makes. Lengths are counted in bytes; tests are
// case-sensitive.
//
// Backup playlists are told apart by two different rules, and both stay:
// - the folder scan (grouping into sessions) and the reader's display name take a name for
//   a backup's when it begins with "bak" and its first field (up to the first "_") is
//   shorter than 8 bytes, so that a session id beginning with "bak" and 8 bytes or longer
//   ("bakery01_cam.m3u8") forms a session of its own as a main playlist;
// - the session run (ordering the playlists into slots) looks at the "bak" alone, so it
//   orders that same playlist as a backup, finds no number ("invalid m3u8 file ...") or
//   one that names no slot ("missing m3u8 file ") and fails the session.
// Session grouping, MP4 names and messages depend on both rules as they are.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace recmux {

// Whether `name` holds a control character (a byte below 0x20, or 0x7f): such a name is
// refused, so that it never reaches a log line or a join list raw.
bool HasControlCharacter(std::string_view name);

// Whether `name` is a playlist file's: it ends in ".m3u8" (".m3u8" alone counts).
bool IsPlaylistFile(std::string_view name);

// Whether `name` is a segment file's: it ends in ".ts".
bool IsSegmentFile(std::string_view name);

// The scan's rule: whether the playlist `name` is grouped as a backup's ("bak" first, and
// a first field shorter than 8 bytes). The reader's display name uses it as well.
bool GroupedAsBackup(std::string_view name);

// The run's rule: whether the playlist `name` is ordered as a backup's ("bak" first).
bool OrderedAsBackup(std::string_view name);

// The backup number of a name that is ordered as a backup's, read from its first field:
// after "bak", white space of the C locale, an optional sign, then decimal digits;
// whatever follows is ignored ("bak2x" reads as 2, "bak007" as 7, "bak+1" as 1). None
// without a digit, or when the number does not fit in a signed 64-bit integer.
std::optional<int64_t> BackupNumber(std::string_view name);

// The session id and the channel part of a playlist name.
struct PlaylistName {
  std::string sid;
  std::string cname;
};

// Splits the playlist name `name` (ending in ".m3u8") into its session id and channel part
// (see GroupedAsBackup); false when it has fewer than two fields.
bool SplitPlaylistName(std::string_view name, PlaylistName* out);

// The timestamp field of a segment name: the part after its last "_" (the whole name
// without one), less one trailing ".ts".
std::string_view StampField(std::string_view segmentName);

// The segment name as the reader's messages show it: without a first field that is
// grouped as a backup's (see GroupedAsBackup) and the "_" after it; empty when that
// field is the whole name.
std::string_view DisplayName(std::string_view segmentName);

// The filler of `seconds` in session `sid`: "tmp_" sid "_" seconds with two decimals,
// correctly rounded, ".ts" (4.004 in s1 gives tmp_s1_4.00.ts).
std::string FillerName(const std::string& sid, double seconds);

// The MP4 of the kept playlist at `position` (from 0): sid "_" cname "_" position ".mp4".
// A session's one MP4 has position 0.
std::string Mp4Name(const std::string& sid, const std::string& cname, size_t position);

}  // namespace recmux
