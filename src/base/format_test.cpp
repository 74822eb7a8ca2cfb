#include "base/format.h"

#include <gtest/gtest.h>

namespace recmux {
namespace {

TEST(FormatTest, Verbs) {
  std::vector<std::string> list = {"-y", "-i", "a b"};
  std::vector<std::string> none;
  struct Case {
    std::string got, want;
  } cases[] = {
      {Format("%s missing %d ts files", "p.m3u8", 3), "p.m3u8 missing 3 ts files"},
      {Format("ffmpeg %v \n", list), "ffmpeg [-y -i a b] \n"},  // list as [a b c]
      {Format("%s", none), "[]"},
      {Format("x :%+v", std::string("err")), "x :err"},
      {Format("%f", 4.004), "4.004000"},
      {Format("%f", 1.5f), "1.500000"},  // a 32-bit value widened
      {Format("%d%%", int64_t{-5}), "-5%"},
      {Format("%q", "abc"), "\"abc\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatTest, Quote) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"yes", "\"yes\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},        // quote and backslash escaped
      {"\n\t\r", "\"\\n\\t\\r\""},            // named escapes
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},  // controls as \x
      {"\xff", "\"\\xff\""},                  // a byte that is not UTF-8
      {"h\xc3\xa9", "\"h\xc3\xa9\""},         // printable UTF-8 kept
      {"\xef\xbb\xbf", "\"\\ufeff\""},        // byte-order mark escaped
      {"\xc2\xa0", "\"\\u00a0\""},            // no-break space escaped
      {"\xcd\xb8", "\"\\u0378\""},            // unassigned code point escaped
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},  // format character outside the BMP
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // a symbol outside the BMP kept
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace recmux
