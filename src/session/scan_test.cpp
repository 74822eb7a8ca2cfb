#include "session/scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/log.h"
#include "support/testutil.h"

namespace recmux {
namespace {

const std::string kPlaylist = "#EXTM3U\n#EXTINF:1,\nc1_20210304120000123.ts\n";


// Scans a fresh folder, named by the settings `cfg_`.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override { cfg_.InputPath = dir_.path() + "/"; }

  Result<ScanResult> Scan() {
    LogCapture capture(&log_);
    return loadFile(cfg_);
  }
  std::vector<std::string> Names(const SessionContent& s) {
    std::vector<std::string> out;
    for (const auto& m : s.m3u8List) out.push_back(m->name);
    return out;
  }
  std::vector<std::string> Sorted(const TsSet& set) {
    const std::vector<std::string_view> items = set.Items();
    std::vector<std::string> out(items.begin(), items.end());
    std::sort(out.begin(), out.end());
    return out;
  }

  testing::TempDir dir_;
  Config cfg_;
  std::string log_;
};

TEST_F(ScanTest, FolderLayout) {
  // The names follow the naming rules (session/names.h); see there for each rule.
  for (const char* name : {"1234_c1.m3u8", "bak10_1234_c1.m3u8", "bak1_1234_c2.m3u8",
                           "bakery_1234_c1.m3u8", "bak12345_x.m3u8", "bak12_1234.m3u8",
                           "xyz_a.m3u8", "bak1_xyz_b.m3u8", "bak1_5678_c2.m3u8",
                           "1234.m3u8", ".m3u8", "x.M3U8", "a.ts", "b.TS", "c.m3u8.ts",
                           "c\td_x.m3u8", "new\nline_x.m3u8"}) {
    testing::WriteFile(dir_ / name, kPlaylist);
  }
  testing::WriteFile(dir_ / "5678_c1.m3u8", "not a playlist\n");  // fails: c2 names the session
  ASSERT_EQ(::mkdir((dir_ / "f_g.m3u8").c_str(), 0755), 0);     // folders are skipped
  ASSERT_EQ(::mkdir((dir_ / "d.ts").c_str(), 0755), 0);
  testing::Symlink(dir_ / "f_g.m3u8", dir_ / "a_b.m3u8");       // a link to a folder: refused
  testing::Symlink(dir_ / "1234_c1.m3u8", dir_ / "s_1.m3u8");   // a link to a playlist
  testing::Symlink(dir_ / "nowhere.ts", dir_ / "l.ts");         // a dangling link is a file
  testing::Symlink(dir_ / "d.ts", dir_ / "k.ts");               // a link to a folder is a file

  auto r = Scan();
  ASSERT_TRUE(r.ok()) << r.error();
  const ScanResult& out = r.value();
  EXPECT_EQ(Sorted(out.tsSet), (std::vector<std::string>{"a.ts", "c.m3u8.ts", "k.ts", "l.ts"}));

  struct Want {
    std::string sid, cname;
    std::vector<std::string> playlists;  // in byte order of their names
  } want[] = {
      {"1234",
       "c1",
       {"1234_c1.m3u8", "bak10_1234_c1.m3u8", "bak1_1234_c2.m3u8", "bakery_1234_c1.m3u8"}},
      {"1234.m3u8", "bak12_1234", {"bak12_1234.m3u8"}},  // a backup name of two fields
      {"5678", "c2", {"bak1_5678_c2.m3u8"}},  // the failed first playlist names nothing
      {"bak12345", "x", {"bak12345_x.m3u8"}},  // a first field of 8 bytes: a main playlist
      {"s", "1", {"s_1.m3u8"}},
      {"xyz", "b", {"bak1_xyz_b.m3u8", "xyz_a.m3u8"}},  // the backup comes first here
  };
  ASSERT_EQ(out.sessionMap.size(), std::size(want));
  for (const auto& w : want) {
    auto it = out.sessionMap.find(w.sid);
    ASSERT_NE(it, out.sessionMap.end()) << w.sid;
    EXPECT_EQ(it->second->sid, w.sid);
    EXPECT_EQ(it->second->cname, w.cname) << w.sid;
    EXPECT_EQ(Names(*it->second), w.playlists) << w.sid;
  }
  EXPECT_EQ(out.sessionMap.at("s")->m3u8List[0]->tsList.size(), 1u);
  EXPECT_EQ(out.sessionMap.at("1234")->m3u8List[0]->tsList.size(), 1u);  // read with the reader

  EXPECT_EQ(testing::LogMessages(log_), (std::vector<std::string>{
                                "invalid m3u8 file name : .m3u8",
                                "invalid m3u8 file name : 1234.m3u8",
                                "error: invalid m3u8, missing #EXTM3U in line 1",
                                "5678_c1.m3u8 not read: line 1, \"not a playlist\": not #EXTM3U",
                                "error: failed open file: a_b.m3u8 (not a regular file)",
                                // Control characters: refused, and shown escaped.
                                "invalid m3u8 file name : \"c\\td_x.m3u8\"",
                                "invalid m3u8 file name : \"new\\nline_x.m3u8\"",
                            }));
}

TEST_F(ScanTest, OnlySegmentsOrOnlyPlaylists) {
  testing::WriteFile(dir_ / "a_20210304120000123.ts", "");
  auto segments = Scan();
  ASSERT_TRUE(segments.ok());
  EXPECT_TRUE(segments.value().sessionMap.empty());
  EXPECT_EQ(segments.value().tsSet.size(), 1u);

  testing::TempDir other;
  cfg_.InputPath = other.path() + "/";
  testing::WriteFile(other / "a_b.m3u8", kPlaylist);
  auto playlists = Scan();
  ASSERT_TRUE(playlists.ok());
  EXPECT_TRUE(playlists.value().tsSet.empty());
  EXPECT_EQ(playlists.value().sessionMap.size(), 1u);
}

TEST_F(ScanTest, ListingFailure) {
  cfg_.InputPath = dir_.path() + "/missing/";
  auto r = Scan();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "open " + dir_.path() + "/missing/: no such file or directory");
  EXPECT_EQ(log_, "");
}

}  // namespace
}  // namespace recmux
