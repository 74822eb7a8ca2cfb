#include "session/playlist.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/local_time.h"
#include "base/log.h"
#include "base/unique_fd.h"
#include "support/scoped_tz.h"
#include "support/testutil.h"

namespace recmux {
namespace {

const std::string kStamp = "20210304120000123";
const std::string kStamp16 = "2021030412000012";

struct Seg {
  std::string fileName;
  double duration;
  bool operator==(const Seg&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seg& s) {
  return os << "{" << s.fileName << ", " << s.duration << "}";
}

// Reads `text` as the playlist named p.m3u8, into an arena of its own (the records keep it).
Error ParseText(const std::string& text, M3u8Content* m3u8) {
  if (m3u8->name.empty()) m3u8->name = "p.m3u8";
  LineReader lines{std::string_view(text)};
  return ParseM3u8Lines(lines, *m3u8, *RecordArena::Make());
}

std::vector<Seg> Segs(const M3u8Content& m3u8) {
  std::vector<Seg> out;
  for (const auto& ts : m3u8.tsList) out.push_back({std::string(ts->fileName), ts->duration});
  return out;
}


TEST(PlaylistTest, Segments) {
  const std::string s = "_" + kStamp + ".ts";  // a valid segment name ending
  const std::string longest(kMaxLineBytes, '#');
  struct Case {
    std::string text;
    std::vector<Seg> want;
    std::string err;  // empty when the reading succeeds
  } cases[] = {
      // The first line.
      {"", {}, ""},                                                // empty file: no segments
      {"#EXTM3U", {}, ""},                                         // header only
      {"  #EXTM3U \t\n#EXTINF:10,\nc1" + s, {{"c1" + s, 10}}, ""},  // blanks around the header
      {"\xef\xbb\xbf#EXTM3U\n", {}, "invalid m3u8, missing #EXTM3U in line 1"},  // BOM
      {"#EXTM3U x\n", {}, "invalid m3u8, missing #EXTM3U in line 1"},  // text after it
      {"\n#EXTM3U\n", {}, "invalid m3u8, missing #EXTM3U in line 1"},  // empty first line
      {std::string(70000, 'x') + "\n#EXTM3U\n", {},
       "invalid content in  p.m3u8 at line 0 : a line longer than 65535 bytes"},  // too long first line
      // Segment lines.
      {"#EXTM3U\r\n#EXTINF:10,\r\n\r\nc1" + s + "\r\n", {{"c1" + s, 10}}, ""},  // CRLF
      {"#EXTM3U\n#EXTINF:10.000,\n#EXT-X-PROGRAM-DATE-TIME:x\nc1" + s,
       {{"c1" + s, 10}}, ""},                                      // tag line passed over
      {"#EXTM3U\n#EXTINF:4,\n#EXTINF:6,\na" + s, {{"a" + s, 4}}, ""},  // two #EXTINF in a row
      {"#EXTM3U\n#EXTINF:1,\n #a" + s, {{"#a" + s, 1}}, ""},      // "#" after a blank: a name
      {"#EXTM3U\n#EXTINF:1,\n \t a" + s + " \xc2\xa0", {{"a" + s, 1}}, ""},  // name trimmed
      {"#EXTM3U\n#EXTINF:1,\nsub/bak1_a" + s, {{"sub/bak1_a" + s, 1}}, ""},  // kept whole
      {"#EXTM3U\n#EXTINF:1,\na" + s + "\n#EXTINF:2,title\nb" + s + "\n#EXT-X-ENDLIST\n",
       {{"a" + s, 1}, {"b" + s, 2}}, ""},                          // two segments, end tag
      {"#EXTM3U\nx" + s + "\n#EXTINF:1,\na" + s, {{"a" + s, 1}}, ""},  // a name without #EXTINF
      {"#EXTM3U\n#EXTINF:1,\na" + s + "\n#EXTINF:2,", {{"a" + s, 1}}, ""},  // #EXTINF last
      {"#EXTM3U\n#EXTINF:1,\n\n#x\n", {}, ""},                     // only skipped lines after it
      {"#EXTM3U\n#EXTINF:1,\nc1_" + kStamp + "999.ts", {{"c1_" + kStamp + "999.ts", 1}},
       ""},                                                        // 20-byte timestamp field
      {"#EXTM3U\n#EXTINF:1,\nc1_" + kStamp + ".TS", {{"c1_" + kStamp + ".TS", 1}}, ""},  // .TS
      {"#EXTM3U\n#EXTINF:1,\n" + kStamp + ".ts", {{kStamp + ".ts", 1}}, ""},  // no "_" at all
      // The segment line's timestamp field.
      {"#EXTM3U\n#EXTINF:1,\n   \n", {},
       "invalid content in  p.m3u8 at line 2 : "},                 // blanks only: empty name
      {"#EXTM3U\n#EXTINF:1,\nc1_" + kStamp16 + ".ts", {},
       "invalid content in  p.m3u8 at line 2 : c1_" + kStamp16 + ".ts"},  // 16 bytes
      {"#EXTM3U\n\n#EXTINF:1,\n\n#c\nbak1_5678_c1_" + kStamp16 + ".ts", {},
       "invalid content in  p.m3u8 at line 5 : 5678_c1_" + kStamp16 + ".ts"},  // bak1_ cut
      {"#EXTM3U\n#EXTINF:1,\nbak12345_5678_c1_" + kStamp16 + ".ts", {},
       "invalid content in  p.m3u8 at line 2 : bak12345_5678_c1_" + kStamp16 + ".ts"},  // 8 long
      {"#EXTM3U\n#EXTINF:1,\nbak1.ts", {}, "invalid content in  p.m3u8 at line 2 : "},  // one field
      {"#EXTM3U\n#EXTINF:1,\nc1_20210304120000.ts.ts", {},
       "invalid content in  p.m3u8 at line 2 : c1_20210304120000.ts.ts"},  // one .ts removed: 17 left, not all digits
      {"#EXTM3U\n#EXTINF:1,\na" + s + "\n#EXTINF:1,\nb_x.ts", {},
       "invalid content in  p.m3u8 at line 4 : b_x.ts"},           // segments before discarded
      // A timestamp that is no real date.
      {"#EXTM3U\n#EXTINF:1,\nc1_20210230120000000.ts", {},
       "invalid content in  p.m3u8 at line 2 : c1_20210230120000000.ts"},  // 30 February
      {"#EXTM3U\n#EXTINF:1,\na" + s + "\n#EXTINF:1,\nc1_20211304120000000.ts", {},
       "invalid content in  p.m3u8 at line 4 : c1_20211304120000000.ts"},  // month 13
      {"#EXTM3U\n#EXTINF:1,\nc1_20210304129900000.ts", {},
       "invalid content in  p.m3u8 at line 2 : c1_20210304129900000.ts"},  // minute 99
      {"#EXTM3U\n#EXTINF:1,\nc1_2021030412000012x.ts", {},
       "invalid content in  p.m3u8 at line 2 : c1_2021030412000012x.ts"},  // not all digits
      // Control characters in a name: refused, and shown escaped.
      {"#EXTM3U\n#EXTINF:1,\na\tb" + s, {},
       "invalid content in  p.m3u8 at line 2 : a control character in \"a\\tb" + s + "\""},
      {"#EXTM3U\n#EXTINF:1,\na\rb\x01\x7f" + s, {},
       "invalid content in  p.m3u8 at line 2 : a control character in \"a\\rb\\x01\\x7f" + s + "\""},
      // The line length limit: a longer line fails the playlist, naming the line.
      {"#EXTM3U\n" + longest + "\n#EXTINF:1,\na" + s, {{"a" + s, 1}}, ""},  // 65,535 bytes
      {"#EXTM3U\n#EXTINF:1,\na" + s + "\n" + longest + "\r\n#EXTINF:1,\nb" + s, {},
       "invalid content in  p.m3u8 at line 3 : a line longer than 65535 bytes"},  // 65,536 with its CR
      {"#EXTM3U\n#EXTINF:1,\na" + s + "\n" + std::string(70000, 'x') + "\n#EXTINF:1,\nb" + s, {},
       "invalid content in  p.m3u8 at line 3 : a line longer than 65535 bytes"},  // 70,000 bytes
      {"#EXTM3U\n#EXTINF:1,\n" + longest + "x\nb" + s, {},
       "invalid content in  p.m3u8 at line 2 : a line longer than 65535 bytes"},  // where the name was due
      // Duration values.
      {"#EXTM3U\n#EXTINF:\na" + s, {}, "unexpected end of input"},
      {"#EXTM3U\n#EXTINF: ,\na" + s, {}, "expected number"},
      {"#EXTM3U\n#EXTINF:1e,\na" + s, {}, "malformed number \"1e\""},
      {"#EXTM3U\n#EXTINF:-.5e1x\na" + s, {{"a" + s, -5}}, ""},     // sign, point, exponent
      {"#EXTM3U\n#extinf:1,\na" + s, {}, ""},                      // case as written only
  };
  for (const auto& c : cases) {
    M3u8Content m3u8;
    Error err = ParseText(c.text, &m3u8);
    std::string shown = c.text.substr(0, 80);
    EXPECT_EQ(err.value_or(""), c.err) << shown;
    EXPECT_EQ(Segs(m3u8), c.want) << shown;
  }
}

// One segment line of a playlist: "#EXTINF:" + `extinf` and a name whose 17 digits say it
// began `ms` milliseconds after 12:00:00.000 on 2021-03-04.
std::string SegLine(const std::string& extinf, int64_t ms) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "202103041%d%02d%02d%03d", static_cast<int>(2 + ms / 3'600'000),
                static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60),
                static_cast<int>(ms % 1000));
  return "#EXTINF:" + extinf + ",\ns_" + stamp + ".ts\n";
}

