/*
 * Expands format strings with tagged arguments and escapes text for quoting. FormatArgs walks the
 * format once and takes the next argument for each verb, while %% takes none. Quote decodes its
 * input one UTF-8 sequence at a time, so that it can tell printable characters from those it has
 * to escape. Both build a new string and leave their input untouched.
 */
#include "base/format.h"

#include <cmath>
#include <cstdio>

#include "base/float_text.h"
#include "base/printable.h"

namespace recmux {

namespace {

// Writes exactly `digits` digits, highest first, padding with zeros: 0xa0 with 4 digits gives
// "00a0".
void AppendHex(std::string& out, uint32_t v, int digits) {
  static const char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xf];
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is not valid UTF-8.
size_t DecodeRune(std::string_view s, size_t i, uint32_t* rune) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t len;
  uint32_t r;
  if (b0 < 0x80) {
    *rune = b0;
    return 1;
  } else if (b0 >= 0xc2 && b0 <= 0xdf) {
    // Lead bytes 0xc0 and 0xc1 could only start overlong forms, so leaving them out here spares
    // two-byte sequences the later overlong check.
    len = 2, r = b0 & 0x1f;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    len = 3, r = b0 & 0x0f;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    len = 4, r = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; this also keeps the loop below inside
  // `s`.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xc0) != 0x80) return 0;
    // Each continuation byte adds six bits: c3 a9 starts with r = 3 and gives 3 * 64 + 0x29 =
    // 0xe9.
    r = (r << 6) | (b & 0x3f);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid.
  if ((len == 3 && r < 0x800) || (len == 4 && (r < 0x10000 || r > 0x10ffff)) ||
      (r >= 0xd800 && r <= 0xdfff))
    return 0;
  *rune = r;
  return len;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    uint32_t r = 0;
    size_t len = DecodeRune(s, i, &r);
    if (len == 0) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(s[i]), 2);
      // Skips just the bad byte, so a valid character right after it is still decoded.
      ++i;
      continue;
    }
    switch (r) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (IsPrintable(r)) {
          out.append(s.substr(i, len));
        } else if (r < 0x20 || r == 0x7f) {
          out += "\\x";
          AppendHex(out, r, 2);
        } else if (r < 0x10000) {
          out += "\\u";
          AppendHex(out, r, 4);
        } else {
          out += "\\U";
          AppendHex(out, r, 8);
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    out += items[i];
  }
  out += ']';
  return out;
}

std::string FixedSix(double v) {
  // Settled here because FixedDecimals would spell these values "nan", "inf" and "-inf".
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  return FixedDecimals(v, 6);
}

std::string FormatArgs(std::string_view fmt, const std::vector<FmtArg>& args) {
  std::string out;
  out.reserve(fmt.size() + 32);
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    // A lone % at the very end has no verb and is copied as it is.
    if (c != '%' || i + 1 == fmt.size()) {
      out += c;
      continue;
    }
    char verb = fmt[++i];
    if (verb == '+' && i + 1 < fmt.size()) verb = fmt[++i];  // %+v prints as %v here
    if (verb == '%') {
      out += '%';
      continue;
    }
    // A verb without an argument stays visible in the text: "%d" gives "%!d(MISSING)". Surplus
    // arguments are ignored.
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    const FmtArg& a = args[next++];
    // The argument's kind picks the conversion; the verb matters only for q on a text and f on a
    // float, so %d with a text prints the text.
    switch (a.kind) {
      case FmtArg::Kind::Text:
        out += verb == 'q' ? Quote(a.text) : std::string(a.text);
        break;
      case FmtArg::Kind::List:
        out += JoinList(*a.list);
        break;
      case FmtArg::Kind::Int:
        out += std::to_string(a.i);
        break;
      case FmtArg::Kind::Uint:
        out += std::to_string(a.u);
        break;
      case FmtArg::Kind::Float:
        if (verb == 'f') {
          out += FixedSix(a.f);
        } else {
          char buf[64];
          int n = std::snprintf(buf, sizeof buf, "%g", a.f);
          out.append(buf, n > 0 ? static_cast<size_t>(n) : 0);
        }
        break;
    }
  }
  return out;
}

}  // namespace recmux
