#include "session/playlist.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>

#include <string_view>

#include "base/errno_text.h"
#include "base/format.h"
#include "base/local_time.h"
#include "base/log.h"
#include "base/trim.h"
#include "base/unique_fd.h"
#include "base/value_reader.h"
#include "session/names.h"

namespace recmux {

namespace {

constexpr std::string_view kVersion = "#EXT-X-VERSION:";
constexpr std::string_view kMediaSequence = "#EXT-X-MEDIA-SEQUENCE:";
constexpr std::string_view kAllowCache = "#EXT-X-ALLOW-CACHE:";
constexpr std::string_view kTargetDuration = "#EXT-X-TARGETDURATION:";
constexpr std::string_view kExtinf = "#EXTINF:";
constexpr std::string_view kByteRange = "#EXT-X-BYTERANGE";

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

// Whether an #EXTINF value is written as a whole number: its text (after the prefix and any
// blanks) has no digit after a decimal point before the value ends. "2", "2," and "2." are;
// "2.000000" and "1.96" are not.
bool WrittenWhole(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '.') return !(i + 1 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '9');
    if (!(c == '+' || c == '-' || c == 'e' || c == 'E' || (c >= '0' && c <= '9'))) break;
  }
  return true;
}

// The length the join gives each segment whose #EXTINF is written as a whole number
// (`whole`), taken from the names. Rounding writers put "#EXTINF:2," for 2.08 s segments
// (ffmpeg's HLS muxer with round_durations, whatever version it declares); placed by 2 s,
// every segment lies 0.08 s under the next and the join loses that much each time (300 s
// recorded: 288.6 s, 286 frames lost, markers up to 11 s early). The 17-digit names keep
// the recorder's real cadence. So such a segment takes the distance from its name's time
// to the next segment's, when that differs from its #EXTINF by less than a second (a real
// hole, a second or more, stays a hole and the #EXTINF stays); an exact whole #EXTINF
// (2.000 s segments written "2,") agrees with its names and keeps its value. The last
// segment has no next name: it takes its #EXTINF times the ratio (distance / #EXTINF) of
// the segment before it when that one took its distance, which made the plan exact to the
// millisecond on 2.08 s segments (its bare #EXTINF left it 0.08 s short). A whole #EXTINF
// that the names do not confirm (the last one, one before a hole) is marked rounded: the
// join's length check allows it half a second either way (a last piece of 0.48 s is
// written "0,"). A value written with a fraction is kept as written: it carries no
// rounding, and names in milliseconds would only bring the recorder's clock jitter into
// an exact list.
void LengthsFromNames(const std::vector<TsPtr>& segments, const std::vector<bool>& whole) {
  double ratio = 0;  // of the segment before, when it took its distance
  for (size_t i = 0; i < segments.size(); ++i) {
    TsContent& ts = *segments[i];
    const double extinf = ts.duration;
    if (!whole[i]) {
      ratio = 0;
      continue;
    }
    if (i + 1 == segments.size()) {
      if (ratio > 0) ts.listDuration = extinf * ratio;
      ts.rounded = true;  // a last piece shorter than the others is rounded all the same
      break;
    }
    // Wrapping arithmetic: start times of dates past 2262 wrap around (base/local_time.h).
    const auto ns = static_cast<int64_t>(static_cast<uint64_t>(segments[i + 1]->startAt) -
                                         static_cast<uint64_t>(ts.startAt));
    const double distance = static_cast<double>(ns) / 1e9;
    if (distance > 0 && std::fabs(distance - extinf) < 1) {
      ts.listDuration = distance;
      ratio = extinf > 0 ? distance / extinf : 0;
    } else {
      ratio = 0;
      ts.rounded = true;
    }
  }
}

// Picks each name's reading where a clock change repeats an hour (`readings[i]`, which
// ParseM3u8Lines has put into segments[i]->startAt as the earlier one): the names of one
// playlist run forward, so a name whose earlier reading would run back from the name
// before takes the later one; the names before the first that the playlist itself places
// (one outside the repeated hour, or one after it has run back) take the later one when
// that still runs forward into that name, since a first pass cannot go on past the hour
// without running back. When nothing in the playlist places them (all names lie in one
// pass of the hour), they stay earlier and the playlist keeps the difference in
// `repeatedHour` for the session to decide.
void SettleRepeatedHour(const std::vector<TsPtr>& segments,
                        const std::vector<LocalReadings>& readings, int64_t* repeatedHour) {
  *repeatedHour = 0;
  const size_t n = segments.size();
  auto twofold = [&](size_t i) { return readings[i].later != readings[i].earlier; };
  // The first name the playlist places by itself.
  size_t placed = 0;
  while (placed < n && twofold(placed) &&
         (placed == 0 || readings[placed].earlier >= readings[placed - 1].earlier))
    ++placed;
  if (placed == n) {
    if (n > 0 && twofold(0)) *repeatedHour = readings[0].later - readings[0].earlier;
    return;
  }
  // The names before it read alike; the later readings if they keep the order.
  if (placed > 0 && twofold(placed - 1) && !twofold(placed) &&
      readings[placed - 1].later <= readings[placed].earlier) {
    for (size_t i = 0; i < placed; ++i) segments[i]->startAt = readings[i].later;
  }
  for (size_t i = std::max<size_t>(placed, 1); i < n; ++i) {
    if (twofold(i) && readings[i].earlier < segments[i - 1]->startAt)
      segments[i]->startAt = readings[i].later;
  }
}

