#pragma once
// What a run did, as values: each session's outcome and the run's. The session road and
// the loop fill them as they go; the log lines are written from them, and a result file
// can be (main/result_json.h). New facts go in as new fields with initializers, so that
// every reader of the records stays as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/made_files.h"
#include "session/playlist.h"
#include "session/records.h"

namespace recmux {

// A playlist whose presence check found segments missing.
struct MissingPlaylist {
  std::string name;
  std::string message;                   // "NAME missing N ts files", as logged
  std::vector<MissingSegment> segments;  // in playlist order
};

// How a session ended.
enum class SessionEnd {
  Ran,      // it was run; output.mp4List and output.failed say what came of it
  Skipped,  // segments were missing and they are not to be filled
  Failed,   // the run failed as a whole (failure says why)
  Stopped,  // a stop signal ended it
};

// The outcome of one session.
struct SessionOutcome {
  std::string sid;
  SessionEnd end = SessionEnd::Ran;
  std::vector<MissingPlaylist> missing = {};  // the presence check's findings
  SessionOutput output = {};                  // the MP4s made and the failed joins
  std::optional<Failure> failure = {};        // for Failed
};

// A playlist that the folder scan left out, and why (the message as logged).
struct LeftOutPlaylist {
  std::string name;
  std::string why;
};

// The settings the run went by, as its options were read: a caller compares two runs'
// settings by these, however the options were spelled (-concatStrategy=0b1 is 1).
struct RunSettings {
  bool concatM3u8 = false;
  int64_t concatStrategy = 0;
  bool ignoreNotExist = false;
  bool disableTranscoding = false;
};

// The outcome of a whole run over one input folder.
struct RunOutcome {
  std::string inputPath, outputPath;
  int64_t startedAt = 0, endedAt = 0;         // wall clock, nanoseconds since 1970 UTC
  std::vector<LeftOutPlaylist> leftOut = {};  // by the folder scan
  std::vector<SessionOutcome> sessions = {};  // in the order handled
  std::optional<std::string> fatal = {};      // the fatal stop's message
  int stopSignal = 0;                         // the signal that stopped the run, or 0
  Removal removed = {};                       // what the stop removed
  RunSettings settings = {};                  // from the options
};

// The wall clock: nanoseconds since 1970-01-01 00:00:00 UTC.
int64_t WallClock();

// The outcome of a run over cfg's folders that starts now: nothing done yet.
RunOutcome StartOutcome(const Config& cfg);

}  // namespace recmux
