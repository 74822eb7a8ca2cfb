#pragma once
// Reading one value from the front of a text, in the manner of a scanf verb: white space
// is passed over, the value is read, and whatever follows it is ignored.
//
// Error messages say what went wrong ("unexpected end of input", "expected integer",
// "malformed number \"1e\"", "value out of range: 200") and nothing about where the text
// came from.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace recmux {

// A decimal integer with an optional "+" or "-" sign, in -128..127.
Result<int8_t> ReadInt8(std::string_view s);

// A decimal integer with an optional "+" or "-" sign at the very front of `s`, in the
// signed 64-bit range. Unlike the others it passes over nothing before the value: the
// caller decides what white space is (the backup number of a playlist name).
Result<int64_t> ReadSignedInt64(std::string_view s);

// A decimal integer without a sign, in 0..18446744073709551615.
Result<uint64_t> ReadUint64(std::string_view s);

// One word: the characters up to the next white space or the end of `s`; never empty.
Result<std::string> ReadWord(std::string_view s);

// A decimal floating-point number (sign, digits with at most one point, exponent), rounded
// once to the nearest 32-bit float. Too large in magnitude fails; too small rounds to zero.
Result<float> ReadFloat32(std::string_view s);

// The same as ReadFloat32 for a 64-bit float.
Result<double> ReadFloat64(std::string_view s);

}  // namespace recmux
