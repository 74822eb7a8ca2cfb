#include "base/local_time.h"

#include <gtest/gtest.h>

#include "support/scoped_tz.h"

namespace recmux {
namespace {

// Nanoseconds of a UTC date and time, from the civil-day count.
int64_t UtcNanos(int64_t y, int m, int d, int hh, int mm, int ss, int ms) {
  return WrapNanos(DaysFromCivil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss, ms);
}

TEST(LocalTimeTest, InvalidStartAtIsYearOneWrapped) {
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(1, 1, 1) * 86400, -62135596800);  // 0001-01-01 in Unix seconds
  // -62135596800e9 is below the 64-bit range and wraps around once.
  EXPECT_EQ(kInvalidStartAt, -6795364578871345152);
  testing::ScopedTimeZone utc("UTC");
  // The zone's own conversion of 0001-01-01 agrees with the constant; only the reader
  // that can say "none" tells that valid date from an invalid one.
  EXPECT_EQ(LocalStartAt("00010101000000000"), kInvalidStartAt);
  EXPECT_EQ(ReadLocalStartAt("00010101000000000"), kInvalidStartAt);
  EXPECT_EQ(ReadLocalStartAt("20210230120000000"), std::nullopt);
  EXPECT_EQ(ReadLocalStartAt("2021030412000012"), std::nullopt);  // 16 bytes
}

TEST(LocalTimeTest, Utc) {
  testing::ScopedTimeZone utc("UTC");
  struct Case {
    const char* stamp;
    int64_t want;
  } cases[] = {
      {"20210304120000123", 1614859200123000000},                   // 2021-03-04 12:00:00.123
      {"20210304120000123999", 1614859200123000000},                // bytes after 17 ignored
      {"19700101000000000", 0},
      {"19691231235959999", -1000000},                              // just before the epoch
      {"20200229000000000", UtcNanos(2020, 2, 29, 0, 0, 0, 0)},     // leap day
      {"20000229120000000", UtcNanos(2000, 2, 29, 12, 0, 0, 0)},    // leap: divisible by 400
      {"00000229000000000", UtcNanos(0, 2, 29, 0, 0, 0, 0)},        // year 0000 is a leap year
      {"99991231235959999", UtcNanos(9999, 12, 31, 23, 59, 59, 999)},  // wraps, no failure
      {"16770921001245000", UtcNanos(1677, 9, 21, 0, 12, 45, 0)},   // near the lower end
      {"20210230120000000", kInvalidStartAt},                       // 30 February
      {"21000229000000000", kInvalidStartAt},                       // 2100 is no leap year
      {"20211131000000000", kInvalidStartAt},                       // 31 November
      {"20210001000000000", kInvalidStartAt},                       // month 00
      {"20211301000000000", kInvalidStartAt},                       // month 13
      {"20210100000000000", kInvalidStartAt},                       // day 00
      {"20210101240000000", kInvalidStartAt},                       // hour 24
      {"20210101006000000", kInvalidStartAt},                       // minute 60
      {"20210101000060000", kInvalidStartAt},                       // second 60
      {"2021030412000012x", kInvalidStartAt},                       // a byte that is no digit
      {"+2021030412000012", kInvalidStartAt},                       // a sign is no digit
      {"2021030412000012", kInvalidStartAt},                        // only 16 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(LocalStartAt(c.stamp), c.want) << c.stamp;
  // The wrapped value of year 9999 is far from the true count, which does not fit.
  EXPECT_LT(LocalStartAt("99991231235959999"), 0);
}

TEST(LocalTimeTest, ZoneWithDaylightSaving) {
  testing::ScopedTimeZone berlin(testing::BerlinZone());
  const int64_t hour = 3600 * int64_t{1000000000};
  struct Case {
    const char* stamp;
    int64_t want;
  } cases[] = {
      {"20210304120000123", UtcNanos(2021, 3, 4, 11, 0, 0, 123)},  // winter: one hour ahead
      {"20210704120000000", UtcNanos(2021, 7, 4, 10, 0, 0, 0)},    // summer: two hours ahead
      {"20210328015959999", UtcNanos(2021, 3, 28, 0, 59, 59, 999)},  // last second before
      {"20210328030000000", UtcNanos(2021, 3, 28, 1, 0, 0, 0)},    // first after the change
      {"20211031013000000", UtcNanos(2021, 10, 30, 23, 30, 0, 0)},  // summer, the day it ends
      {"20211031033000000", UtcNanos(2021, 10, 31, 2, 30, 0, 0)},  // winter again
      {"20210304120000123", UtcNanos(2021, 3, 4, 11, 0, 0, 123)},  // winter once more
      {"20210230120000000", kInvalidStartAt},                      // the invalid value is fixed
  };
  for (const auto& c : cases) EXPECT_EQ(LocalStartAt(c.stamp), c.want) << c.stamp;

  // A clock time the change repeats maps to one of its two instants, either way round.
  for (const char* before : {"20210704120000000", "20211231120000000"}) {
    LocalStartAt(before);
    int64_t got = LocalStartAt("20211031023000000");
    int64_t summer = UtcNanos(2021, 10, 31, 0, 30, 0, 0);
    EXPECT_TRUE(got == summer || got == summer + hour) << got;
  }
  // A clock time the change skips still maps into the hour around it.
  int64_t skipped = LocalStartAt("20210328023000000");
  int64_t change = UtcNanos(2021, 3, 28, 1, 0, 0, 0);
  EXPECT_TRUE(skipped >= change - hour && skipped <= change + hour) << skipped;
}

// Both readings of a clock time: two in the hour the autumn change repeats, one elsewhere.
TEST(LocalTimeTest, ReadingsOfARepeatedHour) {
  testing::ScopedTimeZone berlin(testing::BerlinZone());
  const int64_t hour = 3600 * int64_t{1000000000};
  const std::optional<LocalReadings> twice = ReadLocalReadings("20261025023000000");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->earlier, UtcNanos(2026, 10, 25, 0, 30, 0, 0));
  EXPECT_EQ(twice->later, twice->earlier + hour);
  for (const char* once : {"20261025015959999", "20261025030000000", "20260329030000000"}) {
    const std::optional<LocalReadings> r = ReadLocalReadings(once);
    ASSERT_TRUE(r) << once;
    EXPECT_EQ(r->earlier, r->later) << once;
    EXPECT_EQ(r->earlier, LocalStartAt(once)) << once;
  }
  EXPECT_EQ(ReadLocalReadings("20211301000000000"), std::nullopt);
}

// A TZ that names no zone is told apart from zone files and POSIX rules, as the C library
// looks them up.
TEST(LocalTimeTest, TimeZoneProblem) {
  struct Case {
    std::string tz;
    bool named;  // a zone the C library reads as written
  } cases[] = {
      {"", true},                                   // UTC
      {":", true},                                  // UTC
      {"UTC", true},                                // a zone file
      {testing::BerlinZone(), true},
      {":" + testing::BerlinZone(), true},
      {"CET-1CEST,M3.5.0,M10.5.0/3", true},         // a POSIX rule
      {"EST5", true},                               // no daylight saving
      {"CET-1CEST", true},                          // the library's default change dates
      {"<+0330>-3:30", true},                       // a quoted name
      {"NZST-12NZDT,M9.5.0,M4.1.0/3", true},
      {"AAA3BBB,J60/2,300/-1:30", true},
      {"Europe/Berln", false},                      // a misspelt zone
      {"garbage", false},
      {"JST", false},                               // a name without an offset
      {"CET-1CEST,M3.5.0", false},                  // half a rule
      {"CET-1CEST,M13.5.0,M10.5.0", false},         // month 13
      {"UTC0x", false},                             // something after the rule
      {"/nonexistent/zone", false},
      {"/proc/self/cmdline", false},                // a file, but no zone file
  };
  for (const Case& c : cases) {
    testing::ScopedTimeZone tz(c.tz);
    EXPECT_EQ(TimeZoneProblem() == std::nullopt, c.named) << c.tz;
  }
  testing::ScopedTimeZone tz("Europe/Berln");
  EXPECT_EQ(TimeZoneProblem(), "TZ names no time zone: \"Europe/Berln\" (no zone file "
                               "/usr/share/zoneinfo/Europe/Berln, and no POSIX TZ rule)");
}

}  // namespace
}  // namespace recmux
