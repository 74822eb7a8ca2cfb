#include "base/value_reader.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "base/trim.h"

namespace recmux {

namespace {

constexpr const char* kEndOfInput = "unexpected end of input";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The run of decimal digits at the front of `s`.
std::string_view DigitRun(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && IsDigit(s[n])) ++n;
  return s.substr(0, n);
}

// The value of a run of digits, or false when it exceeds `max`.
bool DigitValue(std::string_view digits, uint64_t max, uint64_t* out) {
  uint64_t v = 0;
  for (char c : digits) {
    auto d = static_cast<uint64_t>(c - '0');
    if (v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = v;
  return true;
}

std::string OutOfRange(std::string_view token) {
  return "value out of range: " + std::string(token);
}

// The longest run at the front of `s` that fits the shape of a decimal floating-point
// number: [sign] digits [. digits] [e|E [sign] digits], each digit run possibly empty.
std::string_view FloatRun(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    while (i < s.size() && IsDigit(s[i])) ++i;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    digits();
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    digits();
  }
  return s.substr(0, i);
}

// Whether a run from FloatRun forms a number: a digit in the mantissa, and a digit in
// the exponent when there is one.
bool ValidFloatRun(std::string_view run) {
  size_t i = 0;
  if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
  bool mantissaDigit = false;
  for (; i < run.size() && run[i] != 'e' && run[i] != 'E'; ++i) mantissaDigit |= IsDigit(run[i]);
  if (!mantissaDigit) return false;
  if (i == run.size()) return true;
  return i + 1 < run.size() && IsDigit(run.back());
}

// For a valid run, whether its magnitude is at least 0.1, i.e. whether a range failure
// of the conversion is an overflow rather than an underflow.
bool MagnitudeAtLeastTenth(std::string_view run) {
  size_t i = (run[0] == '+' || run[0] == '-') ? 1 : 0;
  int64_t intDigits = 0;    // significant digits before the point
  int64_t zerosAfter = 0;   // zeros right after the point, when there are no intDigits
  bool seenNonZero = false;
  bool afterPoint = false;
  for (; i < run.size() && run[i] != 'e' && run[i] != 'E'; ++i) {
    char c = run[i];
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    if (c != '0') seenNonZero = true;
    if (!afterPoint) {
      if (seenNonZero) ++intDigits;
    } else if (!seenNonZero) {
      ++zerosAfter;
    }
  }
  if (!seenNonZero) return false;
  int64_t exp = 0;
  if (i < run.size()) {
    ++i;
    bool neg = false;
    if (run[i] == '+' || run[i] == '-') neg = run[i++] == '-';
    for (; i < run.size(); ++i) {
      if (exp < 1'000'000'000) exp = exp * 10 + (run[i] - '0');  // saturates; far past any range
    }
    if (neg) exp = -exp;
  }
  // The number is 0.d... times 10 to this power.
  int64_t power = (intDigits > 0 ? intDigits : -zerosAfter) + exp;
  return power > 0;
}

// A decimal integer with an optional sign at the front of `s` (nothing passed over before
// it) in the range of the signed type I. The magnitude is gathered unsigned, against the
// limit of its sign; the value is then formed in modular arithmetic, which is exact.
template <class I>
Result<I> ReadSigned(std::string_view s) {
  if (s.empty()) return Result<I>::Fail(kEndOfInput);
  const bool neg = s[0] == '-';
  std::string_view rest = (s[0] == '+' || s[0] == '-') ? s.substr(1) : s;
  std::string_view digits = DigitRun(rest);
  if (digits.empty()) return Result<I>::Fail("expected integer");
  std::string_view token = s.substr(0, s.size() - rest.size() + digits.size());
  const auto max = static_cast<uint64_t>(std::numeric_limits<I>::max());
  uint64_t v = 0;
  if (!DigitValue(digits, neg ? max + 1 : max, &v)) return Result<I>::Fail(OutOfRange(token));
  return static_cast<I>(static_cast<int64_t>(neg ? 0 - v : v));
}

template <class F>
Result<F> ReadFloat(std::string_view s) {
  s = TrimLeft(s);
  if (s.empty()) return Result<F>::Fail(kEndOfInput);
  std::string_view run = FloatRun(s);
  if (run.empty()) return Result<F>::Fail("expected number");
  if (!ValidFloatRun(run)) return Result<F>::Fail("malformed number \"" + std::string(run) + "\"");
  // from_chars takes no "+" sign; it rounds the decimal text straight to F.
  std::string_view digits = run[0] == '+' ? run.substr(1) : run;
  F value{};
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                   std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (MagnitudeAtLeastTenth(run)) return Result<F>::Fail(OutOfRange(run));
    return F(run[0] == '-' ? -0.0f : 0.0f);
  }
  if (ec != std::errc() || ptr != digits.data() + digits.size()) {
    return Result<F>::Fail("malformed number \"" + std::string(run) + "\"");
  }
  return value;
}

}  // namespace

Result<int8_t> ReadInt8(std::string_view s) { return ReadSigned<int8_t>(TrimLeft(s)); }

Result<int64_t> ReadSignedInt64(std::string_view s) { return ReadSigned<int64_t>(s); }

Result<uint64_t> ReadUint64(std::string_view s) {
  s = TrimLeft(s);
  if (s.empty()) return Result<uint64_t>::Fail(kEndOfInput);
  std::string_view digits = DigitRun(s);
  if (digits.empty()) return Result<uint64_t>::Fail("expected integer");
  uint64_t v = 0;
  if (!DigitValue(digits, std::numeric_limits<uint64_t>::max(), &v)) {
    return Result<uint64_t>::Fail(OutOfRange(digits));
  }
  return v;
}

Result<std::string> ReadWord(std::string_view s) {
  s = TrimLeft(s);
  if (s.empty()) return Result<std::string>::Fail(kEndOfInput);
  size_t n = 0;
  while (n < s.size() && LeadingSpaceLen(s.substr(n)) == 0) ++n;
  return std::string(s.substr(0, n));
}

Result<float> ReadFloat32(std::string_view s) { return ReadFloat<float>(s); }

Result<double> ReadFloat64(std::string_view s) { return ReadFloat<double>(s); }

}  // namespace recmux
