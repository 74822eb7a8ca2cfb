#pragma once
// Segment start times: a 17-digit local date and time, YYYYMMDDhhmmssfff, as nanoseconds
// since 1970-01-01 00:00:00 UTC.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace recmux {

// Days from 1970-01-01 to the proleptic Gregorian date y-m-d (m 1..12, d 1..31).
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;                                // 0..399
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // 0..365
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;        // 0..146096
  return era * 146097 + doe - 719468;
}

// seconds * 1e9 + millis * 1e6, wrapping around in 64 bits instead of overflowing.
constexpr int64_t WrapNanos(int64_t seconds, int64_t millis) {
  uint64_t ns = static_cast<uint64_t>(seconds) * 1'000'000'000u +
                static_cast<uint64_t>(millis) * 1'000'000u;
  return static_cast<int64_t>(ns);
}

// The start time of an invalid timestamp: 0001-01-01 00:00:00 UTC, wrapped.
inline constexpr int64_t kInvalidStartAt = WrapNanos(DaysFromCivil(1, 1, 1) * 86400, 0);

// The start time that the first 17 bytes of `stamp` stand for, read as YYYYMMDDhhmmssfff
// in the machine's local time zone; kInvalidStartAt when they are not all digits or not a
// Gregorian date with hour 00..23, minute and second 00..59, or when `stamp` is shorter.
// A clock time that a change of offset repeats reads as its earlier instant.
int64_t LocalStartAt(std::string_view stamp);

// The same start time, or none when the first 17 bytes of `stamp` are no valid timestamp
// (as for kInvalidStartAt above).
std::optional<int64_t> ReadLocalStartAt(std::string_view stamp);

// The instants a local timestamp can stand for, in nanoseconds: `earlier` == `later` but
// in the hour that a change of offset repeats (autumn), where the clock reads the same
// twice and `later` is the second reading. A clock time that a change skips (spring)
// reads as the C library moves it, once.
struct LocalReadings {
  int64_t earlier = 0;
  int64_t later = 0;
};

// Both readings of the first 17 bytes of `stamp`, or none when they are no valid
// timestamp (as for kInvalidStartAt above).
std::optional<LocalReadings> ReadLocalReadings(std::string_view stamp);

// The message "TZ names no time zone: VALUE (...)" when the TZ setting is neither a zone
// file (as the C library looks it up: under TZDIR or /usr/share/zoneinfo, or an absolute
// path) nor a whole POSIX TZ rule; none when it is one, empty (UTC) or not set (the
// machine's zone). The C library reads such a value as UTC, which puts every name an
// hour or more off.
std::optional<std::string> TimeZoneProblem();

}  // namespace recmux