// The length each segment is given in the join's list: its #EXTINF, except where the
// #EXTINF is written as a whole number and the names' times lie less than a second from
// it, where the distance to the next name counts; the last such segment takes its
// #EXTINF times the ratio of the one before. A whole #EXTINF the names do not confirm is
// marked rounded.
TEST(PlaylistTest, ListDurations) {
  struct Case {
    const char* what;
    std::string text;  // after the #EXTM3U line
    std::vector<double> want;
    std::string rounded;  // per segment: 'r' when its whole #EXTINF is marked rounded
  } cases[] = {
      {"exact whole seconds agree with the names (GStreamer's 2 s, or version 2)",
       "#EXT-X-VERSION:2\n" + SegLine("2", 0) + SegLine("2", 2000) + SegLine("2", 4000), {2, 2, 2}, "--r"},
      {"rounded: 2.08 s segments written 2 (ffmpeg's round_durations), any version",
       "#EXT-X-VERSION:3\n" + SegLine("2", 0) + SegLine("2", 2080) + SegLine("2", 4160), {2.08, 2.08, 2.08}, "--r"},
      {"no version tag, rounded", SegLine("2", 0) + SegLine("2", 2080), {2.08, 2.08}, "-r"},
      {"rounded up: 1.6 s written 2", SegLine("2", 0) + SegLine("2", 1600), {1.6, 1.6}, "-r"},
      {"written \"2.\" is whole", SegLine("2.", 0) + SegLine("2.", 2080), {2.08, 2.08}, "-r"},
      {"written with a fraction: kept as written", SegLine("2.000000", 0) + SegLine("2.08", 2080) + SegLine("2", 4000),
       {2, 2.08, 2}, "--r"},
      {"a hole of a second or more stays a hole", SegLine("2", 0) + SegLine("2", 3000) + SegLine("2", 5000),
       {2, 2, 2}, "r-r"},
      {"names out of order: #EXTINF", SegLine("2", 2000) + SegLine("2", 0), {2, 2}, "rr"},
      {"the last one after a fraction keeps #EXTINF", SegLine("2.08", 0) + SegLine("2", 2080), {2.08, 2}, "-r"},
      {"alone: #EXTINF", SegLine("2", 0), {2}, "r"},
      {"rounded down to 0: the distance", SegLine("0", 0) + SegLine("2", 400), {0.4, 2}, "-r"},
      {"a long segment keeps every decimal", SegLine("33.333333", 0), {33.333333}, "-"},
      {"whole lengths of 0 and above a day: the join refuses them", SegLine("0", 0) + SegLine("90000", 5000),
       {0, 90000}, "rr"},
  };
  for (const auto& c : cases) {
    M3u8Content m3u8;
    ASSERT_EQ(ParseText("#EXTM3U\n" + c.text, &m3u8), std::nullopt) << c.what;
    std::vector<double> got;
    for (const TsPtr& ts : m3u8.tsList) got.push_back(ts->listDuration);
    EXPECT_EQ(got, c.want) << c.what;
    std::string rounded;
    for (const TsPtr& ts : m3u8.tsList) rounded += ts->rounded ? 'r' : '-';
    EXPECT_EQ(rounded, c.rounded) << c.what;
  }
  // The #EXTINF length itself stays either way: the MP4 record's sum uses it.
  M3u8Content rounded;
  ASSERT_EQ(ParseText("#EXTM3U\n" + SegLine("2", 0) + SegLine("2", 2080), &rounded), std::nullopt);
  ASSERT_EQ(rounded.tsList.size(), 2u);
  EXPECT_EQ(rounded.tsList[0]->duration, 2);
  EXPECT_EQ(rounded.tsList[1]->duration, 2);
}

