// Fuzzes the option parser, the integer value reader and Quote.
// The input is split at NUL bytes into arguments; the six options of the program are
// registered into a local Config and Parse runs over the arguments. Each argument is also
// read as an integer and quoted, and the results are checked against properties that hold
// for every input.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/format.h"
#include "base/int_value.h"
#include "base/options.h"
#include "main/flags.h"
#include "session/records.h"
#include "property.h"

namespace {

using recmux::Config;
using recmux::FlagSet;
using recmux::ParseOutcome;
using recmux::Result;

ParseOutcome ParseInto(Config& cfg, const std::vector<std::string_view>& args) {
  FlagSet set;
  recmux::RegisterFlags(set, cfg);
  return recmux::Parse(set, args);
}

bool IsDigits(std::string_view s, bool hex) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool dec = c >= '0' && c <= '9';
    const bool hx = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!dec && !(hex && hx)) return false;
  }
  return true;
}

// Compares ReadInt64 with std::from_chars where the input is a plain decimal number
// (optional sign, digits, no leading zero) or a 0x hexadecimal one without separators.
void CheckAgainstFromChars(std::string_view s, const Result<int64_t>& got) {
  std::string_view mag = s;
  bool negative = false;
  if (!mag.empty() && (mag[0] == '+' || mag[0] == '-')) {
    negative = mag[0] == '-';
    mag.remove_prefix(1);
  }
  int base = 10;
  if (mag.size() > 2 && mag[0] == '0' && (mag[1] == 'x' || mag[1] == 'X')) {
    base = 16;
    mag.remove_prefix(2);
  } else if (mag.size() > 1 && mag[0] == '0') {
    return;  // octal: no oracle
  }
  if (!IsDigits(mag, base == 16)) return;
  // from_chars reads the magnitude as unsigned; the sign is applied by hand.
  uint64_t u = 0;
  const auto r = std::from_chars(mag.data(), mag.data() + mag.size(), u, base);
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  const bool fits = r.ec == std::errc() && (negative ? u <= kLimit : u < kLimit);
  if (!fits) {
    EXPECT(!got.ok() && got.error() == recmux::kRangeError, s);
    return;
  }
  EXPECT(got.ok(), s);
  const uint64_t want = negative ? uint64_t{0} - u : u;
  EXPECT(static_cast<uint64_t>(got.value()) == want, s);
}

void CheckReadInt64(std::string_view s) {
  const Result<int64_t> got = recmux::ReadInt64(s);
  if (!got.ok()) {
    EXPECT(got.error() == recmux::kParseError || got.error() == recmux::kRangeError, s);
  } else {
    // The sign of the text decides the sign of the value.
    if (s[0] == '-') EXPECT(got.value() <= 0, s);
    else EXPECT(got.value() >= 0, s);
    // Separators do not change the value.
    std::string bare;
    for (char c : s)
      if (c != '_') bare += c;
    const Result<int64_t> again = recmux::ReadInt64(bare);
    EXPECT(again.ok() && again.value() == got.value(), s);
  }
  CheckAgainstFromChars(s, got);
}

unsigned HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 16;
}

void AppendUtf8(std::string& out, uint32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xc0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3f));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xe0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (r & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (r & 0x3f));
  }
}

// Undoes Quote: strips the quotes and decodes the escapes. Fails on a malformed text.
bool Unquote(std::string_view q, std::string* out) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return false;
  q = q.substr(1, q.size() - 2);
  for (size_t i = 0; i < q.size(); ++i) {
    const char c = q[i];
    if (c == '"') return false;  // an unescaped quote inside
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i == q.size()) return false;
    size_t digits = 0;
    switch (q[i]) {
      case '"': *out += '"'; continue;
      case '\\': *out += '\\'; continue;
      case 'a': *out += '\a'; continue;
      case 'b': *out += '\b'; continue;
      case 'f': *out += '\f'; continue;
      case 'n': *out += '\n'; continue;
      case 'r': *out += '\r'; continue;
      case 't': *out += '\t'; continue;
      case 'v': *out += '\v'; continue;
      case 'x': digits = 2; break;
      case 'u': digits = 4; break;
      case 'U': digits = 8; break;
      default: return false;
    }
    if (q.size() - i - 1 < digits) return false;
    uint32_t v = 0;
    for (size_t k = 1; k <= digits; ++k) {
      const unsigned h = HexValue(q[i + k]);
      if (h > 15) return false;
      v = v << 4 | h;
    }
    if (digits == 2) *out += static_cast<char>(v);  // \x is one raw byte
    else AppendUtf8(*out, v);
    i += digits;
  }
  return true;
}

