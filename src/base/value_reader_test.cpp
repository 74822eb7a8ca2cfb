#include "base/value_reader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

namespace recmux {
namespace {

// A reader's outcome as text: the value, or "error: MESSAGE". Floating-point values are
// written in the shortest form that reads back as the same value (to_chars), so equal
// texts mean equal values, the sign of a zero included.
template <class T>
std::string Outcome(const Result<T>& r) {
  if (!r.ok()) return "error: " + r.error();
  if constexpr (std::is_same_v<T, std::string>) {
    return r.value();
  } else if constexpr (std::is_floating_point_v<T>) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, r.value());
    return std::string(buf, res.ptr);
  } else {
    return std::to_string(+r.value());  // int8_t as a number, not a character
  }
}

struct Reader {
  const char* name;
  std::string (*read)(std::string_view);
};

template <auto F>
std::string Read(std::string_view s) {
  return Outcome(F(s));
}

const Reader kInt8{"ReadInt8", Read<ReadInt8>};
const Reader kInt64{"ReadSignedInt64", Read<ReadSignedInt64>};
const Reader kUint64{"ReadUint64", Read<ReadUint64>};
const Reader kWord{"ReadWord", Read<ReadWord>};
const Reader kFloat64{"ReadFloat64", Read<ReadFloat64>};
const Reader kFloat32{"ReadFloat32", Read<ReadFloat32>};

TEST(ValueReaderTest, Readers) {
  struct Case {
    Reader reader;
    const char* in;
    std::string want;
  } cases[] = {
      // ReadInt8: the header's version.
      {kInt8, "3", "3"},
      {kInt8, "  3abc", "3"},       // blanks skipped, the rest ignored
      {kInt8, "+127", "127"},       // upper end, with a plus sign
      {kInt8, "-128", "-128"},      // lower end
      {kInt8, "007", "7"},          // leading zeros
      {kInt8, "128", "error: value out of range: 128"},
      {kInt8, "-129", "error: value out of range: -129"},
      {kInt8, "200", "error: value out of range: 200"},
      {kInt8, "99999999999999999999999", "error: value out of range: 99999999999999999999999"},
      {kInt8, "", "error: unexpected end of input"},
      {kInt8, " \xc2\xa0", "error: unexpected end of input"},  // only white space
      {kInt8, "-", "error: expected integer"},                 // a lone sign
      {kInt8, "x1", "error: expected integer"},

      // ReadSignedInt64: the backup number, after the caller's white space.
      {kInt64, "2x", "2"},
      {kInt64, "007", "7"},
      {kInt64, "+1", "1"},
      {kInt64, "-1", "-1"},
      {kInt64, "9223372036854775807", "9223372036854775807"},
      {kInt64, "-9223372036854775808", "-9223372036854775808"},
      {kInt64, "9223372036854775808", "error: value out of range: 9223372036854775808"},
      {kInt64, "-9223372036854775809", "error: value out of range: -9223372036854775809"},
      {kInt64, " 1", "error: expected integer"},  // nothing is passed over
      {kInt64, "- 0", "error: expected integer"},
      {kInt64, "+", "error: expected integer"},
      {kInt64, "", "error: unexpected end of input"},

      // ReadUint64: the media sequence.
      {kUint64, "18446744073709551615", "18446744073709551615"},  // the largest value
      {kUint64, " 42,x", "42"},
      {kUint64, "18446744073709551616", "error: value out of range: 18446744073709551616"},
      {kUint64, "-1", "error: expected integer"},  // no sign allowed
      {kUint64, "+1", "error: expected integer"},
      {kUint64, "", "error: unexpected end of input"},

      // ReadWord: the allow-cache value.
      {kWord, " YES  no", "YES"},
      {kWord, "a\xe3\x80\x80" "b", "a"},                 // ends at U+3000
      {kWord, "\xef\xbb\xbfx", "\xef\xbb\xbfx"},         // a byte-order mark is no blank
      {kWord, "   ", "error: unexpected end of input"},

      // ReadFloat64: a segment's duration.
      {kFloat64, "10.000,title", "10"},  // the rest after the number ignored
      {kFloat64, "10", "10"},
      {kFloat64, "10.5", "10.5"},
      {kFloat64, ".5", "0.5"},
      {kFloat64, "5.", "5"},
      {kFloat64, "1e3", "1000"},
      {kFloat64, "+2.5E-1x", "0.25"},  // signs in mantissa and exponent
      {kFloat64, "-0.5", "-0.5"},
      {kFloat64, "5.e1", "50"},
      {kFloat64, "1.2.3", "1.2"},      // a second point ends the number
      {kFloat64, "1e-400", "0"},       // below the smallest value: rounds to zero
      {kFloat64, "-1e-400", "-0"},
      {kFloat64, ".", "error: malformed number \".\""},
      {kFloat64, "+", "error: malformed number \"+\""},
      {kFloat64, "1e", "error: malformed number \"1e\""},
      {kFloat64, "1e+,", "error: malformed number \"1e+\""},
      {kFloat64, "e5", "error: malformed number \"e5\""},  // an exponent without a mantissa
      {kFloat64, "1e400", "error: value out of range: 1e400"},
      {kFloat64, "-1e400", "error: value out of range: -1e400"},
      {kFloat64, "inf", "error: expected number"},  // only plain decimal notation
      {kFloat64, ",", "error: expected number"},
      {kFloat64, "", "error: unexpected end of input"},

      // ReadFloat32: the target duration.
      {kFloat32, "6.000", "6"},
      {kFloat32, "3.4028235e38", "3.4028235e+38"},       // the largest float
      {kFloat32, "1e39", "error: value out of range: 1e39"},  // fits a double, not a float
      {kFloat32, "1e-50", "0"},                           // underflows to zero
      {kFloat32, "100000e-55", "0"},                      // tiny though its mantissa is large
      {kFloat32, "0.001e42", "error: value out of range: 0.001e42"},  // huge, small mantissa
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.reader.read(c.in), c.want) << c.reader.name << "(\"" << c.in << "\")";
}

TEST(ValueReaderTest, Float32RoundsOnce) {
  // Just above the midpoint between 1 and the next float: correct rounding goes up, while
  // rounding to double first lands exactly on the midpoint and then ties down to 1.
  const char* text = "1.0000000596046447753906250001";
  ASSERT_EQ(static_cast<float>(std::strtod(text, nullptr)), 1.0f);  // the double path
  EXPECT_EQ(ReadFloat32(text).value(), std::nextafter(1.0f, 2.0f));
}

}  // namespace
}  // namespace recmux
