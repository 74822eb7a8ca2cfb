#include "session/names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace recmux {
namespace {

TEST(NamesTest, FileKinds) {
  struct Case {
    const char* name;
    bool playlist, segment;
  } cases[] = {
      {"1234_c1.m3u8", true, false},
      {".m3u8", true, false},  // the suffix alone counts
      {"x.M3U8", false, false},
      {"a.ts", false, true},
      {"c.m3u8.ts", false, true},
      {"b.TS", false, false},
      {"notes.txt", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlaylistFile(c.name), c.playlist) << c.name;
    EXPECT_EQ(IsSegmentFile(c.name), c.segment) << c.name;
  }
}

// The scan's and the run's backup rules on the same names.
TEST(NamesTest, BackupRules) {
  struct Case {
    const char* name;
    bool grouped;  // by the scan
    bool ordered;  // by the run
  } cases[] = {
      {"1234_c1.m3u8", false, false},
      {"bak1_1234_c1.m3u8", true, true},
      {"bakery_1234_c1.m3u8", true, true},  // "bak" and 6 bytes
      {"bak1234_c1.m3u8", true, true},      // 7 bytes
      {"bak12345_x.m3u8", false, true},     // 8 bytes: a main playlist for the scan
      {"bakery01_cam.m3u8", false, true},
      {"bak1.ts", true, true},              // no "_": the whole name is the first field,
      {"bak1.m3u8", false, true},           // here of 9 bytes
      {"Bak1_1234_c1.m3u8", false, false},  // case as written only
      {"xbak1_1234_c1.m3u8", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GroupedAsBackup(c.name), c.grouped) << c.name;
    EXPECT_EQ(OrderedAsBackup(c.name), c.ordered) << c.name;
  }
}

TEST(NamesTest, BackupNumber) {
  struct Case {
    const char* name;
    std::optional<int64_t> want;
  } cases[] = {
      {"bak0_S1_cam.m3u8", 0},
      {"bak2x_S1_cam.m3u8", 2},  // whatever follows the digits is ignored
      {"bak007_S1_cam.m3u8", 7},
      {"bak+1_S1_cam.m3u8", 1},
      {"bak-1_S1_cam.m3u8", -1},
      {"bak 1_S1_cam.m3u8", 1},  // white space after "bak"
      {"bak\t0_S1_cam.m3u8", 0},
      {"bak1", 1},                // no "_": the whole name is the first field
      {"bak12345_cam.m3u8", 12345},
      {"bak9223372036854775807_S1_cam.m3u8", INT64_MAX},
      {"bak-9223372036854775808_S1_cam.m3u8", INT64_MIN},
      {"bak9223372036854775808_S1_cam.m3u8", std::nullopt},  // past the 64-bit range
      {"bak-9223372036854775809_S1_cam.m3u8", std::nullopt},
      {"bakup_S1_cam.m3u8", std::nullopt},                   // no digit
      {"bakery01_cam.m3u8", std::nullopt},
      {"bak_1_S1_cam.m3u8", std::nullopt},                   // digits only after the "_"
      {"bak+_S1_cam.m3u8", std::nullopt},                    // a sign alone
      {"bak- 0_S1_cam.m3u8", std::nullopt},                  // a blank after the sign
      {"bak\xc2\xa0" "1_S1_cam.m3u8", std::nullopt},         // U+00A0 is no white space here
  };
  for (const Case& c : cases) EXPECT_EQ(BackupNumber(c.name), c.want) << c.name;
}

TEST(NamesTest, SessionIdAndChannelPart) {
  struct Case {
    const char* name;
    const char* sid;    // nullptr: fewer than two fields
    const char* cname;
  } cases[] = {
      {"1234_c1.m3u8", "1234", "c1"},
      {"1234_cam_a.m3u8", "1234", "cam_a"},            // the channel part keeps its "_"
      {"bak1_1234_c1.m3u8", "1234", "c1"},             // backup
      {"bak12_1234.m3u8", "1234.m3u8", "bak12_1234"},  // backup of two fields
      {"bak12345_x.m3u8", "bak12345", "x"},            // first field of 8: main
      {"bakery_1234_c1.m3u8", "1234", "c1"},           // "bak" and 6 bytes: backup
      {"_c1.m3u8", "", "c1"},                          // empty session id
      {"1234_.m3u8", "1234", ""},                      // empty channel part
      {"1234.m3u8", nullptr, nullptr},                 // a single field
      {".m3u8", nullptr, nullptr},                     // the suffix alone
  };
  for (const Case& c : cases) {
    PlaylistName parts;
    ASSERT_EQ(SplitPlaylistName(c.name, &parts), c.sid != nullptr) << c.name;
    if (!c.sid) continue;
    EXPECT_EQ(parts.sid, c.sid) << c.name;
    EXPECT_EQ(parts.cname, c.cname) << c.name;
  }
}

TEST(NamesTest, SegmentNames) {
  struct Case {
    const char* name;
    const char* stamp;
    const char* display;
  } cases[] = {
      {"1234_c1_20210304120000123.ts", "20210304120000123", "1234_c1_20210304120000123.ts"},
      {"20210304120000123.ts", "20210304120000123", "20210304120000123.ts"},  // no "_"
      {"c1_20210304120000123.TS", "20210304120000123.TS", "c1_20210304120000123.TS"},
      {"c1_20210304120000.ts.ts", "20210304120000.ts", "c1_20210304120000.ts.ts"},  // one .ts
      {"sub/bak1_a_x.ts", "x", "sub/bak1_a_x.ts"},
      // A first field grouped as a backup's is left out of the display name.
      {"bak1_5678_c1_2021030412000012.ts", "2021030412000012", "5678_c1_2021030412000012.ts"},
      {"bakery_x_2021030412000012", "2021030412000012", "x_2021030412000012"},
      {"bak12345_5678_c1_x.ts", "x", "bak12345_5678_c1_x.ts"},  // 8 bytes: kept
      {"bak1.ts", "bak1", ""},                                    // one field: nothing left
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StampField(c.name), c.stamp) << c.name;
    EXPECT_EQ(DisplayName(c.name), c.display) << c.name;
  }
}

TEST(NamesTest, MadeFiles) {
  EXPECT_EQ(FillerName("s1", 4.004), "tmp_s1_4.00.ts");
  EXPECT_EQ(FillerName("S1", 1.7f), "tmp_S1_1.70.ts");  // a 32-bit gap widened
  EXPECT_EQ(FillerName("s1", std::nan("")), "tmp_s1_nan.ts");
  EXPECT_EQ(Mp4Name("S1", "cam", 0), "S1_cam_0.mp4");
  EXPECT_EQ(Mp4Name("S 1", "my cam %s", 12), "S 1_my cam %s_12.mp4");
}

}  // namespace
}  // namespace recmux
