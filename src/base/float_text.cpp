#include "base/float_text.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace recmux {

namespace {

// `v` rounded to the nearest 32-bit float. Doubles past the float range are handled
// here, since converting them directly is undefined.
float ToFloat32(double v) {
  // Half a unit in the last place above FLT_MAX: from there on the value rounds to
  // infinity (ties go to the even neighbour, which is infinity).
  const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
  if (std::fabs(v) >= limit) return std::signbit(v) ? -INFINITY : INFINITY;
  if (std::fabs(v) > FLT_MAX) return std::signbit(v) ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(v);
}

}  // namespace

std::string ShortestFixed32(double v) {
  if (std::isnan(v)) return "NaN";
  float f = ToFloat32(v);
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
  // The widest float in fixed notation has 39 digits before the point, the smallest
  // 45 decimals after it.
  char buf[128];
  auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string FixedDecimals(double v, int decimals) {
  // glibc's printf rounds the exact binary value correctly; the largest doubles have 309
  // digits before the point.
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string TwoDecimals(double v) { return FixedDecimals(v, 2); }

}  // namespace recmux
