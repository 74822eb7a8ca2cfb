#pragma once
// The length an MP4 file says it has: the duration of its movie header (the "mvhd" box in
// the "moov" box), read without decoding anything. A file without a movie header, as
// ffmpeg leaves one whose trailer it could not write, has no length.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace recmux {

// Reads up to `length` bytes at `offset` of some input; fewer at its end.
using ReadAt = std::function<std::string(uint64_t offset, size_t length)>;

// The length in seconds of the MP4 that `read` gives, `size` bytes long; fails with what
// is wrong ("no movie header", "a box runs past the end of the file", ...).
Result<double> Mp4Length(const ReadAt& read, uint64_t size);

// The same for the bytes of `bytes`.
Result<double> Mp4LengthOfBytes(std::string_view bytes);

// The same for the file `path`; links are not followed (the tool reads only its own files).
Result<double> Mp4LengthOfFile(const std::string& path);

}  // namespace recmux