// Why the segment file `name` of the folder `folderFd` cannot be joined, or none when it
// can: ffmpeg would skip an empty or unreadable file and everything after it, and would
// block for good on a FIFO. Links are followed, as ffmpeg follows them.
std::optional<std::string> Unusable(int folderFd, std::string_view name) {
  const std::string path(name);
  struct stat st;
  if (::fstatat(folderFd, path.c_str(), &st, 0) != 0) {
    const int err = errno;
    if (err == ENOENT && ::fstatat(folderFd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      return "a dangling link";
    if (err == ENOENT) return "gone since the folder was read";
    return ErrnoText(err);
  }
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_size == 0) return "an empty file";
  return std::nullopt;
}

// The error of a line longer than the reader takes, at `index` (counted from 0, as the
// other messages of the reader count).
std::string TooLongLine(const std::string& name, int64_t index) {
  return Format("invalid content in  %s at line %d : a line longer than %d bytes", name, index,
                static_cast<int64_t>(kMaxLineBytes));
}

// The error of a playlist that lists byte ranges of files (#EXT-X-BYTERANGE at `index`):
// the join takes whole files, so each range would bring its whole file in (one 6 s file
// listed as three ranges made 18 s), and the MP4 would not be the recording.
std::string ByteRanges(const std::string& name, int64_t index) {
  return Format("invalid content in  %s at line %d : %s: byte ranges of a file are not supported, "
                "only whole files", name, index, kByteRange);
}

// Sets `*why` (when given) to the line that names playlist `name` and why it was not read.
void NotRead(std::string* why, const std::string& name, const std::string& reason) {
  if (why) *why = Format("%s not read: %s", name, reason);
}

// The line `text` (at `index`, counted from 0) as the reason's line shows it: counted from
// 1, quoted with control characters escaped, and at most 80 bytes of it.
std::string ShownLine(int64_t index, std::string_view text) {
  constexpr size_t kShown = 80;
  const std::string shown = Format("%q", text.substr(0, kShown));
  return Format("line %d, %s%s", index + 1, shown, text.size() > kShown ? " (cut)" : "");
}

// Why the first line `line` is no "#EXTM3U": a byte order mark in front (a UTF-8 BOM, which
// some editors write), or what it holds.
std::string NotAHeader(std::string_view line) {
  if (line.starts_with("\xEF\xBB\xBF"))
    return "line 1 begins with a byte order mark (EF BB BF), which must not stand before #EXTM3U";
  return ShownLine(0, line) + ": not #EXTM3U";
}

}  // namespace

Error ParseM3u8Lines(LineReader& lines, M3u8Content& m3u8, RecordArena& arena, std::string* why) {
  M3u8Config header = m3u8.m3u8Config;
  std::vector<TsPtr> segments;
  std::vector<bool> whole;  // each segment's #EXTINF value is written as a whole number
  std::vector<LocalReadings> readings;  // each segment's name, read both ways
  std::string_view line;
  if (!lines.Next(&line)) {
    if (lines.TooLong()) return TooLongLine(m3u8.name, 0);
    if (lines.ReadErrno() != 0)
      return Format("failed read file: %s : %s", m3u8.name, ErrnoText(lines.ReadErrno()));
    return std::nullopt;  // no line at all: a playlist without segments
  }
  if (Trim(line) != "#EXTM3U") {
    NotRead(why, m3u8.name, NotAHeader(line));
    return "invalid m3u8, missing #EXTM3U in line 1";
  }

  int64_t index = 0;
  while (lines.Next(&line)) {
    ++index;
    std::string_view text = Trim(line);
    if (text.empty()) continue;
    Error err;
    if (text.starts_with(kByteRange)) return ByteRanges(m3u8.name, index);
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
      const bool writtenWhole = WrittenWhole(text.substr(kExtinf.size()));
      if (!duration.ok()) {
        NotRead(why, m3u8.name, ShownLine(index, text) + ": " + duration.error());
        return duration.error();
      }
      // The segment line is the next one that is neither empty nor a "#" line, as read.
      bool found = false;
      while (lines.Next(&line)) {
        ++index;
        if (Trim(line).starts_with(kByteRange)) return ByteRanges(m3u8.name, index);
        if (!line.empty() && line[0] != '#') {
          found = true;
          break;
        }
      }
      if (!found) break;  // the segment is dropped and the reading ends
      std::string_view name = Trim(line);
      if (HasControlCharacter(name)) {
        return Format("invalid content in  %s at line %d : a control character in %q",
                      m3u8.name, index, name);
      }
      // A timestamp that is no real date would place the segment in year 1, and the
      // planner would cut whole playlists away against it: the playlist is refused.
      std::string_view stamp = StampField(name);
      const std::optional<LocalReadings> startAt =
          stamp.size() < kStampLen ? std::nullopt : ReadLocalReadings(stamp);
      if (!startAt) {
        return Format("invalid content in  %s at line %d : %s", m3u8.name, index,
                      DisplayName(name));
      }
      readings.push_back(*startAt);
      TsPtr ts = arena.MakeTs(name, startAt->earlier, duration.value());
      ts->listDuration = duration.value();
      whole.push_back(writtenWhole);
      segments.push_back(std::move(ts));
    }
    if (err) {
      NotRead(why, m3u8.name, ShownLine(index, text) + ": " + *err);
      return err;
    }
  }
  // Lines that did not fit, or that a failed read cut off, would be segments silently lost.
  if (lines.TooLong()) return TooLongLine(m3u8.name, index + 1);
  if (lines.ReadErrno() != 0)
    return Format("failed read file: %s : %s", m3u8.name, ErrnoText(lines.ReadErrno()));

  int64_t repeatedHour = 0;
  SettleRepeatedHour(segments, readings, &repeatedHour);
  LengthsFromNames(segments, whole);

  m3u8.m3u8Config = std::move(header);
  m3u8.repeatedHour = repeatedHour;
  if (m3u8.tsList.empty()) {
    segments.shrink_to_fit();  // growth slack would stay for the whole run
    m3u8.tsList = std::move(segments);
  } else {
    m3u8.tsList.insert(m3u8.tsList.end(), segments.begin(), segments.end());
  }
  return std::nullopt;
}

