// Fuzzes the playlist reader: the line splitting (from memory and from a file), trimming,
// the header and duration value readers, the segment start-time rule and the
// interpretation of the lines. The input is the playlist's bytes. Results are checked
// against independent readings: a plain line splitter written from the documented rules,
// std::from_chars and strtod for the numbers, timegm for the start times. The file path
// reads the same bytes from a memory file, so no input touches the disk.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/format.h"
#include "base/line_reader.h"
#include "base/local_time.h"
#include "base/log.h"
#include "base/value_reader.h"
#include "base/trim.h"
#include "session/names.h"
#include "session/playlist.h"
#include "session/record_arena.h"
#include "session/records.h"
#include "property.h"

namespace {

using recmux::M3u8Config;
using recmux::M3u8Content;
using recmux::Result;
using recmux::TsContent;

constexpr size_t kChunkBytes = 2 * (recmux::kMaxLineBytes + 1);  // the file reader's buffer

int g_fileFd = -1;  // memory file holding the playlist, read through ParseM3u8
recmux::Config g_config;  // names the memory files' folder
int g_padFd = -1;   // memory file holding padding lines and the playlist
int g_emptyFolderFd = -1;  // a removed, empty folder: no segment file is found in it

// The lines of `in` by the documented rules, written as plainly as possible.
std::vector<std::string_view> OracleLines(std::string_view in) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < in.size()) {
    const size_t lf = in.find('\n', pos);
    std::string_view line = lf == std::string_view::npos ? in.substr(pos) : in.substr(pos, lf - pos);
    if (line.size() > recmux::kMaxLineBytes) break;  // the carriage return counts here
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return out;
}

std::vector<std::string> ReadAll(recmux::LineReader& r) {
  std::vector<std::string> out;
  std::string_view line;
  while (r.Next(&line)) out.emplace_back(line);
  // Once ended, the lines stay ended.
  EXPECT(!r.Next(&line), "Next after the end");
  return out;
}

void WriteMemFile(int fd, std::initializer_list<std::string_view> parts) {
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
  for (std::string_view part : parts) {
    while (!part.empty()) {
      const ssize_t n = write(fd, part.data(), part.size());
      if (n <= 0) std::abort();
      part.remove_prefix(static_cast<size_t>(n));
    }
  }
  if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
}

size_t Count(std::string_view hay, std::string_view needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1))
    ++n;
  return n;
}

void CheckLines(std::string_view input, const std::vector<std::string_view>& want) {
  // From memory; an empty input also as a view without data.
  recmux::LineReader mem(input.empty() ? std::string_view() : input);
  const std::vector<std::string> got = ReadAll(mem);
  EXPECT(got.size() == want.size(), input);
  for (size_t i = 0; i < got.size(); ++i) EXPECT(got[i] == want[i], input);

  // From a file, after padding lines that put the file reader's chunk boundary at a place
  // chosen by the input, so that lines straddle it.
  size_t padBytes = 0;
  if (input.size() >= 2) {
    padBytes = (static_cast<unsigned char>(input[input.size() - 1]) << 8 |
                static_cast<unsigned char>(input[input.size() - 2])) * 2 % (kChunkBytes + 1);
  }
  // The padding is a prefix of lines of the longest length, ended by a line feed.
  static const std::string kPad = [] {
    std::string p(kChunkBytes, 'p');
    for (size_t i = recmux::kMaxLineBytes; i < p.size(); i += recmux::kMaxLineBytes + 1) p[i] = '\n';
    return p;
  }();
  const std::string_view pad =
      padBytes == 0 ? std::string_view() : std::string_view(kPad).substr(0, padBytes - 1);
  const size_t padLines = padBytes == 0 ? 0 : Count(pad, "\n") + 1;
  WriteMemFile(g_padFd, {pad, padBytes == 0 ? "" : "\n", input});
  recmux::LineReader file(g_padFd);
  const std::vector<std::string> fromFile = ReadAll(file);
  EXPECT(fromFile.size() == padLines + want.size(), input);
  for (size_t i = 0; i < want.size(); ++i) EXPECT(fromFile[padLines + i] == want[i], input);
}

