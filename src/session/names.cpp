/*
 * Cuts playlist and segment names into fields at their underscores, and builds the names of made
 * files. A short first field starting with "bak" stands in front of the usual ones, so
 * SplitPlaylistName and DisplayName ask GroupedAsBackup whether to skip it. The views returned
 * here point into the caller's text, which must outlive them; SplitPlaylistName copies its parts
 * instead.
 */
#include "session/names.h"

#include "base/float_text.h"
#include "base/result.h"
#include "base/trim.h"
#include "base/value_reader.h"

namespace recmux {

namespace {

constexpr std::string_view kPlaylistSuffix = ".m3u8";
constexpr std::string_view kSegmentSuffix = ".ts";
constexpr std::string_view kBackupPrefix = "bak";

// The text before the first "_", or the whole name without one.
std::string_view FirstField(std::string_view name) { return name.substr(0, name.find('_')); }

}  // namespace

bool HasControlCharacter(std::string_view name) {
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up, as in UTF-8 text, would be negative and count as
    // below 0x20 without the cast.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) return true;
  }
  return false;
}

bool IsPlaylistFile(std::string_view name) { return name.ends_with(kPlaylistSuffix); }

bool IsSegmentFile(std::string_view name) { return name.ends_with(kSegmentSuffix); }

bool GroupedAsBackup(std::string_view name) {
  // "bak1234_x" has a first field of 7 and is grouped; "bak12345_x" has 8 and is not, though
  // OrderedAsBackup accepts both.
  return name.starts_with(kBackupPrefix) && FirstField(name).size() < 8;
}

bool OrderedAsBackup(std::string_view name) { return name.starts_with(kBackupPrefix); }

std::optional<int64_t> BackupNumber(std::string_view name) {
  // Needs a first field of at least three characters, as substr throws beyond the end; the prefix
  // itself is not checked here.
  std::string_view rest = FirstField(name).substr(kBackupPrefix.size());
  while (!rest.empty() && IsAsciiSpace(rest.front())) rest.remove_prefix(1);
  Result<int64_t> n = ReadSignedInt64(rest);
  if (!n.ok()) return std::nullopt;
  return n.value();
}

bool SplitPlaylistName(std::string_view name, PlaylistName* out) {
  const size_t first = name.find('_');
  if (first == std::string_view::npos) return false;
  std::string_view sid;
  size_t prefixLen;
  if (GroupedAsBackup(name)) {
    // "bakN", "_", session id, "_", channel part.
    const size_t second = name.find('_', first + 1);
    const size_t sidEnd = second == std::string_view::npos ? name.size() : second;
    sid = name.substr(first + 1, sidEnd - first - 1);
    // For "bak1_s1_cam.m3u8" the underscores are at 4 and 7, so sid is "s1", prefixLen 8 and the
    // channel part "cam".
    prefixLen = sidEnd + 1;
  } else {
    sid = name.substr(0, first);
    prefixLen = first + 1;
  }
  // The suffix is cut by length alone, so the name must already have passed IsPlaylistFile.
  const std::string_view base = name.substr(0, name.size() - kPlaylistSuffix.size());
  // The prefix is the fields before the channel part with their "_"; when the base is too
  // short to hold it (a backup name of two fields), the channel part is the whole base.
  std::string_view cname = base;
  if (prefixLen <= base.size() && base[prefixLen - 1] == '_') cname = base.substr(prefixLen);
  out->sid.assign(sid);
  out->cname.assign(cname);
  return true;
}

std::string_view StampField(std::string_view segmentName) {
  const size_t us = segmentName.rfind('_');
  std::string_view field = us == std::string_view::npos ? segmentName : segmentName.substr(us + 1);
  if (field.ends_with(kSegmentSuffix)) field.remove_suffix(kSegmentSuffix.size());
  return field;
}

std::string_view DisplayName(std::string_view segmentName) {
  if (!GroupedAsBackup(segmentName)) return segmentName;
  const size_t us = segmentName.find('_');
  // "bak1_x_5.ts" shows as "x_5.ts"; a grouped name without an underscore, such as "bak1.ts",
  // shows as empty.
  return us == std::string_view::npos ? std::string_view() : segmentName.substr(us + 1);
}

std::string FillerName(const std::string& sid, double seconds) {
  return "tmp_" + sid + "_" + TwoDecimals(seconds) + ".ts";
}

std::string Mp4Name(const std::string& sid, const std::string& cname, size_t position) {
  return sid + "_" + cname + "_" + std::to_string(position) + ".mp4";
}

}  // namespace recmux
