#include "base/value_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace recmux {
namespace {

TEST(ValueReaderTest, Int8) {
  struct Case {
    const char* in;
    int want;
    const char* err;  // nullptr when the reading succeeds
  } cases[] = {
      {"3", 3, nullptr},
      {"  3abc", 3, nullptr},      // blanks skipped, the rest ignored
      {"+127", 127, nullptr},      // upper end, with a plus sign
      {"-128", -128, nullptr},     // lower end
      {"007", 7, nullptr},         // leading zeros
      {"128", 0, "value out of range: 128"},
      {"-129", 0, "value out of range: -129"},
      {"200", 0, "value out of range: 200"},
      {"99999999999999999999999", 0, "value out of range: 99999999999999999999999"},
      {"", 0, "unexpected end of input"},
      {" \xc2\xa0", 0, "unexpected end of input"},  // only white space
      {"-", 0, "expected integer"},                 // a lone sign
      {"x1", 0, "expected integer"},
  };
  for (const auto& c : cases) {
    auto r = ReadInt8(c.in);
    if (c.err) {
      EXPECT_EQ(r.error(), c.err) << c.in;
    } else {
      ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
      EXPECT_EQ(r.value(), c.want) << c.in;
    }
  }
}

TEST(ValueReaderTest, SignedInt64) {
  struct Case {
    const char* in;
    int64_t want;
    const char* err;
  } cases[] = {
      {"2x", 2, nullptr},
      {"007", 7, nullptr},
      {"+1", 1, nullptr},
      {"-1", -1, nullptr},
      {"9223372036854775807", INT64_MAX, nullptr},
      {"-9223372036854775808", INT64_MIN, nullptr},
      {"9223372036854775808", 0, "value out of range: 9223372036854775808"},
      {"-9223372036854775809", 0, "value out of range: -9223372036854775809"},
      {" 1", 0, "expected integer"},  // nothing is passed over
      {"- 0", 0, "expected integer"},
      {"+", 0, "expected integer"},
      {"", 0, "unexpected end of input"},
  };
  for (const auto& c : cases) {
    auto r = ReadSignedInt64(c.in);
    if (c.err) {
      EXPECT_EQ(r.error(), c.err) << c.in;
    } else {
      ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
      EXPECT_EQ(r.value(), c.want) << c.in;
    }
  }
}

TEST(ValueReaderTest, Uint64) {
  struct Case {
    const char* in;
    uint64_t want;
    const char* err;
  } cases[] = {
      {"18446744073709551615", 18446744073709551615u, nullptr},  // the largest value
      {" 42,x", 42, nullptr},
      {"18446744073709551616", 0, "value out of range: 18446744073709551616"},
      {"-1", 0, "expected integer"},  // no sign allowed
      {"+1", 0, "expected integer"},
      {"", 0, "unexpected end of input"},
  };
  for (const auto& c : cases) {
    auto r = ReadUint64(c.in);
    if (c.err) {
      EXPECT_EQ(r.error(), c.err) << c.in;
    } else {
      ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
      EXPECT_EQ(r.value(), c.want) << c.in;
    }
  }
}

TEST(ValueReaderTest, Word) {
  EXPECT_EQ(ReadWord(" YES  no").value(), "YES");
  EXPECT_EQ(ReadWord("a\xe3\x80\x80" "b").value(), "a");  // ends at U+3000
  EXPECT_EQ(ReadWord("\xef\xbb\xbfx").value(), "\xef\xbb\xbfx");  // a byte-order mark is no blank
  EXPECT_EQ(ReadWord("   ").error(), "unexpected end of input");
}

TEST(ValueReaderTest, Float64) {
  struct Case {
    const char* in;
    double want;
    const char* err;
  } cases[] = {
      {"10.000,title", 10.0, nullptr},  // the rest after the number ignored
      {"10", 10, nullptr},
      {"10.5", 10.5, nullptr},
      {".5", 0.5, nullptr},
      {"5.", 5, nullptr},
      {"1e3", 1000, nullptr},
      {"+2.5E-1x", 0.25, nullptr},      // signs in mantissa and exponent
      {"-0.5", -0.5, nullptr},
      {"5.e1", 50, nullptr},
      {"1.2.3", 1.2, nullptr},          // a second point ends the number
      {"1e-400", 0, nullptr},           // below the smallest value: rounds to zero
      {".", 0, "malformed number \".\""},
      {"+", 0, "malformed number \"+\""},
      {"1e", 0, "malformed number \"1e\""},
      {"1e+,", 0, "malformed number \"1e+\""},
      {"e5", 0, "malformed number \"e5\""},  // an exponent without a mantissa
      {"1e400", 0, "value out of range: 1e400"},
      {"-1e400", 0, "value out of range: -1e400"},
      {"inf", 0, "expected number"},    // only plain decimal notation
      {",", 0, "expected number"},
      {"", 0, "unexpected end of input"},
  };
  for (const auto& c : cases) {
    auto r = ReadFloat64(c.in);
    if (c.err) {
      EXPECT_EQ(r.error(), c.err) << c.in;
    } else {
      ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
      EXPECT_EQ(r.value(), c.want) << c.in;
    }
  }
}

TEST(ValueReaderTest, Float32RoundsOnce) {
  // Just above the midpoint between 1 and the next float: correct rounding goes up, while
  // rounding to double first lands exactly on the midpoint and then ties down to 1.
  const char* text = "1.0000000596046447753906250001";
  ASSERT_EQ(static_cast<float>(std::strtod(text, nullptr)), 1.0f);  // the double path
  EXPECT_EQ(ReadFloat32(text).value(), std::nextafter(1.0f, 2.0f));

  struct Case {
    const char* in;
    float want;
    const char* err;
  } cases[] = {
      {"6.000", 6.0f, nullptr},
      {"3.4028235e38", 3.4028235e38f, nullptr},  // the largest float
      {"1e39", 0, "value out of range: 1e39"},   // fits a double, not a float
      {"1e-50", 0, nullptr},                     // underflows to zero
      {"100000e-55", 0, nullptr},                // tiny though its mantissa is large
      {"0.001e42", 0, "value out of range: 0.001e42"},  // huge though its mantissa is small
  };
  for (const auto& c : cases) {
    auto r = ReadFloat32(c.in);
    if (c.err) {
      EXPECT_EQ(r.error(), c.err) << c.in;
    } else {
      ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
      EXPECT_EQ(r.value(), c.want) << c.in;
    }
  }
}

}  // namespace
}  // namespace recmux
