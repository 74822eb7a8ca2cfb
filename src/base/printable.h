#pragma once
// Which characters are shown as they are when a text is quoted.

#include <cstdint>

namespace recmux {

// Whether code point `r` is a graphic character (letter, mark, number, punctuation,
// symbol) or the ASCII blank. Controls, format characters, other spaces, separators,
// surrogates, private use and unassigned code points are not.
bool IsPrintable(uint32_t r);

}  // namespace recmux