Error ParseM3u8(M3u8Content& m3u8, const Config& cfg, RecordArena& arena, std::string* why) {
  std::string path = cfg.InputPath + m3u8.name;
  // Only a regular file is read: a FIFO would stall the open or the reading, a device
  // never end, a folder yield nothing. It is looked at before it is opened, and opened
  // without waiting for a writer, in case it changed in between.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    NotRead(why, m3u8.name, ErrnoText(errno));
    return Format("failed open file: %s", m3u8.name);
  }
  if (!S_ISREG(st.st_mode)) return Format("failed open file: %s (not a regular file)", m3u8.name);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    NotRead(why, m3u8.name, ErrnoText(errno));
    return Format("failed open file: %s", m3u8.name);
  }
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Format("failed open file: %s (not a regular file)", m3u8.name);
  LineReader lines(fd.get());
  return ParseM3u8Lines(lines, m3u8, arena, why);
}

void SettleRepeatedHours(const std::vector<M3u8Ptr>& slotOrder) {
  std::vector<M3u8Content*> lists;
  for (const M3u8Ptr& m : slotOrder)
    if (!m->tsList.empty()) lists.push_back(m.get());
  // Distances only decide between two readings an hour apart: doubles are close enough.
  auto start = [](const M3u8Content& m) { return static_cast<double>(m.tsList.front()->startAt); };
  auto end = [](const M3u8Content& m) {
    const TsContent& last = *m.tsList.back();
    return static_cast<double>(last.startAt) + last.duration * 1e9;
  };
  for (size_t i = 0; i < lists.size(); ++i) {
    M3u8Content& m = *lists[i];
    const double shift = static_cast<double>(m.repeatedHour);
    bool later = false;
    if (shift != 0 && i > 0) {
      const double ref = end(*lists[i - 1]);
      later = std::fabs(start(m) + shift - ref) < std::fabs(start(m) - ref);
    } else if (shift != 0 && i + 1 < lists.size() && lists[i + 1]->repeatedHour == 0) {
      const double ref = start(*lists[i + 1]);
      later = std::fabs(ref - end(m) - shift) < std::fabs(ref - end(m));
    }
    if (later) {
      for (const TsPtr& ts : m.tsList)
        ts->startAt = static_cast<int64_t>(static_cast<uint64_t>(ts->startAt) +
                                           static_cast<uint64_t>(m.repeatedHour));
    }
    m.repeatedHour = 0;
  }
}

Error Check(M3u8Content& m3u8, const TsSet& tsSet, int folderFd,
            std::vector<MissingSegment>* missingOut) {
  if (m3u8.tsList.empty()) m3u8.empty = true;
  int64_t missing = 0;
  for (const TsPtr& ts : m3u8.tsList) {
    if (!tsSet.count(ts->fileName)) {
      LOGF("%s missing ts file: %s\n", m3u8.name, ts->fileName);
      MarkLost(*ts, LostReason::Missing);
      if (missingOut) missingOut->push_back({std::string(ts->fileName), "not in the folder"});
    } else if (std::optional<std::string> why = Unusable(folderFd, ts->fileName)) {
      LOGF("%s missing ts file: %s (%s)\n", m3u8.name, ts->fileName, *why);
      MarkLost(*ts, LostReason::Unusable);
      if (missingOut) missingOut->push_back({std::string(ts->fileName), *why});
    } else {
      continue;
    }
    ++missing;
  }
  if (missing == 0) return std::nullopt;
  return Format("%s missing %d ts files", m3u8.name, missing);
}

}  // namespace recmux
