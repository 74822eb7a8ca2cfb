#include "base/float_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace recmux {
namespace {

TEST(FloatTextTest, ShortestFixed32) {
  struct Case {
    double in;
    std::string want;
  } cases[] = {
      {4.004, "4.004"},                 // 2.0 + 2.004 of two lost segments
      {6, "6"},                         // no point for a whole number
      {0.1 + 0.2, "0.3"},               // the 64-bit noise is gone at 32 bits
      {2.0000001, "2"},                 // rounds to the float 2
      {-2.5, "-2.5"},
      {1e-45, "0.000000000000000000000000000000000000000000001"},  // smallest float
      {16777217, "16777216"},           // past 2^24 floats are even
      {std::nan(""), "NaN"},
      {1e300, "+Inf"},                  // past the float range
      {-1e39, "-Inf"},
      {static_cast<double>(FLT_MAX) * (1 + 1e-9), "340282346638528859811704183484516925440"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortestFixed32(c.in), c.want) << c.in;
}

TEST(FloatTextTest, TwoDecimals) {
  struct Case {
    double in;
    std::string want;
  } cases[] = {
      {1.7f, "1.70"},      // a 32-bit gap widened: 1.7000000476837158
      {4.004, "4.00"},
      {0.125, "0.12"},     // exactly halfway: ties to even
      {0.375, "0.38"},
      {2.675, "2.67"},     // the double just below 2.675
      {1e-7, "0.00"},
      {-0.001, "-0.00"},
      {1e20, "100000000000000000000.00"},
      {std::nan(""), "nan"},  // as in the filler name tmp_S1_nan.ts
  };
  for (const auto& c : cases) EXPECT_EQ(TwoDecimals(c.in), c.want) << c.in;
}

TEST(FloatTextTest, ReadsBackAsTheSameFloat) {
  // Every text reads back as the float it came from, and one digit less would not.
  for (double v : {4.004, 0.1, 1.0 / 3, 123.456, 7.004, 1e-7, 98765.4321}) {
    std::string s = ShortestFixed32(v);
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), static_cast<float>(v)) << s;
    size_t point = s.find('.');
    if (point != std::string::npos && s.size() - point > 2) {
      std::string shorter = s.substr(0, s.size() - 1);
      EXPECT_NE(std::strtof(shorter.c_str(), nullptr), static_cast<float>(v)) << shorter;
    }
  }
}

}  // namespace
}  // namespace recmux
