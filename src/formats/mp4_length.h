#pragma once
// The length an MP4 file says it has: the duration of its movie header (the "mvhd" box in
// the "moov" box), read without decoding anything, once its boxes and sample tables are
// found to lie within it. A file without a movie header, as ffmpeg leaves one whose
// trailer it could not write, has no length.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace recmux {

// Reads up to `length` bytes at `offset` of some input; fewer at its end.
using ReadAt = std::function<std::string(uint64_t offset, size_t length)>;

// One track of an MP4: its handler ("vide", "soun", ...) and how many samples it holds.
struct Mp4Track {
  std::string handler;
  uint64_t samples = 0;
};

// What an MP4 holds, as far as the join's checks need: its length in seconds and its tracks.
struct Mp4Summary {
  double seconds = 0;
  std::vector<Mp4Track> tracks;

  // How many tracks have the handler `handler`.
  size_t Count(std::string_view handler) const;
};

// Reads the MP4 that `read` gives, `size` bytes long: every top-level box must lie within
// the file, the movie header gives the length, and each track's sample tables (sizes,
// chunks, chunk offsets) must agree and put every sample within the file: a file cut
// short, or whose header claims data it does not hold, fails with what is wrong.
Result<Mp4Summary> ReadMp4(const ReadAt& read, uint64_t size);

// The same for the file `path`; links are not followed.
Result<Mp4Summary> ReadMp4File(const std::string& path);

// The length in seconds of the MP4 that `read` gives, `size` bytes long (ReadMp4); fails
// with what is wrong ("no movie header", "a box runs past the end of the file", ...).
Result<double> Mp4Length(const ReadAt& read, uint64_t size);

// The same for the bytes of `bytes`.
Result<double> Mp4LengthOfBytes(std::string_view bytes);

// The same for the file `path`; links are not followed (the tool reads only its own files).
Result<double> Mp4LengthOfFile(const std::string& path);

}  // namespace recmux
