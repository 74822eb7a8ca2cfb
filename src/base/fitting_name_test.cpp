#include "base/fitting_name.h"

#include <gtest/gtest.h>

#include "support/testutil.h"

namespace recmux {
namespace {

TEST(FittingNameTest, ShortensOnlyWhatDoesNotFit) {
  const std::string long255(251, 'a');
  struct Case {
    const char* what;
    std::string name;
    size_t limit;
    std::string start, end;  // of the name made; both the whole name when it fits
  } cases[] = {
      {"fits", "temp_" + std::string(250, 'a'), 255, "temp_" + std::string(250, 'a'), ""},
      {"one byte too long", "temp_" + long255 + ".ts", 255, "temp_" + std::string(230, 'a') + "~", ".ts"},
      {"a list name", "tmp_" + long255 + ".txt", 255, "tmp_" + std::string(230, 'a') + "~", ".txt"},
      {"no extension", std::string(300, 'b'), 255, std::string(238, 'b') + "~", ""},
      {"a long extension is no extension", "a." + std::string(300, 'b'), 40, "a." + std::string(21, 'b') + "~", ""},
      // 3-byte characters: the cut falls before a whole one.
      {"UTF-8", "cut_x" + [] { std::string s; for (int i = 0; i < 90; ++i) s += "\u30ab"; return s; }() + ".ts",
       255, "cut_x" + [] { std::string s; for (int i = 0; i < 76; ++i) s += "\u30ab"; return s; }() + "~", ".ts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string got = FittingName(c.name, c.limit);
    EXPECT_LE(got.size(), c.limit);
    EXPECT_TRUE(got.starts_with(c.start)) << got;
    EXPECT_TRUE(got.ends_with(c.end)) << got;
    if (c.name.size() <= c.limit) {
      EXPECT_EQ(got, c.name);
    } else {
      EXPECT_EQ(got.size(), c.start.size() + 16 + c.end.size()) << got;
    }
  }
  // Names alike but for their ends stay apart, and the same name gives the same each time.
  const std::string a = "temp_" + std::string(300, 'x') + "1.ts", b = "temp_" + std::string(300, 'x') + "2.ts";
  EXPECT_NE(FittingName(a, 255), FittingName(b, 255));
  EXPECT_EQ(FittingName(a, 255), FittingName(a, 255));
}

TEST(FittingNameTest, NameLimitOfTheFileSystem) {
  testing::TempDir dir;
  EXPECT_EQ(NameLimit(dir.path() + "/"), 255u);     // ext4, tmpfs
  EXPECT_EQ(NameLimit(dir.path() + "/missing/"), 255u);  // says nothing
}

}  // namespace
}  // namespace recmux