bool IsSpaceAt(std::string_view s) { return recmux::LeadingSpaceLen(s) > 0; }

void CheckTrim(std::string_view line) {
  const std::string_view t = recmux::Trim(line);
  const std::string_view l = recmux::TrimLeft(line);
  // Both are views into the line: a suffix and a part of it.
  EXPECT(l.data() + l.size() == line.data() + line.size(), line);
  EXPECT(t.data() == l.data() && t.size() <= l.size(), line);
  EXPECT(!IsSpaceAt(t) && recmux::TrailingSpaceLen(t) == 0, line);
  EXPECT(recmux::Trim(t) == t, line);
  // A trailing white-space character reads the same from the front.
  if (const size_t n = recmux::TrailingSpaceLen(line))
    EXPECT(recmux::LeadingSpaceLen(line.substr(line.size() - n)) == n, line);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Digits(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && IsDigit(s[n])) ++n;
  return s.substr(0, n);
}

void CheckIntegers(std::string_view s) {
  const std::string_view t = recmux::TrimLeft(s);

  const Result<uint64_t> u = recmux::ReadUint64(s);
  const std::string_view ud = Digits(t);
  if (ud.empty()) {
    EXPECT(!u.ok(), s);
  } else {
    uint64_t want = 0;
    const auto r = std::from_chars(ud.data(), ud.data() + ud.size(), want);
    if (r.ec == std::errc()) EXPECT(u.ok() && u.value() == want, s);
    else EXPECT(!u.ok() && u.error() == "value out of range: " + std::string(ud), s);
  }

  const Result<int8_t> i8 = recmux::ReadInt8(s);
  const bool signed_ = !t.empty() && (t[0] == '+' || t[0] == '-');
  const std::string_view id = Digits(signed_ ? t.substr(1) : t);
  if (id.empty()) {
    EXPECT(!i8.ok(), s);
  } else {
    // Read as a wide integer with the sign applied, then range-checked.
    const std::string text = (!t.empty() && t[0] == '-' ? "-" : "") + std::string(id);
    int64_t wide = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), wide);
    if (r.ec == std::errc() && wide >= -128 && wide <= 127) EXPECT(i8.ok() && i8.value() == wide, s);
    else EXPECT(!i8.ok() && i8.error().starts_with("value out of range: "), s);
  }

  const Result<std::string> w = recmux::ReadWord(s);
  if (t.empty()) {
    EXPECT(!w.ok(), s);
  } else {
    EXPECT(w.ok() && !w.value().empty() && t.starts_with(w.value()), s);
    const std::string_view rest = t.substr(w.value().size());
    EXPECT(rest.empty() || IsSpaceAt(rest), s);
    for (size_t i = 0; i < w.value().size(); ++i)
      EXPECT(!IsSpaceAt(std::string_view(w.value()).substr(i)), s);
  }
}

// Compares a float reader with strtod/strtof where the text after the white space starts
// with a plain decimal number whose end strtod agrees on.
template <class F>
void CheckFloat(std::string_view s, const Result<F>& got, F (*strto)(const char*, char**)) {
  const std::string t(recmux::TrimLeft(s));
  if (t.empty()) {
    EXPECT(!got.ok(), s);
    return;
  }
  const char* begin = t.c_str();
  char* end = nullptr;
  errno = 0;
  const F want = strto(begin, &end);
  const std::string_view used(begin, static_cast<size_t>(end - begin));
  if (used.empty()) return;
  // Only plain decimal forms, and an end after which no number character follows.
  if (used.find_first_not_of("+-.0123456789eE") != std::string_view::npos) return;
  if (*end != '\0' && std::strchr("+-.0123456789eE", *end) != nullptr) return;
  if (std::isinf(want)) {
    EXPECT(!got.ok() && got.error() == "value out of range: " + std::string(used), s);
    return;
  }
  EXPECT(got.ok(), s);
  // Both round the decimal text once to the nearest value: the bits agree, zero's sign too.
  EXPECT(std::memcmp(&got.value(), &want, sizeof(F)) == 0, s);
}

void CheckFloats(std::string_view s) {
  CheckFloat<double>(s, recmux::ReadFloat64(s), &std::strtod);
  CheckFloat<float>(s, recmux::ReadFloat32(s), &std::strtof);
}

