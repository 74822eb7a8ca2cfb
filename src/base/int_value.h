#pragma once
// Reading a signed 64-bit integer option value.

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace recmux {

// The message of a value that is not a number.
inline constexpr std::string_view kParseError = "parse error";
// The message of a number beyond the signed 64-bit range.
inline constexpr std::string_view kRangeError = "value out of range";

// Reads `s` as a signed 64-bit integer: an optional + or -, then decimal digits, or a
// base prefix 0x/0X (16), 0o/0O or a bare leading 0 (8), 0b/0B (2) and its digits, with
// underscores allowed as digit separators. Fails with kParseError or kRangeError.
Result<int64_t> ReadInt64(std::string_view s);

}  // namespace recmux
