#include "base/view_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace recmux {
namespace {

TEST(ViewSetTest, Membership) {
  ViewSet set;
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.count("a.ts"), 0u);  // nothing in it yet

  EXPECT_TRUE(set.insert("a.ts"));
  EXPECT_TRUE(set.insert("b.ts"));
  EXPECT_FALSE(set.insert(std::string("a.ts")));  // equal text, other place: in already
  EXPECT_EQ(set.size(), 2u);

  struct Case {
    std::string text;
    size_t want;
  } cases[] = {
      {"a.ts", 1},
      {"b.ts", 1},
      {"A.ts", 0},    // case-sensitive
      {"a.ts ", 0},   // whole text only
      {"a.t", 0},
      {"sub/a.ts", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(set.count(c.text), c.want) << c.text;

  std::vector<std::string_view> items = set.Items();
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string_view>{"a.ts", "b.ts"}));
}

TEST(ViewSetTest, EmptyText) {
  ViewSet set = {"x"};
  EXPECT_EQ(set.count(""), 0u);
  EXPECT_TRUE(set.insert(""));
  EXPECT_EQ(set.count(std::string_view()), 1u);  // a view without data is the empty text too
  EXPECT_FALSE(set.insert(std::string_view()));
  EXPECT_EQ(set.size(), 2u);
}

// Growing from nothing (no reserve) and from a reserve that is too small keep every text;
// texts that share their hash's lower bits probe on past each other.
TEST(ViewSetTest, ManyTexts) {
  std::vector<std::string> texts;
  for (int i = 0; i < 100000; ++i) texts.push_back("seg_" + std::to_string(i) + ".ts");
  for (size_t reserved : {size_t{0}, size_t{1000}, texts.size()}) {
    ViewSet set;
    set.reserve(reserved);
    for (const std::string& t : texts) ASSERT_TRUE(set.insert(t));
    EXPECT_EQ(set.size(), texts.size());
    for (size_t i = 0; i < texts.size(); i += 7) EXPECT_EQ(set.count(texts[i]), 1u) << texts[i];
    EXPECT_EQ(set.count("seg_100000.ts"), 0u);
    EXPECT_EQ(set.count("seg_.ts"), 0u);
    EXPECT_EQ(set.Items().size(), texts.size());
  }
}

}  // namespace
}  // namespace recmux
