#pragma once
// How long an MPEG-TS file plays, from the time stamps of its audio and video packets: the
// first ones near its start and the last ones near its end, a few hundred kilobytes read
// and nothing decoded. A recorder that died while writing a segment leaves it shorter than
// its playlist says; this tells by how much.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace recmux {

// The seconds from the earliest to the latest presentation time stamp of the audio and
// video streams of the file at `path` (the first program's), read from its first and last
// bytes; the last frame's own duration is not counted. Fails with a message when the file
// cannot be read or shows no such time stamps.
Result<double> TsSpanSeconds(const std::string& path);

// The bytes of the regular file at `path` when it holds at most `limit` of them; fails with
// the reason (its size, when more).
Result<std::string> ReadWholeTs(const std::string& path, uint64_t limit);

// `bytes`, the start of a transport stream (its first program's tables among them) that a
// writer stopped writing mid-way, without what the stop left half written, so that a
// decoder meets no frame cut off: each audio or video stream's last PES when not all of it
// is in (short of its PES_packet_length, or, having no length, the last of its stream), and
// a last packet short of 188 bytes. The other streams' packets stay where they are. Meant
// for a file known to be cut short: a last PES without a length is taken for cut even
// where it ended whole. None when the tables cannot be read.
std::optional<std::string> WithoutCutOffPes(std::string_view bytes);

}  // namespace recmux