TEST(PlaylistTest, HeaderValues) {
  struct Case {
    std::string lines;  // after the #EXTM3U line
    int version;
    uint64_t sequence;
    std::string cache;
    float target;
    std::string err;
  } cases[] = {
      {"#EXT-X-VERSION:3\n#EXT-X-MEDIA-SEQUENCE:18446744073709551615\n"
       "#EXT-X-ALLOW-CACHE: YES no\n#EXT-X-TARGETDURATION:6.1",
       3, 18446744073709551615u, "YES", 6.1f, ""},               // all four, the largest sequence
      {"#EXT-X-VERSION:3abc", 3, 0, "", 0, ""},                  // the rest ignored
      {"#EXT-X-VERSION: -128 ", -128, 0, "", 0, ""},             // blanks around, negative
      {"#EXT-X-VERSION:3\n#EXT-X-VERSION:4", 4, 0, "", 0, ""},   // the later tag wins
      {"#EXTINF:1,\n#EXT-X-VERSION:5\na_" + kStamp, 0, 0, "", 0, ""},  // skipped, not read
      {"#ext-x-version:3", 0, 0, "", 0, ""},                     // case as written only
      {"#EXT-X-VERSION:3\n#EXT-X-VERSION:200", 0, 0, "", 0,
       "value out of range: 200"},                               // signed 8 bits; nothing stored
      {"#EXT-X-MEDIA-SEQUENCE:-1", 0, 0, "", 0, "expected integer"},  // no sign
      {"#EXT-X-MEDIA-SEQUENCE:+1", 0, 0, "", 0, "expected integer"},
      {"#EXT-X-MEDIA-SEQUENCE:18446744073709551616", 0, 0, "", 0,
       "value out of range: 18446744073709551616"},
      {"#EXT-X-ALLOW-CACHE:", 0, 0, "", 0, "unexpected end of input"},
      {"#EXT-X-ALLOW-CACHE:   ", 0, 0, "", 0, "unexpected end of input"},  // trimmed away
      {"#EXT-X-TARGETDURATION:x", 0, 0, "", 0, "expected number"},
      {"#EXT-X-TARGETDURATION:1e39", 0, 0, "", 0, "value out of range: 1e39"},  // float overflow
  };
  for (const auto& c : cases) {
    M3u8Content m3u8;
    Error err = ParseText("#EXTM3U\n" + c.lines, &m3u8);
    EXPECT_EQ(err.value_or(""), c.err) << c.lines;
    const M3u8Config& h = m3u8.m3u8Config;
    EXPECT_EQ(h.Version, c.version) << c.lines;
    EXPECT_EQ(h.MediaSequence, c.sequence) << c.lines;
    EXPECT_EQ(h.AllowCache, c.cache) << c.lines;
    EXPECT_EQ(h.targetDuration, c.target) << c.lines;
    EXPECT_FALSE(h.EndList);
  }
}

