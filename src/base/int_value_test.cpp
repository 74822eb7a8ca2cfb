#include "base/int_value.h"

#include <gtest/gtest.h>

namespace recmux {
namespace {

TEST(ReadInt64Test, Accepted) {
  struct Case {
    const char* in;
    int64_t want;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"0x1F", 31},    // hex, upper-case digits
      {"0X1f", 31},    // upper-case prefix
      {"0o17", 15},    // octal prefix
      {"0O17", 15},
      {"017", 15},     // bare leading 0 is octal
      {"01", 1},
      {"0b101", 5},    // binary
      {"-0B11", -3},
      {"1_000", 1000},  // separators in decimal
      {"0x_1F", 31},    // a separator right after the prefix
      {"0_7", 7},       // a separator after the octal leading 0
      {"-0b1_0", -2},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"0x7fffffffffffffff", INT64_MAX},
      {"-0x8000000000000000", INT64_MIN},
      {"-0", 0},
  };
  for (const auto& c : cases) {
    Result<int64_t> got = ReadInt64(c.in);
    ASSERT_TRUE(got.ok()) << c.in << ": " << got.error();
    EXPECT_EQ(got.value(), c.want) << c.in;
  }
}

TEST(ReadInt64Test, Rejected) {
  struct Case {
    const char* in;
    std::string_view want;
  } cases[] = {
      {"", kParseError},
      {"+", kParseError},
      {"-", kParseError},
      {"abc", kParseError},
      {"08", kParseError},    // 8 is no octal digit
      {"0x", kParseError},    // prefix without digits reads as octal "x"
      {"0xg", kParseError},
      {"0b2", kParseError},
      {"1.5", kParseError},
      {"1e3", kParseError},
      {" 1", kParseError},    // no blanks around the number
      {"1 ", kParseError},
      {"+-1", kParseError},   // one sign only
      {"_1", kParseError},    // separator without a digit before it
      {"1_", kParseError},    // ... or after it
      {"1__0", kParseError},
      {"0x1_", kParseError},
      {"0x_", kParseError},
      {"9223372036854775808", kRangeError},
      {"-9223372036854775809", kRangeError},
      {"18446744073709551616", kRangeError},     // past the unsigned range as well
      {"0x1_0000_0000_0000_0000", kRangeError},
      {"99999999999999999999x", kRangeError},    // overflow is found before the bad character
  };
  for (const auto& c : cases) {
    Result<int64_t> got = ReadInt64(c.in);
    ASSERT_FALSE(got.ok()) << c.in << " read as " << got.value();
    EXPECT_EQ(got.error(), c.want) << c.in;
  }
}

}  // namespace
}  // namespace recmux
