#pragma once
// The 90 kHz clock of an MPEG-TS recording: the presentation time stamp (PTS) of a
// stream's first PES packet, and distances on the 33-bit clock, which wraps every 26.5 hours.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace recmux {

// Ticks of the PTS clock in a second, and the clock's period (it counts in 33 bits).
inline constexpr int64_t kPtsHz = 90000;
inline constexpr int64_t kPtsWrap = int64_t{1} << 33;

// The PTS of the first PES packet of `pid` that carries one, among the 188-byte packets of
// `bytes` from offset `first`; nothing when no such packet starts there. A packet whose
// PES header does not fit it, or whose PTS lacks its marker bits, is passed over.
std::optional<int64_t> FirstPts(std::string_view bytes, size_t first, uint16_t pid);

// `to` - `from` on the wrapping clock, the nearer way round: in [-2^32, 2^32).
int64_t PtsDistance(int64_t from, int64_t to);

}  // namespace recmux