TEST(PlaylistTest, StartTimes) {
  testing::ScopedTimeZone utc("UTC");
  struct Case {
    std::string name;
    int64_t want;
  } cases[] = {
      {"1234_c1_" + kStamp + ".ts", 1614859200123000000},        // 2021-03-04 12:00:00.123
      {"c1_" + kStamp + "999.ts", 1614859200123000000},          // bytes after 17 ignored
      {"c1_" + kStamp + ".TS", 1614859200123000000},             // .TS stays, 20 bytes
      {kStamp + ".ts", 1614859200123000000},                     // the whole name is the field
      {"bak1_1234_c1_20210304120000000.ts", 1614859200000000000},
      {"c1_20240229235959999.ts", 1709251199999000000},          // a leap day
  };
  for (const auto& c : cases) {
    M3u8Content m3u8;
    ASSERT_EQ(ParseText("#EXTM3U\n#EXTINF:1,\n" + c.name + "\n#EXTINF:1,\nz_" + kStamp, &m3u8),
              std::nullopt);
    ASSERT_EQ(m3u8.tsList.size(), 2u) << c.name;
    EXPECT_EQ(m3u8.tsList[0]->startAt, c.want) << c.name;
    EXPECT_FALSE(m3u8.tsList[0]->lost);
  }
}

