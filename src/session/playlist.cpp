#include "session/playlist.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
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
// blanks) has no decimal point before the value ends. "2" and "2," are; "2.000000" and
// "1.96" are not.
bool WrittenWhole(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '.') return false;
    if (!(c == '+' || c == '-' || c == 'e' || c == 'E' || (c >= '0' && c <= '9'))) break;
  }
  return true;
}

// Before version 3 an #EXTINF may hold whole seconds only, and a playlist without a version
// tag is version 1; ffmpeg's HLS muxer with round_durations writes version 2 and "2," for
// each segment of 2.08 s. Placed by such lengths, every segment lies partly under the next
// one (or, rounded up, leaves a hole of up to half a second), and what lies under the next
// one is lost. Measured on a 300 s recording of 2.08 s segments written so (144 times "2,"
// and a last "0,": 288 s), relabelled version 3 to force the lengths: the MP4 came out
// 288.6 s, its markers up to 11.3 s early, 285 of 7,500 frames dropped when re-encoded and
// 11.5 s of audio laid over itself (copied: every frame kept but squeezed). Without the
// lengths nothing is lost: all 7,500 frames, 310.0 s with 9.9 s of holes from the audio's
// lead, as before. So a playlist that declares a version below 3, or none, and writes every
// #EXTINF as a whole number gives its segments no list lengths, and the join lets ffmpeg
// measure those files. One value written with a point shows a writer that does not round
// (it ignores that version's rule). From version 3 on fractions are allowed, so whole
// values there ("#EXTINF:2," from GStreamer for an exact 2 s segment) are exact and used.
bool WholeSecondLengths(int8_t version, bool allWrittenWhole) {
  return version < 3 && allWrittenWhole;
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

}  // namespace

Error ParseM3u8Lines(LineReader& lines, M3u8Content& m3u8, RecordArena& arena) {
  M3u8Config header = m3u8.m3u8Config;
  std::vector<TsPtr> segments;
  bool allWrittenWhole = true;  // every segment's #EXTINF value is written without a point
  std::string_view line;
  if (!lines.Next(&line)) {
    if (lines.TooLong()) return TooLongLine(m3u8.name, 0);
    if (lines.ReadErrno() != 0)
      return Format("failed read file: %s : %s", m3u8.name, ErrnoText(lines.ReadErrno()));
    return std::nullopt;  // no line at all: a playlist without segments
  }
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
      const bool whole = WrittenWhole(text.substr(kExtinf.size()));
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
      if (HasControlCharacter(name)) {
        return Format("invalid content in  %s at line %d : a control character in %q",
                      m3u8.name, index, name);
      }
      // A timestamp that is no real date would place the segment in year 1, and the
      // planner would cut whole playlists away against it: the playlist is refused.
      std::string_view stamp = StampField(name);
      const std::optional<int64_t> startAt =
          stamp.size() < kStampLen ? std::nullopt : ReadLocalStartAt(stamp);
      if (!startAt) {
        return Format("invalid content in  %s at line %d : %s", m3u8.name, index,
                      DisplayName(name));
      }
      TsPtr ts = arena.MakeTs(name, *startAt, duration.value());
      ts->listDuration = duration.value();
      allWrittenWhole = allWrittenWhole && whole;
      segments.push_back(std::move(ts));
    }
    if (err) return err;
  }
  // Lines that did not fit, or that a failed read cut off, would be segments silently lost.
  if (lines.TooLong()) return TooLongLine(m3u8.name, index + 1);
  if (lines.ReadErrno() != 0)
    return Format("failed read file: %s : %s", m3u8.name, ErrnoText(lines.ReadErrno()));

  if (WholeSecondLengths(header.Version, allWrittenWhole))
    for (const TsPtr& ts : segments) ts->listDuration = 0;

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
  // Only a regular file is read: a FIFO would stall the open or the reading, a device
  // never end, a folder yield nothing. It is looked at before it is opened, and opened
  // without waiting for a writer, in case it changed in between.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Format("failed open file: %s", m3u8.name);
  if (!S_ISREG(st.st_mode)) return Format("failed open file: %s (not a regular file)", m3u8.name);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return Format("failed open file: %s", m3u8.name);
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Format("failed open file: %s (not a regular file)", m3u8.name);
  LineReader lines(fd.get());
  return ParseM3u8Lines(lines, m3u8, arena);
}

Error Check(M3u8Content& m3u8, const TsSet& tsSet, int folderFd) {
  if (m3u8.tsList.empty()) m3u8.empty = true;
  int64_t missing = 0;
  for (const TsPtr& ts : m3u8.tsList) {
    if (!tsSet.count(ts->fileName)) {
      LOGF("%s missing ts file: %s\n", m3u8.name, ts->fileName);
    } else if (std::optional<std::string> why = Unusable(folderFd, ts->fileName)) {
      LOGF("%s missing ts file: %s (%s)\n", m3u8.name, ts->fileName, *why);
    } else {
      continue;
    }
    ts->lost = true;
    ++missing;
  }
  if (missing == 0) return std::nullopt;
  return Format("%s missing %d ts files", m3u8.name, missing);
}

}  // namespace recmux