void CheckQuote(std::string_view s) {
  const std::string q = recmux::Quote(s);
  EXPECT(q.size() >= 2 && q.front() == '"' && q.back() == '"', s);
  // No raw control character survives quoting.
  for (unsigned char c : q) EXPECT(c >= 0x20 && c != 0x7f, s);
  std::string back;
  EXPECT(Unquote(q, &back), s);
  EXPECT(back == s, s);
}

void CheckParse(const std::vector<std::string_view>& args) {
  Config cfg;
  const ParseOutcome out = ParseInto(cfg, args);
  if (out.kind == ParseOutcome::Kind::Error) {
    static constexpr std::string_view kStarts[] = {
        "bad flag syntax: ", "flag provided but not defined: -", "invalid boolean value ",
        "flag needs an argument: -", "invalid value "};
    bool known = false;
    for (auto k : kStarts) known = known || out.message.starts_with(k);
    EXPECT(known, out.message);
  } else {
    EXPECT(out.message.empty(), out.message);
  }
  // The concat strategy only ever holds a value that a concatStrategy argument spelled.
  if (cfg.ConcatStrategy != 0) {
    bool named = false;
    for (auto a : args) named = named || a.find("concatStrategy") != std::string_view::npos;
    EXPECT(named, out.message);
  }
}

// Properties tied to one argument `s` used as an option value.
void CheckValueRoundTrips(std::string_view s) {
  // A text option takes the next argument as it is, whatever it looks like.
  {
    Config cfg;
    const std::vector<std::string_view> args = {"-inputPath", s};
    const ParseOutcome out = ParseInto(cfg, args);
    EXPECT(out.kind == ParseOutcome::Kind::Ok && cfg.InputPath == s, s);
  }
  // ... and everything after the first "=" following the name.
  {
    Config cfg;
    const std::string arg = "--outputPath=" + std::string(s);
    const std::vector<std::string_view> args = {arg};
    const ParseOutcome out = ParseInto(cfg, args);
    EXPECT(out.kind == ParseOutcome::Kind::Ok && cfg.OutputPath == s, s);
  }
  // An integer option accepts exactly what ReadInt64 reads, with the same value.
  {
    Config cfg;
    const std::string arg = "-concatStrategy=" + std::string(s);
    const std::vector<std::string_view> args = {arg};
    const ParseOutcome out = ParseInto(cfg, args);
    const Result<int64_t> n = recmux::ReadInt64(s);
    EXPECT((out.kind == ParseOutcome::Kind::Ok) == n.ok(), s);
    if (n.ok()) EXPECT(cfg.ConcatStrategy == n.value(), s);
    else EXPECT(out.message.find(n.error()) != std::string::npos, out.message);
  }
}

// A decimal number printed and parsed back through the option comes out the same.
void CheckDecimalRoundTrip(const uint8_t* data, size_t size) {
  uint64_t bits = 0;
  for (size_t i = 0; i < size && i < 8; ++i) bits = bits << 8 | data[i];
  const auto n = static_cast<int64_t>(bits);
  Config cfg;
  const std::string arg = "-concatStrategy=" + std::to_string(n);
  const std::vector<std::string_view> args = {arg};
  const ParseOutcome out = ParseInto(cfg, args);
  EXPECT(out.kind == ParseOutcome::Kind::Ok && cfg.ConcatStrategy == n, arg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  for (size_t start = 0;;) {
    const size_t nul = input.find('\0', start);
    args.push_back(input.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }

  CheckParse(args);
  for (auto a : args) {
    CheckReadInt64(a);
    CheckQuote(a);
  }
  CheckValueRoundTrips(args.front());
  CheckDecimalRoundTrip(data, size);
  // The input as a format text: any verbs, too few arguments, stray percent signs.
  const std::vector<std::string> list(args.begin(), args.end());
  (void)recmux::Format(args.front(), "text", int64_t{-7}, uint64_t{7}, 2.5, list);
  return 0;
}
