#include "session/playlist.h"

#include <fcntl.h>

#include <string_view>

#include "base/format.h"
#include "base/local_time.h"
#include "base/log.h"
#include "base/value_reader.h"
#include "session/names.h"
#include "base/trim.h"
#include "base/unique_fd.h"

namespace recmux {

namespace {

constexpr std::string_view kVersion = "#EXT-X-VERSION:";
constexpr std::string_view kMediaSequence = "#EXT-X-MEDIA-SEQUENCE:";
constexpr std::string_view kAllowCache = "#EXT-X-ALLOW-CACHE:";
constexpr std::string_view kTargetDuration = "#EXT-X-TARGETDURATION:";
constexpr std::string_view kExtinf = "#EXTINF:";

// Timestamps hold YYYYMMDDhhmmssfff.
constexpr size_t kStampLen = 17;

// Stores a header value read by `read`, or passes the reader's error on.
template <class T, class F>
Error Store(F read, std::string_view text, T* field) {
  auto r = read(text);
  if (!r.ok()) return r.error();
  *field = std::move(r.value());
  return std::nullopt;
}

}  // namespace

Error ParseM3u8Lines(LineReader& lines, M3u8Content& m3u8, RecordArena& arena) {
  M3u8Config header = m3u8.m3u8Config;
  std::vector<TsPtr> segments;
  std::string_view line;
  if (!lines.Next(&line)) return std::nullopt;  // no line at all: a playlist without segments
  if (Trim(line) != "#EXTM3U") return "invalid m3u8, missing #EXTM3U in line 1";

  int64_t index = 0;
  while (lines.Next(&line)) {
    ++index;
    std::string_view text = Trim(line);
    if (text.empty()) continue;
    Error err;
    if (text.starts_with(kVersion)) {
      err = Store(ReadInt8, text.substr(kVersion.size()), &header.Version);
    } else if (text.starts_with(kMediaSequence)) {
      err = Store(ReadUint64, text.substr(kMediaSequence.size()), &header.MediaSequence);
    } else if (text.starts_with(kAllowCache)) {
      err = Store(ReadWord, text.substr(kAllowCache.size()), &header.AllowCache);
    } else if (text.starts_with(kTargetDuration)) {
      err = Store(ReadFloat32, text.substr(kTargetDuration.size()), &header.targetDuration);
    } else if (text.starts_with(kExtinf)) {
      auto duration = ReadFloat64(text.substr(kExtinf.size()));
      if (!duration.ok()) return duration.error();
      // The segment line is the next one that is neither empty nor a "#" line, as read.
      bool found = false;
      while (lines.Next(&line)) {
        ++index;
        if (!line.empty() && line[0] != '#') {
          found = true;
          break;
        }
      }
      if (!found) break;  // the segment is dropped and the reading ends
      std::string_view name = Trim(line);
      std::string_view stamp = StampField(name);
      if (stamp.size() < kStampLen) {
        return Format("invalid content in  %s at line %d : %s", m3u8.name, index,
                      DisplayName(name));
      }
      segments.push_back(arena.MakeTs(name, LocalStartAt(stamp), duration.value()));
    }
    if (err) return err;
  }

  m3u8.m3u8Config = std::move(header);
  if (m3u8.tsList.empty()) {
    segments.shrink_to_fit();  // growth slack would stay for the whole run
    m3u8.tsList = std::move(segments);
  } else {
    m3u8.tsList.insert(m3u8.tsList.end(), segments.begin(), segments.end());
  }
  return std::nullopt;
}

Error ParseM3u8(M3u8Content& m3u8, const Config& cfg, RecordArena& arena) {
  std::string path = cfg.InputPath + m3u8.name;
  // Non-blocking, so that a named pipe among the playlists cannot stall the open; it
  // changes nothing for files and folders.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return Format("failed open file: %s", m3u8.name);
  // A folder opens but cannot be read: its lines end at once.
  LineReader lines(fd.get());
  return ParseM3u8Lines(lines, m3u8, arena);
}

Error Check(M3u8Content& m3u8, const TsSet& tsSet) {
  if (m3u8.tsList.empty()) m3u8.empty = true;
  int64_t missing = 0;
  for (const TsPtr& ts : m3u8.tsList) {
    if (tsSet.count(ts->fileName)) continue;
    LOGF("%s missing ts file: %s\n", m3u8.name, ts->fileName);
    ts->lost = true;
    ++missing;
  }
  if (missing == 0) return std::nullopt;
  return Format("%s missing %d ts files", m3u8.name, missing);
}

}  // namespace recmux
