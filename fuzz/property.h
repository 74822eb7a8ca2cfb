#pragma once
// The fuzz targets' one check: a property that fails stops the run like a crash, showing
// what was checked and (the first 400 bytes of) what it was checked on.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/format.h"

namespace recmux_fuzz {

[[noreturn]] inline void Broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "property broken: %s: %s\n", what, recmux::Quote(detail.substr(0, 400)).c_str());
  std::abort();
}

}  // namespace recmux_fuzz

// EXPECT(cond, detail): aborts with `detail` shown when `cond` does not hold.
#define EXPECT(cond, detail)                             \
  do {                                                   \
    if (!(cond)) ::recmux_fuzz::Broken(#cond, detail);   \
  } while (0)