// The start time of `stamp` by timegm (the zone is UTC here), or the invalid time.
int64_t OracleStartAt(std::string_view stamp) {
  auto wrap = [](int64_t secs, int64_t millis) {
    return static_cast<int64_t>(static_cast<uint64_t>(secs) * 1'000'000'000u +
                                static_cast<uint64_t>(millis) * 1'000'000u);
  };
  struct tm first {};
  first.tm_year = 1 - 1900;
  first.tm_mday = 1;
  const int64_t invalid = wrap(timegm(&first), 0);
  if (stamp.size() < 17) return invalid;
  int v[7] = {};
  const size_t widths[7] = {4, 2, 2, 2, 2, 2, 3};
  size_t at = 0;
  for (int k = 0; k < 7; ++k) {
    for (size_t i = 0; i < widths[k]; ++i, ++at) {
      if (!IsDigit(stamp[at])) return invalid;
      v[k] = v[k] * 10 + (stamp[at] - '0');
    }
  }
  struct tm t {};
  t.tm_year = v[0] - 1900;
  t.tm_mon = v[1] - 1;
  t.tm_mday = v[2];
  t.tm_hour = v[3];
  t.tm_min = v[4];
  t.tm_sec = v[5];
  const time_t secs = timegm(&t);
  // timegm normalises fields out of range; a valid date and time comes back unchanged.
  if (t.tm_year != v[0] - 1900 || t.tm_mon != v[1] - 1 || t.tm_mday != v[2] ||
      t.tm_hour != v[3] || t.tm_min != v[4] || t.tm_sec != v[5])
    return invalid;
  return wrap(secs, v[6]);
}

void CheckStartAt(std::string_view s) {
  EXPECT(recmux::LocalStartAt(s) == OracleStartAt(s), s);
  // Also the stamp field at the end of the line, the way segment names carry it.
  const size_t us = s.rfind('_');
  if (us != std::string_view::npos) {
    const std::string_view field = s.substr(us + 1);
    EXPECT(recmux::LocalStartAt(field) == OracleStartAt(field), s);
  }
}

bool SameHeader(const M3u8Config& a, const M3u8Config& b) {
  return a.Version == b.Version && a.MediaSequence == b.MediaSequence &&
         a.AllowCache == b.AllowCache && a.EndList == b.EndList &&
         std::memcmp(&a.targetDuration, &b.targetDuration, sizeof(float)) == 0;
}

bool SameSegments(const std::vector<recmux::TsPtr>& a, size_t aFrom,
                  const std::vector<recmux::TsPtr>& b, size_t bFrom) {
  if (a.size() - aFrom != b.size() - bFrom) return false;
  for (size_t i = 0; i < a.size() - aFrom; ++i) {
    const TsContent& x = *a[aFrom + i];
    const TsContent& y = *b[bFrom + i];
    if (x.fileName != y.fileName || x.startAt != y.startAt ||
        std::memcmp(&x.duration, &y.duration, sizeof(double)) != 0 || x.lost != y.lost)
      return false;
  }
  return true;
}

