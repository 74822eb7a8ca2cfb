#include "base/trim.h"

#include <gtest/gtest.h>

#include <string>

namespace recmux {
namespace {

TEST(TrimTest, WhiteSpaceSet) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {" \t\n\v\f\rx \t\n\v\f\r", "x"},                // every ASCII white space
      {"\xc2\x85x\xc2\xa0", "x"},                       // U+0085 and U+00A0
      {"\xe1\x9a\x80x\xe3\x80\x80", "x"},               // U+1680 and U+3000
      {"\xe2\x80\x80\xe2\x80\x8ax", "x"},               // U+2000 and U+200A, the range ends
      {"x\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf", "x"},   // U+2028, U+2029, U+202F
      {"\xe2\x81\x9fx", "x"},                           // U+205F
      {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},               // U+200B zero-width space is kept
      {"\xef\xbb\xbfx", "\xef\xbb\xbfx"},               // a byte-order mark is kept
      {"\xc2\xa1x\xc2", "\xc2\xa1x\xc2"},               // near misses and a cut-off sequence
      {"a b", "a b"},                                   // inner blanks stay
      {" \xc2\xa0 ", ""},                               // white space only
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Trim(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace recmux
