#pragma once
// Test support: ffmpeg's runs as the tests expect them: what the probe reports, the
// argument lists the tool composes, the concat list it writes, and the log lines about
// them. Paths are those of the tests' working folders: the input folder "in/", the output
// folder "out/", and in it the run's work folder (kWork).

#include <string>
#include <utility>
#include <vector>

#include "session/records.h"

namespace recmux::testing {

using Strings = std::vector<std::string>;

// What ffmpeg writes to standard error about a small segment of 160x120 25 fps H.264 video
// and 48 kHz stereo AAC audio; the fakes print it on every run.
extern const char kProbeReport[];

// The layout that the probe reads from kProbeReport.
VedioInfo ReportLayout();

// The run's work folder in the output folder "out/", named as WithWorkFolder names it.
inline const std::string kWork = "out/.recmux-WORK/";

// `items` separated by single blanks inside square brackets: "[a b c]".
std::string Listed(const Strings& items);

// The log line of a run of ffmpeg with `args`: "ffmpeg [a b c]". The cutter's lines end
// with one more blank.
std::string RunLine(const Strings& args);

// The probe of the segment `seg` of in/, and its log line "./ffmpeg -i in/SEG".
Strings ProbeArgs(const std::string& seg);
std::string ProbeLine(const std::string& seg);

// An audio-and-video filler `name` in the work folder of `layout`, `seconds` long (six
// decimals).
Strings FillerArgs(const std::string& seconds, const std::string& name,
                   const VedioInfo& layout = ReportLayout());

// The cutter's two runs on the segment `seg` of in/: the re-encoded copy, then the cut of
// its first `length` seconds (six decimals), both made in the work folder.
Strings CutCopyArgs(const std::string& seg);
Strings CutArgs(const std::string& seg, const std::string& length);

// How a join encodes: audio and video re-encoded, or the streams copied.
enum class Codecs { Transcode, Copy };

// The join of the MP4 `mp4` through the list file tmp_MP4.txt of the work folder `work`,
// written there under its name until it is checked.
Strings JoinArgs(const std::string& mp4, Codecs codecs = Codecs::Transcode,
                 const std::string& work = kWork);

// An entry of a concat list: a file (no quote in its name) and the length of its duration
// line in seconds; 0 for no duration line. A bare name is a segment of in/, or, beginning
// with "tmp_" or "cut_", a filler or a cut of the work folder.
struct ListEntry {
  ListEntry(const char* n, double s = 0) : name(n), seconds(s) {}
  ListEntry(std::string n, double s = 0) : name(std::move(n)), seconds(s) {}
  std::string name;
  double seconds;
};

// The concat list of `entries` in order, as the fake shows it (each entry as the path it
// names): each one's file line, then its duration line with six decimals when it has
// one.
std::string ConcatList(const std::vector<ListEntry>& entries);

// The session loop's line for an MP4 made: "run session SID output: [mp4Name: MP4]".
std::string OutputLine(const std::string& sid, const std::string& mp4);

// The message of a failed join of `mp4` whose run with `joinArgs` ended for `reason`.
std::string JoinFailed(const std::string& mp4, const Strings& joinArgs, const std::string& reason);

}  // namespace recmux::testing