void CheckInterpretation(std::string_view input) {
  const std::string name = std::to_string(g_fileFd);

  // A playlist with a segment and header values already in place.
  M3u8Content pre;
  pre.name = name;
  const recmux::TsPtr sentinel = recmux::MakeTs("sentinel");
  pre.tsList.push_back(sentinel);
  pre.m3u8Config.Version = 42;
  pre.m3u8Config.MediaSequence = 4242;
  pre.m3u8Config.AllowCache = "sentinel";
  pre.m3u8Config.targetDuration = 4.25f;
  const M3u8Config preHeader = pre.m3u8Config;
  // The records of this input live in an arena of their own, as those of one scan do.
  const std::shared_ptr<recmux::RecordArena> arena = recmux::RecordArena::Make();
  recmux::LineReader lines(input);
  const recmux::Error err = recmux::ParseM3u8Lines(lines, pre, *arena);

  if (err) {
    EXPECT(!err->empty(), input);
    // On failure nothing changes.
    EXPECT(pre.tsList.size() == 1 && pre.tsList[0] == sentinel &&
               sentinel->fileName == "sentinel",
           input);
    EXPECT(SameHeader(pre.m3u8Config, preHeader), input);
  } else {
    // New segments are appended after the ones in place.
    EXPECT(!pre.tsList.empty() && pre.tsList[0] == sentinel, input);
    EXPECT(pre.tsList.size() - 1 <= Count(input, "#EXTINF:"), input);
    for (size_t i = 1; i < pre.tsList.size(); ++i) {
      const TsContent& ts = *pre.tsList[i];
      EXPECT(ts.fileName.size() >= 17, ts.fileName);
      EXPECT(recmux::Trim(ts.fileName) == ts.fileName, ts.fileName);
      EXPECT(!recmux::HasControlCharacter(ts.fileName), ts.fileName);
      EXPECT(input.find(ts.fileName) != std::string_view::npos, ts.fileName);
      EXPECT(!std::isnan(ts.duration) && !std::isinf(ts.duration), ts.fileName);
      EXPECT(!ts.lost, ts.fileName);
    }
    EXPECT(!std::isinf(pre.m3u8Config.targetDuration) &&
               !std::isnan(pre.m3u8Config.targetDuration),
           input);
  }

  // The same bytes into an empty playlist give the same outcome and the same segments.
  M3u8Content fresh;
  fresh.name = name;
  recmux::LineReader again(input);
  const recmux::Error err2 = recmux::ParseM3u8Lines(again, fresh, *arena);
  EXPECT(err == err2, input);
  if (!err) EXPECT(SameSegments(fresh.tsList, 0, pre.tsList, 1), input);

  // And the same from the file, through the path the run takes.
  WriteMemFile(g_fileFd, {input});
  M3u8Content viaFile;
  viaFile.name = name;
  const recmux::Error err3 = recmux::ParseM3u8(viaFile, g_config, *arena);
  EXPECT(err == err3, input);
  if (!err) {
    EXPECT(SameSegments(viaFile.tsList, 0, fresh.tsList, 0), input);
    EXPECT(SameHeader(viaFile.m3u8Config, fresh.m3u8Config), input);
  }

  // The presence check with every other segment in the set of names, against a folder
  // that holds none of them: those not in the set are missing, and so are those in it,
  // as files gone since the folder was read. One log line per segment.
  if (!err && !fresh.tsList.empty()) {
    recmux::TsSet present;
    for (size_t i = 0; i < fresh.tsList.size(); ++i) {
      if (i % 2 == 0) present.insert(fresh.tsList[i]->fileName);
    }
    std::string log;
    recmux::LogCapture capture(&log);
    const recmux::Error checked = recmux::Check(fresh, present, g_emptyFolderFd);
    size_t lost = 0;
    for (const auto& ts : fresh.tsList) lost += ts->lost;
    EXPECT(lost == fresh.tsList.size() && !fresh.empty, input);
    EXPECT(Count(log, "\n") == fresh.tsList.size(), log);
    EXPECT(checked && *checked == recmux::Format("%s missing %d ts files", name, lost), input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Start times are local: a fixed zone makes them comparable with timegm.
  setenv("TZ", "UTC", 1);
  tzset();
  g_fileFd = memfd_create("playlist", MFD_CLOEXEC);
  g_padFd = memfd_create("padded", MFD_CLOEXEC);
  static char folder[] = "/tmp/playlist_fuzz.XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  g_emptyFolderFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::rmdir(folder);  // stays open, and empty, for as long as the fuzzer runs
  if (g_fileFd < 0 || g_padFd < 0 || g_emptyFolderFd < 0) std::abort();
  g_config.InputPath = "/proc/self/fd/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> lines = OracleLines(input);
  CheckLines(input, lines);
  for (std::string_view line : lines) {
    CheckTrim(line);
    // The value readers see what follows a tag's colon, or the whole line.
    const size_t colon = line.find(':');
    const std::string_view value = colon == std::string_view::npos ? line : line.substr(colon + 1);
    CheckIntegers(value);
    CheckFloats(value);
    CheckStartAt(recmux::Trim(line));
  }
  CheckInterpretation(input);
  return 0;
}
