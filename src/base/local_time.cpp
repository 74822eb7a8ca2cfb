#include "base/local_time.h"

#include <ctime>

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

bool SameClock(const struct tm& t, const Fields& f) {
  return t.tm_year + int64_t{1900} == f.year && t.tm_mon + 1 == f.month && t.tm_mday == f.day &&
         t.tm_hour == f.hour && t.tm_min == f.minute && t.tm_sec == f.second;
}

// The zone offset (local minus UTC, in seconds) of the last conversion. Consecutive
// segments nearly always share it, and trying it first with localtime_r spares a
// mktime call per segment: glibc's mktime re-checks the zone file on every call.
bool g_haveOffset = false;
int64_t g_offset = 0;

// The instant whose local clock reads `f`, in seconds since the epoch.
int64_t LocalSeconds(const Fields& f) {
  const int64_t naive =
      DaysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
  if (g_haveOffset) {
    time_t guess = static_cast<time_t>(naive - g_offset);
    struct tm t {};
    if (localtime_r(&guess, &t) && SameClock(t, f)) return guess;
  }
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
  int64_t secs = static_cast<int64_t>(r);
  // mktime may have moved a clock time skipped by a daylight-saving change; remember the
  // offset only when the clock time exists as read.
  if (SameClock(t, f)) {
    g_offset = naive - secs;
    g_haveOffset = true;
  }
  return secs;
}

}  // namespace

std::optional<int64_t> ReadLocalStartAt(std::string_view stamp) {
  Fields f;
  if (!ParseFields(stamp, &f)) return std::nullopt;
  return WrapNanos(LocalSeconds(f), f.millis);
}

int64_t LocalStartAt(std::string_view stamp) {
  return ReadLocalStartAt(stamp).value_or(kInvalidStartAt);
}

}  // namespace recmux
