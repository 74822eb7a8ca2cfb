#pragma once
// The run's outcome as JSON, the result file of recmux-result (its format: recmux-result.1).
//
// Names and messages hold the bytes the file system, the playlists and ffmpeg gave. A
// JSON text is UTF-8, so each byte that is no part of a valid UTF-8 sequence is written as
// the escape \udcXX (XX its value, 80 to ff): a lone low surrogate, which Python reads back
// into the byte with the "surrogateescape" error handler and other readers show as U+FFFD.
// Valid UTF-8 is written as it is; '"', '\' and the control characters (below 0x20, and
// 0x7f) are escaped.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "session/outcome.h"

namespace recmux {

// `bytes` as a JSON string, quotes included.
std::string JsonString(std::string_view bytes);

// `ns` nanoseconds since 1970 UTC in RFC 3339 with "Z": "2027-01-01T17:00:00Z", with
// `millis` three decimals of the second ("2027-01-01T17:00:00.250Z"); null outside the
// years 0 to 9999.
std::string JsonTime(int64_t ns, bool millis = false);

// `seconds` as a JSON number (six decimals at most, as the log writes lengths); null when
// not finite.
std::string JsonSeconds(double seconds);

// The whole result of the run `out` on the host `host`, one JSON object on one line,
// ending in a line feed.
std::string ResultJson(const RunOutcome& out, std::string_view host);

// Writes `text` to `path` whole, or not at all: into a new file beside it, synced, then
// renamed over `path`. The error says what failed.
Error WriteResultFile(const std::string& path, const std::string& text);

}  // namespace recmux