// A playlist of 2 s segments named by the local clock times `clocks` ("YYYYMMDDhhmmss").
std::string ClockPlaylist(const std::vector<std::string>& clocks) {
  std::string text = "#EXTM3U\n";
  for (const std::string& c : clocks) text += "#EXTINF:2.000,\nc1_" + c + "000.ts\n";
  return text;
}

// Seconds since the epoch of a UTC date and time.
int64_t Utc(int64_t y, int m, int d, int hh, int mm, int ss) {
  return DaysFromCivil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
}

// The names of one playlist across both clock changes of 2026, in two zones with other
// rules: Berlin repeats 02:00-03:00 on 25 October and skips it on 29 March; New York
// repeats 01:00-02:00 on 1 November and skips 02:00-03:00 on 8 March. The names run on by
// their 2 s, wherever the clock goes. Names that lie wholly in one pass of a repeated hour
// are read as the first, and the playlist says by how much they might be later.
TEST(PlaylistTest, NamesAcrossClockChanges) {
  constexpr int64_t kHour = 3600'000'000'000;
  struct Case {
    const char* what;
    std::vector<std::string> clocks;
    std::vector<int64_t> want;  // UTC seconds
    int64_t repeatedHour = 0;
  };
  struct Zone {
    std::string tz;
    std::vector<Case> cases;
  } zones[] = {
      {testing::BerlinZone(),
       {{"the clock goes back within the playlist",
         {"20261025025956", "20261025025958", "20261025020000", "20261025020002"},
         {Utc(2026, 10, 25, 0, 59, 56), Utc(2026, 10, 25, 0, 59, 58), Utc(2026, 10, 25, 1, 0, 0),
          Utc(2026, 10, 25, 1, 0, 2)}},
        {"from the second pass on past the hour",
         {"20261025025958", "20261025030000"},
         {Utc(2026, 10, 25, 1, 59, 58), Utc(2026, 10, 25, 2, 0, 0)}},
        {"from before the hour into its first pass",
         {"20261025015958", "20261025020000"},
         {Utc(2026, 10, 24, 23, 59, 58), Utc(2026, 10, 25, 0, 0, 0)}},
        {"wholly in one pass",
         {"20261025023000", "20261025023002"},
         {Utc(2026, 10, 25, 0, 30, 0), Utc(2026, 10, 25, 0, 30, 2)},
         kHour},
        {"across the spring gap",
         {"20260329015958", "20260329030000"},
         {Utc(2026, 3, 29, 0, 59, 58), Utc(2026, 3, 29, 1, 0, 0)}}}},
      {testing::NewYorkZone(),
       {{"the clock goes back within the playlist",
         {"20261101015956", "20261101015958", "20261101010000", "20261101010002"},
         {Utc(2026, 11, 1, 5, 59, 56), Utc(2026, 11, 1, 5, 59, 58), Utc(2026, 11, 1, 6, 0, 0),
          Utc(2026, 11, 1, 6, 0, 2)}},
        {"from the second pass on past the hour",
         {"20261101015958", "20261101020000"},
         {Utc(2026, 11, 1, 6, 59, 58), Utc(2026, 11, 1, 7, 0, 0)}},
        {"from before the hour into its first pass",
         {"20261101005958", "20261101010000"},
         {Utc(2026, 11, 1, 4, 59, 58), Utc(2026, 11, 1, 5, 0, 0)}},
        {"wholly in one pass",
         {"20261101013000", "20261101013002"},
         {Utc(2026, 11, 1, 5, 30, 0), Utc(2026, 11, 1, 5, 30, 2)},
         kHour},
        {"across the spring gap",
         {"20260308015958", "20260308030000"},
         {Utc(2026, 3, 8, 6, 59, 58), Utc(2026, 3, 8, 7, 0, 0)}}}},
  };
  for (const Zone& z : zones) {
    testing::ScopedTimeZone tz(z.tz);
    // A name read before, in the other pass, must not sway the reading.
    for (const char* before : {"20261025020000000", "20261101010000000", "20260704120000000"}) {
      for (const Case& c : z.cases) {
        SCOPED_TRACE(z.tz + ": " + c.what + " after " + before);
        LocalStartAt(before);
        M3u8Content m3u8;
        ASSERT_EQ(ParseText(ClockPlaylist(c.clocks), &m3u8), std::nullopt);
        std::vector<int64_t> got;
        for (const TsPtr& ts : m3u8.tsList) got.push_back(ts->startAt / 1'000'000'000);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(m3u8.repeatedHour, c.repeatedHour);
      }
    }
  }
}

// Playlists that lie wholly in one pass of a repeated hour are read so that each follows
// the one before it in slot order: a backup that began in the second pass right after the
// main ended in the first. A backup that overlaps the main in the same pass stays there.
TEST(PlaylistTest, SuccessivePlaylistsInARepeatedHour) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> playlists;  // in slot order
    std::vector<int64_t> wantStarts;                  // UTC seconds of each first segment
  };
  struct Zone {
    std::string tz;
    std::vector<Case> cases;
  } zones[] = {
      {testing::BerlinZone(),
       {{"main ends 02:59:50 CEST, the backup begins 02:00:05 CET",
         {{"20261025025944", "20261025025946", "20261025025948"},
          {"20261025020005", "20261025020007", "20261025020009"}},
         {Utc(2026, 10, 25, 0, 59, 44), Utc(2026, 10, 25, 1, 0, 5)}},
        {"the backup overlaps the main in the first pass",
         {{"20261025023000", "20261025023002"}, {"20261025023003", "20261025023005"}},
         {Utc(2026, 10, 25, 0, 30, 0), Utc(2026, 10, 25, 0, 30, 3)}},
        {"the main in the second pass, before a backup that runs on past it",
         {{"20261025025950", "20261025025952"}, {"20261025025955", "20261025030000"}},
         {Utc(2026, 10, 25, 1, 59, 50), Utc(2026, 10, 25, 1, 59, 55)}},
        {"three playlists, the last in the second pass",
         {{"20261025015956", "20261025015958"},
          {"20261025025956", "20261025025958"},
          {"20261025020001", "20261025020003"}},
         {Utc(2026, 10, 24, 23, 59, 56), Utc(2026, 10, 25, 0, 59, 56),
          Utc(2026, 10, 25, 1, 0, 1)}}}},
      {testing::NewYorkZone(),
       {{"main ends 01:59:50 EDT, the backup begins 01:00:05 EST",
         {{"20261101015944", "20261101015946", "20261101015948"},
          {"20261101010005", "20261101010007", "20261101010009"}},
         {Utc(2026, 11, 1, 5, 59, 44), Utc(2026, 11, 1, 6, 0, 5)}},
        {"the backup overlaps the main in the first pass",
         {{"20261101013000", "20261101013002"}, {"20261101013003", "20261101013005"}},
         {Utc(2026, 11, 1, 5, 30, 0), Utc(2026, 11, 1, 5, 30, 3)}},
        {"the main in the second pass, before a backup that runs on past it",
         {{"20261101015950", "20261101015952"}, {"20261101015955", "20261101020000"}},
         {Utc(2026, 11, 1, 6, 59, 50), Utc(2026, 11, 1, 6, 59, 55)}},
        {"three playlists, the last in the second pass",
         {{"20261101005956", "20261101005958"},
          {"20261101015956", "20261101015958"},
          {"20261101010001", "20261101010003"}},
         {Utc(2026, 11, 1, 4, 59, 56), Utc(2026, 11, 1, 5, 59, 56), Utc(2026, 11, 1, 6, 0, 1)}}}},
  };
  for (const Zone& z : zones) {
    testing::ScopedTimeZone tz(z.tz);
    for (const Case& c : z.cases) {
      SCOPED_TRACE(z.tz + ": " + c.what);
      std::vector<M3u8Ptr> slots;
      for (const std::vector<std::string>& clocks : c.playlists) {
        slots.push_back(std::make_shared<M3u8Content>());
        ASSERT_EQ(ParseText(ClockPlaylist(clocks), slots.back().get()), std::nullopt);
      }
      SettleRepeatedHours(slots);
      std::vector<int64_t> starts;
      for (const M3u8Ptr& m : slots) {
        starts.push_back(m->tsList.front()->startAt / 1'000'000'000);
        EXPECT_EQ(m->repeatedHour, 0);
        // The names of one playlist stay 2 s apart.
        for (size_t i = 1; i < m->tsList.size(); ++i)
          EXPECT_LT(m->tsList[i - 1]->startAt, m->tsList[i]->startAt);
      }
      EXPECT_EQ(starts, c.wantStarts);
    }
  }
}

