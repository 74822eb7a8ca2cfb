/*
 * Finds white space at either end of UTF-8 text and cuts it off by narrowing the view, so the text
 * itself is neither copied nor changed. The length functions measure one space character per call,
 * and the trimming loops repeat them until they return 0.
 */
#include "base/trim.h"

namespace recmux {

bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

namespace {

// Whether the encoded character `c` (2 or 3 bytes of UTF-8) is one of the Unicode spaces.
bool IsUnicodeSpace(std::string_view c) {
  // Without the cast, a signed char would hold 0xC2 as -62 and match none of the constants below.
  auto b = [&](size_t i) { return static_cast<unsigned char>(c[i]); };
  if (c.size() == 2) return b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0);  // U+0085, U+00A0
  if (c.size() != 3) return false;
  if (b(0) == 0xE1) return b(1) == 0x9A && b(2) == 0x80;  // U+1680
  if (b(0) == 0xE3) return b(1) == 0x80 && b(2) == 0x80;  // U+3000
  if (b(0) != 0xE2) return false;
  if (b(1) == 0x80) {
    unsigned char t = b(2);
    return (t >= 0x80 && t <= 0x8A) ||  // U+2000..U+200A
           t == 0xA8 || t == 0xA9 ||    // U+2028, U+2029
           t == 0xAF;                   // U+202F
  }
  return b(1) == 0x81 && b(2) == 0x9F;  // U+205F
}

}  // namespace

size_t LeadingSpaceLen(std::string_view s) {
  if (s.empty()) return 0;
  auto c = static_cast<unsigned char>(s[0]);
  if (IsAsciiSpace(s[0])) return 1;
  if (c == 0xC2 && s.size() >= 2 && IsUnicodeSpace(s.substr(0, 2))) return 2;
  if (c >= 0xE1 && c <= 0xE3 && s.size() >= 3 && IsUnicodeSpace(s.substr(0, 3))) return 3;
  return 0;
}

size_t TrailingSpaceLen(std::string_view s) {
  if (s.empty()) return 0;
  if (IsAsciiSpace(s.back())) return 1;
  // The last byte alone cannot decide: 0xA0 ends U+00A0 (C2 A0) but also U+00E0 (C3 A0), a letter
  // that stays.
  if (s.size() >= 2 && IsUnicodeSpace(s.substr(s.size() - 2))) return 2;
  if (s.size() >= 3 && IsUnicodeSpace(s.substr(s.size() - 3))) return 3;
  return 0;
}

std::string_view TrimLeft(std::string_view s) {
  while (size_t n = LeadingSpaceLen(s)) s.remove_prefix(n);
  return s;
}

std::string_view Trim(std::string_view s) {
  // Text of nothing but white space is already empty after this, and the loop below then ends at
  // once.
  s = TrimLeft(s);
  while (size_t n = TrailingSpaceLen(s)) s.remove_suffix(n);
  return s;
}

}  // namespace recmux
