#pragma once
// White space as the playlist reader knows it, and trimming by it.

#include <cstddef>
#include <string_view>

namespace recmux {

// Whether `c` is white space of the C locale: space, \t \n \v \f \r.
bool IsAsciiSpace(char c);

// The byte length of the white-space character that `s` begins with, or 0 when it does
// not begin with one. White space: space, \t \n \v \f \r, and the UTF-8 encodings of
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
// A byte-order mark (U+FEFF) is not white space.
size_t LeadingSpaceLen(std::string_view s);

// The byte length of the white-space character that `s` ends with, or 0.
size_t TrailingSpaceLen(std::string_view s);

// `s` without leading and trailing white space.
std::string_view Trim(std::string_view s);

// `s` without leading white space.
std::string_view TrimLeft(std::string_view s);

}  // namespace recmux