TEST(PlaylistTest, ReadsFromInputFolder) {
  testing::TempDir dir;
  Config cfg;
  cfg.InputPath = dir.path() + "/";
  testing::WriteFile(dir / "p.m3u8", "#EXTM3U\n#EXTINF:2.5,\nc1_" + kStamp + ".ts\n");
  ASSERT_EQ(::mkdir((dir / "d.m3u8").c_str(), 0755), 0);

  std::shared_ptr<RecordArena> arena = RecordArena::Make();
  M3u8Content p;
  p.name = "p.m3u8";
  EXPECT_EQ(ParseM3u8(p, cfg, *arena), std::nullopt);
  EXPECT_EQ(Segs(p), (std::vector<Seg>{{"c1_" + kStamp + ".ts", 2.5}}));

  // Only regular files are read: a folder, a FIFO (never opened: the open would wait for
  // a writer) and a device are refused.
  ASSERT_EQ(::mkfifo((dir / "f.m3u8").c_str(), 0644), 0);
  testing::Symlink("/dev/zero", dir / "z.m3u8");
  for (const char* name : {"d.m3u8", "f.m3u8", "z.m3u8"}) {
    M3u8Content other;
    other.name = name;
    EXPECT_EQ(ParseM3u8(other, cfg, *arena), std::string("failed open file: ") + name + " (not a regular file)");
    EXPECT_TRUE(other.tsList.empty());
  }
  testing::Symlink("p.m3u8", dir / "l.m3u8");  // a link to a playlist is read
  M3u8Content link;
  link.name = "l.m3u8";
  EXPECT_EQ(ParseM3u8(link, cfg, *arena), std::nullopt);
  EXPECT_EQ(Segs(link), (std::vector<Seg>{{"c1_" + kStamp + ".ts", 2.5}}));

  M3u8Content missing;
  missing.name = "missing.m3u8";
  EXPECT_EQ(ParseM3u8(missing, cfg, *arena), "failed open file: missing.m3u8");  // the name, not the path

  cfg.InputPath = dir.path();  // no separator is added between folder and name
  EXPECT_EQ(ParseM3u8(p, cfg, *arena), "failed open file: p.m3u8");
}

