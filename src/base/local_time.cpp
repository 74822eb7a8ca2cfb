#include "base/local_time.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "base/format.h"

namespace recmux {

namespace {

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int64_t DaysInMonth(int64_t y, int64_t m) {
  static constexpr int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

struct Fields {
  int64_t year, month, day, hour, minute, second, millis;
};

// Reads the fields of YYYYMMDDhhmmssfff; false when a byte is not a digit or a field is
// out of its range.
bool ParseFields(std::string_view s, Fields* f) {
  if (s.size() < 17) return false;
  for (size_t i = 0; i < 17; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  auto num = [&](size_t at, size_t len) {
    int64_t v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  *f = {num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2), num(14, 3)};
  return f->month >= 1 && f->month <= 12 && f->day >= 1 &&
         f->day <= DaysInMonth(f->year, f->month) && f->hour <= 23 && f->minute <= 59 &&
         f->second <= 59;
}

// The offset (local minus UTC, in seconds) in force at the instant `t`, or none.
std::optional<int64_t> OffsetAt(int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  struct tm tm {};
  if (!localtime_r(&tt, &tm)) return std::nullopt;
  return static_cast<int64_t>(tm.tm_gmtoff);
}

// The instant that mktime makes of `f` (the zone rules choosing daylight saving), in
// seconds since the epoch: the reading of a clock time that no offset reads exactly.
int64_t MktimeSeconds(const Fields& f, int64_t naive) {
  struct tm t {};
  t.tm_year = static_cast<int>(f.year - 1900);
  t.tm_mon = static_cast<int>(f.month - 1);
  t.tm_mday = static_cast<int>(f.day);
  t.tm_hour = static_cast<int>(f.hour);
  t.tm_min = static_cast<int>(f.minute);
  t.tm_sec = static_cast<int>(f.second);
  t.tm_isdst = -1;  // let the zone rules decide whether daylight saving applies
  t.tm_wday = -1;   // mktime sets it on success; -1 is also a valid result, so check this
  time_t r = std::mktime(&t);
  if (t.tm_wday < 0) {
    // mktime failed. With a 64-bit time_t glibc covers the years 0000..9999, so this does
    // not happen for a valid timestamp; should it, take the zone's standard offset.
    return naive + static_cast<int64_t>(timezone);
  }
  return static_cast<int64_t>(r);
}

// The instants whose local clock reads `f`, in seconds since the epoch. The candidates
// are the clock time less each offset in force a day before and a day after (no zone
// changes its offset twice within two days); a candidate counts when that offset is in
// force at it. Both count in a repeated hour, neither in a skipped one. Only localtime_r
// is asked in the common case: glibc's mktime re-checks the zone file on every call.
std::pair<int64_t, int64_t> LocalSeconds(const Fields& f) {
  const int64_t naive =
      DaysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
  std::optional<int64_t> found[2];
  int count = 0;
  for (int64_t probe : {naive - 86400, naive + 86400}) {
    const std::optional<int64_t> off = OffsetAt(probe);
    if (!off) continue;
    const int64_t t = naive - *off;
    if (OffsetAt(t) != off) continue;
    if (count == 1 && *found[0] == t) continue;
    found[count++] = t;
  }
  if (count == 0) {
    const int64_t t = MktimeSeconds(f, naive);
    return {t, t};
  }
  if (count == 1) return {*found[0], *found[0]};
  return {std::min(*found[0], *found[1]), std::max(*found[0], *found[1])};
}

// Reads a POSIX TZ rule from `s` as far as it goes: std offset [dst [offset]
// [,start[/time],end[/time]]], names of three or more letters or <quoted>, offsets and
// times [+-]hh[:mm[:ss]], dates Jn, n or Mm.w.d. True when all of `s` is read.
class PosixRule {
 public:
  explicit PosixRule(std::string_view s) : s_(s) {}

  bool Whole() {
    if (!Name() || !Offset(24)) return false;
    if (End()) return true;
    if (!Name()) return false;
    if (!End() && Peek() != ',' && !Offset(24)) return false;
    if (End()) return true;
    return Eat(',') && Date() && Time() && Eat(',') && Date() && Time() && End();
  }

 private:
  bool End() const { return i_ == s_.size(); }
  char Peek() const { return End() ? '\0' : s_[i_]; }
  bool Eat(char c) {
    if (Peek() != c) return false;
    ++i_;
    return true;
  }
  static bool Alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  bool Name() {
    size_t n = 0;
    if (Eat('<')) {
      while (Alpha(Peek()) || Digit(Peek()) || Peek() == '+' || Peek() == '-') ++i_, ++n;
      return n >= 3 && Eat('>');
    }
    while (Alpha(Peek())) ++i_, ++n;
    return n >= 3;
  }
  // An unsigned number of at most `digits` digits, no more than `max`.
  bool Number(int digits, int64_t max, int64_t* out = nullptr) {
    int64_t v = 0;
    int n = 0;
    while (n < digits && Digit(Peek())) v = v * 10 + (s_[i_++] - '0'), ++n;
    if (out) *out = v;
    return n > 0 && v <= max;
  }
  // [+-]hh[:mm[:ss]] with hh up to `maxHours`.
  bool Offset(int64_t maxHours) {
    if (!Eat('+')) Eat('-');
    if (!Number(3, maxHours)) return false;
    for (int k = 0; k < 2 && Eat(':'); ++k)
      if (!Number(2, 59)) return false;
    return true;
  }
  bool Date() {
    int64_t n = 0;
    if (Eat('J')) return Number(3, 365, &n) && n >= 1;
    if (Eat('M')) {
      int64_t m = 0, w = 0;
      return Number(2, 12, &m) && m >= 1 && Eat('.') && Number(1, 5, &w) && w >= 1 &&
             Eat('.') && Number(1, 6);
    }
    return Number(3, 365);
  }
  bool Time() { return !Eat('/') || Offset(167); }

  std::string_view s_;
  size_t i_ = 0;
};

// Whether `path` is a readable zone file (it begins with the magic "TZif").
bool ZoneFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char magic[4] = {};
  const ssize_t n = ::read(fd, magic, sizeof magic);
  ::close(fd);
  return n == 4 && std::string_view(magic, 4) == "TZif";
}

}  // namespace

std::optional<LocalReadings> ReadLocalReadings(std::string_view stamp) {
  Fields f;
  if (!ParseFields(stamp, &f)) return std::nullopt;
  const auto [earlier, later] = LocalSeconds(f);
  return LocalReadings{WrapNanos(earlier, f.millis), WrapNanos(later, f.millis)};
}

std::optional<int64_t> ReadLocalStartAt(std::string_view stamp) {
  const std::optional<LocalReadings> r = ReadLocalReadings(stamp);
  if (!r) return std::nullopt;
  return r->earlier;
}

int64_t LocalStartAt(std::string_view stamp) {
  return ReadLocalStartAt(stamp).value_or(kInvalidStartAt);
}

std::optional<std::string> TimeZoneProblem() {
  const char* tz = std::getenv("TZ");
  if (!tz) return std::nullopt;  // the machine's zone
  std::string_view value(tz);
  if (value.starts_with(':')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;  // UTC, as POSIX says
  // The C library tries the value as a zone file first, then as a rule.
  std::string path(value);
  if (!value.starts_with('/')) {
    const char* dir = std::getenv("TZDIR");
    path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + path;
  }
  if (ZoneFile(path) || PosixRule(value).Whole()) return std::nullopt;
  return Format("TZ names no time zone: %q (no zone file %s, and no POSIX TZ rule)", tz, path);
}

}  // namespace recmux
