#include "base/int_value.h"

namespace recmux {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether every underscore in `s` (sign already removed) separates digits: each one has a
// digit or the base prefix right before it and a digit right after it. So "1_000",
// "0x_1F" and "0_7" pass; "_1", "1_", "1__0" and "0x1_" do not. Digit validity for the
// base is checked by the caller; here only the underscores' places are judged.
bool UnderscoresSeparateDigits(std::string_view s) {
  enum class Saw { Start, Digit, Underscore, Other };
  Saw saw = Saw::Start;
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    saw = Saw::Digit;  // the prefix counts as a digit before a separator
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = Lower(s[i]);
    if ((c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f')) {
      saw = Saw::Digit;
    } else if (c == '_') {
      if (saw != Saw::Digit) return false;
      saw = Saw::Underscore;
    } else {
      if (saw == Saw::Underscore) return false;
      saw = Saw::Other;
    }
  }
  return saw != Saw::Underscore;
}

// Reads the unsigned magnitude of `s` (no sign). Digits are read left to right; a
// character that is not a digit of the base is a parse error, and the first digit that
// takes the value past 2^64-1 is a range error, whatever follows it.
Result<uint64_t> ReadMagnitude(std::string_view s) {
  if (s.empty()) return Result<uint64_t>::Fail(std::string(kParseError));
  const std::string_view whole = s;
  unsigned base = 10;
  if (s[0] == '0') {
    if (s.size() >= 3 && Lower(s[1]) == 'b') {
      base = 2, s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
      base = 8, s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
      base = 16, s.remove_prefix(2);
    } else {
      base = 8, s.remove_prefix(1);  // a bare leading 0; "0" alone reads as zero
    }
  }
  constexpr uint64_t kMax = UINT64_MAX;
  const uint64_t cutoff = kMax / base + 1;  // the smallest n for which n*base overflows
  uint64_t n = 0;
  bool underscores = false;
  for (char ch : s) {
    const char c = Lower(ch);
    unsigned d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      d = static_cast<unsigned>(c - 'a') + 10;
    } else {
      return Result<uint64_t>::Fail(std::string(kParseError));
    }
    if (d >= base) return Result<uint64_t>::Fail(std::string(kParseError));
    if (n >= cutoff) return Result<uint64_t>::Fail(std::string(kRangeError));
    n *= base;
    const uint64_t next = n + d;
    if (next < n) return Result<uint64_t>::Fail(std::string(kRangeError));
    n = next;
  }
  if (underscores && !UnderscoresSeparateDigits(whole))
    return Result<uint64_t>::Fail(std::string(kParseError));
  return n;
}

}  // namespace

Result<int64_t> ReadInt64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  Result<uint64_t> mag = ReadMagnitude(s);
  if (!mag.ok() && mag.error() != kRangeError) return Result<int64_t>::Fail(mag.error());
  constexpr uint64_t kLimit = uint64_t{1} << 63;  // |INT64_MIN|
  if (!mag.ok() || (!negative && mag.value() >= kLimit) || (negative && mag.value() > kLimit))
    return Result<int64_t>::Fail(std::string(kRangeError));
  // Negation in unsigned arithmetic, so INT64_MIN needs no signed overflow.
  const uint64_t u = negative ? uint64_t{0} - mag.value() : mag.value();
  return static_cast<int64_t>(u);
}

}  // namespace recmux