TEST(PlaylistTest, PresenceCheck) {
  auto playlist = [](std::vector<std::string> names) {
    M3u8Content m3u8;
    m3u8.name = "p.m3u8";
    for (auto& n : names) m3u8.tsList.push_back(MakeTs(n));
    return m3u8;
  };
  // The folder as scanned: the set of segment names, and their files, each one usable or
  // not as its name says.
  testing::TempDir dir;
  testing::WriteFile(dir / "a.ts", "segment");
  testing::WriteFile(dir / "b.ts", "segment");
  testing::WriteFile(dir / "empty.ts", "");
  ASSERT_EQ(::mkfifo((dir / "fifo.ts").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir((dir / "folder.ts").c_str(), 0755), 0);
  testing::Symlink("nowhere.ts", dir / "dangling.ts");
  testing::Symlink("a.ts", dir / "link.ts");
  testing::Symlink("/dev/null", dir / "device.ts");
  const TsSet present = {"a.ts", "b.ts", "empty.ts", "fifo.ts", "folder.ts", "dangling.ts",
                         "link.ts", "device.ts", "gone.ts"};
  UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(folder.valid());

  struct Case {
    std::vector<std::string> names;
    std::vector<bool> lost;
    std::vector<std::string> logged;
    std::string err;
    bool empty;
  } cases[] = {
      {{}, {}, {}, "", true},                                  // no segments: empty, no error
      {{"a.ts", "b.ts", "link.ts"}, {false, false, false}, {}, "", false},  // all usable
      {{"a.ts", "c.ts", "b.ts", "c.ts"},
       {false, true, false, true},
       {"p.m3u8 missing ts file: c.ts", "p.m3u8 missing ts file: c.ts"},
       "p.m3u8 missing 2 ts files", false},                    // a name listed twice counts twice
      {{"sub/a.ts", "A.ts"},
       {true, true},
       {"p.m3u8 missing ts file: sub/a.ts", "p.m3u8 missing ts file: A.ts"},
       "p.m3u8 missing 2 ts files", false},                    // folder part, case differs
      // Present in the folder but not joinable: missing, with the reason; never opened
      // (the FIFO would block an open).
      {{"a.ts", "empty.ts", "fifo.ts", "folder.ts", "dangling.ts", "device.ts", "gone.ts"},
       {false, true, true, true, true, true, true},
       {"p.m3u8 missing ts file: empty.ts (an empty file)",
        "p.m3u8 missing ts file: fifo.ts (not a regular file)",
        "p.m3u8 missing ts file: folder.ts (not a regular file)",
        "p.m3u8 missing ts file: dangling.ts (a dangling link)",
        "p.m3u8 missing ts file: device.ts (not a regular file)",
        "p.m3u8 missing ts file: gone.ts (gone since the folder was read)"},
       "p.m3u8 missing 6 ts files", false},
  };
  for (const auto& c : cases) {
    M3u8Content m3u8 = playlist(c.names);
    std::string log;
    Error err;
    {
      LogCapture capture(&log);
      err = Check(m3u8, present, folder.get());
    }
    EXPECT_EQ(err.value_or(""), c.err);
    EXPECT_EQ(m3u8.empty, c.empty);
    std::vector<bool> lost;
    for (const auto& ts : m3u8.tsList) lost.push_back(ts->lost);
    EXPECT_EQ(lost, c.lost);
    EXPECT_EQ(testing::LogMessages(log), c.logged);
  }
}

}  // namespace
}  // namespace recmux
