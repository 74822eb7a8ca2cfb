#pragma once
// The elementary streams of an MPEG-TS file, read from its program tables (PAT and the first
// program's PMT) without decoding anything. A segment's kinds of stream (has it video? has
// it audio?) and codecs can so be told from its first few packets, for a fraction of what
// starting ffmpeg costs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/streams.h"

namespace recmux {

// The most bytes read from the start of a file for its tables. Writers put the tables in
// the first packets; a file that has none within this much is taken to have none.
inline constexpr size_t kTsTableReadLimit = 64 * 1024;

// One elementary stream as the PMT lists it.
struct TsStream {
  uint16_t pid = 0;
  uint8_t streamType = 0;  // the PMT's stream_type byte
  EsKind kind = EsKind::Other;
  // ffmpeg's name of the codec ("h264", "hevc", "aac", "ac3", ...); "mpeg_audio" for MPEG-1/2
  // audio, whose tables do not tell layer II from layer III; "unknown" for a type not known.
  std::string_view codec;
  // The 90 kHz PTS of the stream's first PES packet among the bytes read; -1 when none
  // starts there.
  int64_t firstPts = -1;
};

// The first program of a transport stream.
struct TsStreams {
  uint16_t programNumber = 0;
  uint16_t pmtPid = 0;
  std::vector<TsStream> streams;  // in PMT order

  // True when some stream is of `kind`.
  bool Has(EsKind kind) const;
  // How many streams of each kind the program lists.
  StreamSet Kinds() const;
  // Where the recording's clock stands at the file's start: the first PTS of the first video
  // stream, or of the first audio stream when there is no video; -1 when it was not read.
  int64_t ClockStart() const;
  // How far the file's earliest first PTS (of any stream) lies before ClockStart, in 90 kHz
  // ticks: what ffmpeg's concat input, which starts a file at its earliest packet, puts
  // before the clock start. -1 when the clock start or some stream's first PTS was not read.
  int64_t ClockLead() const;
};

// The streams of the first program in `bytes`, the start of a transport stream of 188-byte
// packets; fails with a message when the bytes hold no valid PAT or no valid PMT for its
// first program (tables are checked by their CRC).
Result<TsStreams> ParseTsStreams(std::string_view bytes);

// The most bytes read from the start of a file for the first PTS of every stream: a writer
// may put a whole keyframe of the picture (hundreds of kilobytes in HD) before the first
// packet of sound.
inline constexpr size_t kTsEveryStreamReadLimit = 2 * 1024 * 1024;

// ParseTsStreams over the first bytes of the file at `path`, at most `limit`: the first few
// kilobytes, or more when the tables or the clock start (with `everyStream`, the first PTS
// of every stream) are not in them. Opens
// without blocking and refuses anything but a regular file, so a FIFO or a device at that
// name cannot stall the caller; fails with a message when the file cannot be read.
Result<TsStreams> ReadTsStreams(const std::string& path, size_t limit = kTsTableReadLimit,
                                bool everyStream = false);

}  // namespace recmux
