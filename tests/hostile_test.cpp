// Hostile inputs end to end: the built program over small folders with awkward names,
// unreadable or malformed playlists, a bad output path, and an ffmpeg that is missing,
// broken, killed or failing at each of its call sites in turn.
//
// Each row runs the program in a working folder WORK that holds ./ffmpeg, the input
// folder in/ and the output folder out/, and checks
//   - the exit status (0 or 2, never a signal) and an empty standard output,
//   - the log messages in order, with the date, time and source position stripped
//     (lines that carry no such header, the fatal stop's, are shown as "[raw] TEXT") and
//     the hash of a shortened name written as 16 H,
//   - that every file and folder below WORK's parent is unchanged, save the files the
//     row names as made (the MP4 files and the temporary files that stay behind after a
//     failure) or gone; so nothing is written outside in/ and out/ and no other
//     temporary file is left,
//   - with the fake ffmpeg, the number of its runs, their argument vectors and the
//     concat lists handed to it, where the row gives them.
// The fake (support/fake_ffmpeg.h) prints a stream description on every run; the rows
// script its failures by call number. Two rows run the installed ffmpeg, where only the
// real tool shows what happens.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/fake_ffmpeg.h"
#include "support/sample_media.h"
#include "support/recording.h"
#include "support/snapshot.h"
#include "support/testutil.h"
#include "support/tool_runs.h"

namespace recmux {
namespace {

using testing::ConcatList;
using testing::FakeFfmpeg;
using testing::FillerArgs;
using testing::Listed;
using testing::LogMessages;
using testing::OutputLine;
using testing::PlaylistText;
using testing::ProbeLine;
using testing::ReadFile;
using testing::RunLine;
using testing::TakeSnapshot;
using testing::TempDir;
using testing::WriteFile;

const std::string kBin = RECMUX_BIN;

// What stands at ./ffmpeg in the working folder.
enum class Tool {
  Fake,           // the scripted fake
  Missing,        // nothing
  NotExecutable,  // a script without execute bits
  Folder,         // a folder
  NotAProgram,    // execute bits on bytes that no system can start
  Real,           // a link to the installed ffmpeg
};

// What the fake writes for a join: the movie header of an MP4 of the planned length.
using testing::FakeMp4;
// A file made whatever its content (the installed ffmpeg's MP4).
const std::string kAnyContent = "<any content>";

struct Row {
  const char* name;  // test name
  Tool tool = Tool::Fake;
  // Fills the input folder (its path, without a trailing "/"); may write beside it.
  std::function<void(const std::string& in)> files;
  std::function<void(FakeFfmpeg&)> script = [](FakeFfmpeg&) {};
  // Options after -inputPath in/ -outputPath out/ -disableTranscoding.
  std::vector<std::string> args = {};
  int exit = 0;
  std::vector<std::string> log = {};
  // Files that the run leaves that were not there before, relative to the working
  // folder, with their content.
  std::map<std::string, std::string> made = {};
  // Paths relative to the working folder that the run removes.
  std::vector<std::string> gone = {};
  // With the fake: how often it ran (when not negative), its argument vectors (when
  // given), and the concat list that call N was handed.
  int runs = -1;
  std::optional<std::vector<std::vector<std::string>>> calls = std::nullopt;
  std::map<int, std::string> lists = {};
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// ---- Input folders and expected messages -------------------------------------------

// Writes each named segment file with a content of its own.
void Segments(const std::string& in, const std::vector<std::string>& names) {
  for (const std::string& n : names) WriteFile(in + "/" + n, "segment " + n + "\n");
}

// The rows join with -disableTranscoding: the streams are copied.
std::vector<std::string> CopyJoin(const std::string& mp4) {
  return testing::JoinArgs(mp4, testing::Codecs::Copy);
}
std::string Join(const std::string& mp4) {
  return RunLine(CopyJoin(mp4));
}
// The message of a failed join of `mp4`, ended for `reason`.
std::string JoinFailed(const std::string& mp4, const std::string& reason) {
  return testing::JoinFailed(mp4, CopyJoin(mp4), reason);
}
std::vector<std::string> Fatal(const std::string& msg) {
  return {msg, "[raw] panic: " + msg, "[raw] "};
}

// The plain session S1: one playlist of two present segments, joined into S1_cam_0.mp4.
const std::string kA0 = "a_20210304000000000.ts";
const std::string kA2 = "a_20210304000002000.ts";
void PlainSession(const std::string& in) {
  WriteFile(in + "/S1_cam.m3u8", PlaylistText({{kA0}, {kA2}}));
  Segments(in, {kA0, kA2});
}
const std::vector<std::string> kPlainLog = {ProbeLine(kA0), Join("S1_cam_0.mp4"),
                                            OutputLine("S1", "S1_cam_0.mp4")};
// S1_cam_0.mp4 made, `seconds` long.
std::map<std::string, std::string> Made(double seconds) {
  return {{"out/S1_cam_0.mp4", FakeMp4(seconds)}};
}
const std::map<std::string, std::string> kPlainMade = Made(4);
const std::string kPlainJoinFailed = JoinFailed("S1_cam_0.mp4", "exit status 1");

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The call-site session S1 (one MP4, strategy 0, missing segments filled) reaches every
// call site of ffmpeg once, in this order:
//   1, 2, 3 the probes of each playlist's first present segment: a0, b2.5, c11;
//   4, 5 the cutter on a2: the main playlist (a0, a2) overlaps backup 0, which starts at
//     2.5 s, by 1.5 s, so a2 is cut to 0.5 s;
//   6 the gap filler: backup 0 (b2.5, b4.5) ends at 6.5 s, backup 1 starts at 9 s;
//   7 the filler for the lost c9 of backup 1;
//   8 the join.
const std::string kB25 = "b_20210304000002500.ts", kB45 = "b_20210304000004500.ts";
const std::string kC9 = "c_20210304000009000.ts", kC11 = "c_20210304000011000.ts";
// Segments of the rows on lengths.
const std::string kB458 = "b_20210304000004580.ts", kB666 = "b_20210304000006660.ts";
const std::string kC14 = "c_20210304000014000.ts";
const std::vector<std::string> kCallSiteArgs = {"-concatM3u8", "-ignoreNotExist"};
void CallSiteSession(const std::string& in) {
  WriteFile(in + "/S1_cam.m3u8", PlaylistText({{kA0}, {kA2}}));
  WriteFile(in + "/bak0_S1_cam.m3u8", PlaylistText({{kB25}, {kB45}}));
  WriteFile(in + "/bak1_S1_cam.m3u8", PlaylistText({{kC9}, {kC11}}));
  Segments(in, {kA0, kA2, kB25, kB45, kC11});
}
const std::vector<std::string> kCallSiteCheck = {"bak1_S1_cam.m3u8 missing ts file: " + kC9,
                                                 "bak1_S1_cam.m3u8 missing 1 ts files",
                                                 ProbeLine(kA0), ProbeLine(kB25), ProbeLine(kC11)};
const std::string kCopyArgs = Listed(testing::CutCopyArgs(kA2));
const std::string kCutArgs = Listed(testing::CutArgs(kA2, "0.500000"));
const std::string kCopy = "ffmpeg " + kCopyArgs + " ";
const std::string kCut = "ffmpeg " + kCutArgs + " ";
const std::string kMayOverlap = "S1_cam_0.mp4 may overlap";
const std::string kGapArgs = Listed(FillerArgs("2.500000", "tmp_S1_2.50.ts"));
const std::vector<std::string> kGap = {"ffmpeg " + kGapArgs,
                                       "would add 2.50 second black frame between two m3u8s"};
const std::string kLostArgs = Listed(FillerArgs("2.000000", "tmp_S1_2.00.ts"));
const std::vector<std::string> kLost = {"add 2 second black frame in S1_cam_0.mp4",
                                        "ffmpeg " + kLostArgs};
const std::vector<std::string> kCallSiteJoin = {Join("S1_cam_0.mp4"),
                                                OutputLine("S1", "S1_cam_0.mp4")};
const std::string kRunFailed = "run session S1 error: ";
const std::string kJoinFailed =
    kRunFailed + "failed generate S1_cam_0.mp4 : failed concat ts files :";
// Every entry is given its planned length: a segment its #EXTINF, the cut of a2 its cut
// length, the gap filler and the filler of the lost c9 the lengths they were made for.
const std::string kFullList = ConcatList({{kA0, 2}, {"cut_" + kA2, 0.5}, {kB25, 2}, {kB45, 2},
                                    {"tmp_S1_2.50.ts", 2.5}, {"tmp_S1_2.00.ts", 2}, {kC11, 2}});
// The list when the cut of a2 failed: a2 is joined whole, with its #EXTINF (its overlap
// with b2.5 stays, as "may overlap" says).
const std::string kUncutList = ConcatList({{kA0, 2}, {kA2, 2}, {kB25, 2}, {kB45, 2},
                                     {"tmp_S1_2.50.ts", 2.5}, {"tmp_S1_2.00.ts", 2}, {kC11, 2}});

// S1 of a0, then a2 (empty), a4 (a dangling link) and a6 (a FIFO), then a8: three
// segments that are listed and present but cannot be joined.
const std::string kA4 = "a_20210304000004000.ts", kA6 = "a_20210304000006000.ts";
const std::string kA8 = "a_20210304000008000.ts";
void UnusableSegments(const std::string& in) {
  WriteFile(in + "/S1_cam.m3u8", PlaylistText({{kA0}, {kA2}, {kA4}, {kA6}, {kA8}}));
  Segments(in, {kA0, kA8});
  WriteFile(in + "/" + kA2, "");
  testing::Symlink("nowhere.ts", in + "/" + kA4);
  ASSERT_EQ(::mkfifo((in + "/" + kA6).c_str(), 0644), 0);
}
const std::vector<std::string> kUnusableCheck = {
    "S1_cam.m3u8 missing ts file: " + kA2 + " (an empty file)",
    "S1_cam.m3u8 missing ts file: " + kA4 + " (a dangling link)",
    "S1_cam.m3u8 missing ts file: " + kA6 + " (not a regular file)",
    "S1_cam.m3u8 missing 3 ts files"};

// S1 of a0, a2 and a4, all present; and what ffmpeg says when it cannot open a2.
void ThreeSegments(const std::string& in) {
  WriteFile(in + "/S1_cam.m3u8", PlaylistText({{kA0}, {kA2}, {kA4}}));
  Segments(in, {kA0, kA2, kA4});
}
// What the log says of a2 then (the working folder's path in front of its path left out).
const std::string kCouldNotRead = "ffmpeg could not read [" + kA2 +
                                  "]; ffmpeg: \"[concat] Impossible to open 'file:in/" + kA2 +
                                  "'\" \"" + testing::kWork +
                                  "tmp_S1_cam_0.mp4.txt: Invalid data found when processing input\"";

// Bytes that are no playlist: every byte value four times over, NUL first.
std::string Garbage() {
  std::string bytes;
  for (int round = 0; round < 4; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

std::vector<Row> Rows() {
  const bool root = ::geteuid() == 0;
  return {
      // ---- Names ----
      // Blanks inside names reach ffmpeg as one argument each; the blanks and tab
      // around a segment line are trimmed, the blanks inside it kept. Percent signs
      // are printed as they are, never taken as a format.
      {.name = "NamesWithBlanksAndPercentSigns",
       .files =
           [](const std::string& in) {
             WriteFile(in + "/S 1_my cam %s%n.m3u8",
                       "#EXTM3U\n#EXTINF:2,\n  my cam_20210304000000000.ts \t\n"
                       "#EXTINF:2,\nmy  %d_20210304000002000.ts\n");
             Segments(in, {"my cam_20210304000000000.ts", "my  %d_20210304000002000.ts"});
           },
       .log = {ProbeLine("my cam_20210304000000000.ts"), Join("S 1_my cam %s%n_0.mp4"),
               OutputLine("S 1", "S 1_my cam %s%n_0.mp4")},
       .made = {{"out/S 1_my cam %s%n_0.mp4", FakeMp4(4)}},
       .runs = 2,
       .calls = {{{"-i", "in/my cam_20210304000000000.ts"},
                  CopyJoin("S 1_my cam %s%n_0.mp4")}},
       .lists = {{2, ConcatList({{"my cam_20210304000000000.ts", 2}, {"my  %d_20210304000002000.ts", 2}})}}},
      // Single quotes: names reach ffmpeg unchanged, and the concat list quoted as its syntax
      // wants.
      {.name = "NamesWithSingleQuotes",
       .files =
           [](const std::string& in) {
             WriteFile(in + "/O'Brien_it's.m3u8",
                       PlaylistText({{"it's_20210304000000000.ts"}, {"''_20210304000002000.ts"}}));
             Segments(in, {"it's_20210304000000000.ts", "''_20210304000002000.ts"});
           },
       .log = {ProbeLine("it's_20210304000000000.ts"), Join("O'Brien_it's_0.mp4"),
               OutputLine("O'Brien", "O'Brien_it's_0.mp4")},
       .made = {{"out/O'Brien_it's_0.mp4", FakeMp4(4)}},
       .runs = 2,
       .calls = {{{"-i", "in/it's_20210304000000000.ts"},
                  CopyJoin("O'Brien_it's_0.mp4")}},
       .lists = {{2, ConcatList({{"it's_20210304000000000.ts", 2}, {"''_20210304000002000.ts", 2}})}}},
      // Leading hyphens: every path handed to ffmpeg starts with its folder, so no name
      // can pass for an option.
      {.name = "NamesWithLeadingHyphens",
       .files =
           [](const std::string& in) {
             WriteFile(in + "/-y_-i.m3u8",
                       PlaylistText({{"-i_20210304000000000.ts"}, {"--help_20210304000002000.ts"}}));
             Segments(in, {"-i_20210304000000000.ts", "--help_20210304000002000.ts"});
           },
       .log = {ProbeLine("-i_20210304000000000.ts"), Join("-y_-i_0.mp4"),
               OutputLine("-y", "-y_-i_0.mp4")},
       .made = {{"out/-y_-i_0.mp4", FakeMp4(4)}},
       .runs = 2,
       .calls = {{{"-i", "in/-i_20210304000000000.ts"},
                  CopyJoin("-y_-i_0.mp4")}},
       .lists = {{2, ConcatList({{"-i_20210304000000000.ts", 2}, {"--help_20210304000002000.ts", 2}})}}},
      // UTF-8 names, an ideographic space (U+3000) around a segment line that trimming
      // removes, and a name that is not valid UTF-8: all kept byte for byte.
      {.name = "NamesInUtf8AndInvalidBytes",
       .files =
           [](const std::string& in) {
             WriteFile(in + "/Ünïcødé_カメラ.m3u8",
                       "#EXTM3U\n#EXTINF:2,\n\u3000カメラ_20210304000000000.ts\u3000\n"
                       "#EXTINF:2,\n\xff\xfe_20210304000002000.ts\n");
             Segments(in, {"カメラ_20210304000000000.ts", "\xff\xfe_20210304000002000.ts"});
           },
       .log = {ProbeLine("カメラ_20210304000000000.ts"), Join("Ünïcødé_カメラ_0.mp4"),
               OutputLine("Ünïcødé", "Ünïcødé_カメラ_0.mp4")},
       .made = {{"out/Ünïcødé_カメラ_0.mp4", FakeMp4(4)}},
       .runs = 2,
       .lists = {{2, ConcatList({{"カメラ_20210304000000000.ts", 2}, {"\xff\xfe_20210304000002000.ts", 2}})}}},
      // A segment line "../x": only bare names in the input folder count, so it is
      // missing although ../x exists beside the folder, and the session is skipped
      // before any ffmpeg run.
      {.name = "DotDotSegmentIsMissing",
       .files =
           [](const std::string& in) {
             WriteFile(in + "/S1_cam.m3u8", PlaylistText({{kA0}, {"../x_20210304000002000.ts"}}));
             Segments(in, {kA0});
             WriteFile(in + "/../x_20210304000002000.ts", "outside the input folder\n");
           },
       .log = {"S1_cam.m3u8 missing ts file: ../x_20210304000002000.ts",
               "S1_cam.m3u8 missing 1 ts files", "ignore session: S1"},
       .runs = 0},
      // The same with -ignoreNotExist and one MP4 per session: "../x" overlaps backup 0
      // by 1.5 s, and the cutter refuses its name before any run; in the join it is a
      // lost stretch, filled. Nothing is written beside the input folder.
      {.name = "DotDotSegmentIsRefusedByTheCutterAndFilled",
       .files =
           [](const std::string& in) {
             WriteFile(in + "/S1_cam.m3u8", PlaylistText({{kA0}, {"../x_20210304000002000.ts"}}));
             WriteFile(in + "/bak0_S1_cam.m3u8", PlaylistText({{kB25}}));
             Segments(in, {kA0, kB25});
             WriteFile(in + "/../x_20210304000002000.ts", "outside the input folder\n");
           },
       .args = kCallSiteArgs,
       .log = {"S1_cam.m3u8 missing ts file: ../x_20210304000002000.ts",
               "S1_cam.m3u8 missing 1 ts files", ProbeLine(kA0), ProbeLine(kB25),
               "failed cut ../x_20210304000002000.ts : invalid ts file name "
               "../x_20210304000002000.ts",
               kMayOverlap, "add 2 second black frame in S1_cam_0.mp4",
               RunLine(FillerArgs("2.000000", "tmp_S1_2.00.ts")), Join("S1_cam_0.mp4"),
               OutputLine("S1", "S1_cam_0.mp4")},
       .made = Made(6),
       .runs = 4,
       .lists = {{4, ConcatList({{kA0, 2}, {"tmp_S1_2.00.ts", 2}, {kB25, 2}})}}},

      // ---- Playlists that cannot be read ----
      // Only regular files are read as playlists: a link to a folder, a link to an endless
      // device and a named pipe with no writer are refused (the pipe never opened), and
      // none of them stalls the scan. Left with backups whose numbers name slots that the
      // session's playlists do not fill, the session fails.
      {.name = "PlaylistsThatAreNoFiles",
       .files =
           [](const std::string& in) {
             ::mkdir((in + "/sub").c_str(), 0755);
             WriteFile(in + "/sub/keep.ts", "kept\n");
             testing::Symlink("sub", in + "/a_b.m3u8");
             testing::Symlink("/dev/zero", in + "/c_d.m3u8");
             ASSERT_EQ(::mkfifo((in + "/bak0_c_d.m3u8").c_str(), 0644), 0);
             WriteFile(in + "/bak0_a_b.m3u8", PlaylistText({{"b_20210304000000000.ts"}}));
             WriteFile(in + "/bak1_c_d.m3u8", PlaylistText({{"b_20210304000000000.ts"}}));
             Segments(in, {"b_20210304000000000.ts"});
           },
       .log = {"error: failed open file: a_b.m3u8 (not a regular file)",
               "error: failed open file: bak0_c_d.m3u8 (not a regular file)",
               "error: failed open file: c_d.m3u8 (not a regular file)",
               "run session a error: missing m3u8 file ", "run session c error: missing m3u8 file "},
       .runs = 0},
      // A playlist with no permission bits. Run as root (as in CI), the bits do not stop
      // the reading: this row then checks that the file is read as usual and left with
      // its mode 0000. Otherwise the reading fails and no session is formed.
      {.name = "PlaylistWithoutPermissions",
       .files =
           [](const std::string& in) {
             PlainSession(in);
             ::chmod((in + "/S1_cam.m3u8").c_str(), 0);
           },
       .log = root ? kPlainLog
                   : std::vector<std::string>{"error: failed open file: S1_cam.m3u8",
                                              "S1_cam.m3u8 not read: permission denied"},
       .made = root ? kPlainMade : std::map<std::string, std::string>{},
       .runs = root ? 2 : 0},
      // A playlist that is a dangling link cannot be opened, and the next line says why;
      // the other session runs.
      {.name = "PlaylistIsADanglingLink",
       .files =
           [](const std::string& in) {
             PlainSession(in);
             testing::Symlink("nowhere.m3u8", in + "/S2_cam.m3u8");
           },
       .log = std::vector<std::string>{"error: failed open file: S2_cam.m3u8",
                                       "S2_cam.m3u8 not read: no such file or directory"} +
              kPlainLog,
       .made = kPlainMade,
       .runs = 2},
      // Binary garbage: without "#EXTM3U" first, and after it a duration that is not a
      // number; both playlists are dropped with the reader's error, and a line that names
      // each and its line, escaped; S1 runs.
      {.name = "PlaylistsOfBinaryGarbage",
       .files =
           [](const std::string& in) {
             PlainSession(in);
             WriteFile(in + "/G_cam.m3u8", Garbage());
             WriteFile(in + "/H_cam.m3u8", "#EXTM3U\n#EXTINF:\xff\xfe,\n" + Garbage());
           },
       .log = std::vector<std::string>{"error: invalid m3u8, missing #EXTM3U in line 1",
                                       "G_cam.m3u8 not read: line 1, \"\\x00\\x01\\x02\\x03\\x04"
                                       "\\x05\\x06\\a\\b\\t\": not #EXTM3U",
                                       "error: expected number",
                                       "H_cam.m3u8 not read: line 2, \"#EXTINF:\\xff\\xfe,\": expected number"} +
              kPlainLog,
       .made = kPlainMade,
       .runs = 2},
      // A playlist of byte ranges (one file listed as three parts) is refused for what it
      // is: the join takes whole files, and would make three times the recording.
      {.name = "ByteRangePlaylistIsRefused",
       .files =
           [](const std::string& in) {
             PlainSession(in);
             WriteFile(in + "/R_cam.m3u8",
                       "#EXTM3U\n#EXT-X-VERSION:4\n#EXTINF:2.0,\n#EXT-X-BYTERANGE:1000@0\n" + kA0 +
                           "\n#EXTINF:2.0,\n#EXT-X-BYTERANGE:1000\n" + kA0 + "\n");
           },
       .log = std::vector<std::string>{"error: invalid content in  R_cam.m3u8 at line 3 : "
                                       "#EXT-X-BYTERANGE: byte ranges of a file are not supported, "
                                       "only whole files"} +
              kPlainLog,
       .made = kPlainMade,
       .runs = 2},
      // The reader's messages name no playlist ("error: expected integer"): in an archive of
      // thousands the next line names it, the line and what it holds. A byte order mark
      // before "#EXTM3U", a version and a duration in words.
      {.name = "PlaylistErrorsNameThePlaylist",
       .files =
           [](const std::string& in) {
             PlainSession(in);
             WriteFile(in + "/B_cam.m3u8", "\xEF\xBB\xBF" + PlaylistText({{kA0}}));
             WriteFile(in + "/V_cam.m3u8", "#EXTM3U\n#EXT-X-VERSION:three\n#EXTINF:2,\n" + kA0 + "\n");
             WriteFile(in + "/E_cam.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n\n#EXTINF:two,\n" + kA0 + "\n");
           },
       .log = std::vector<std::string>{"error: invalid m3u8, missing #EXTM3U in line 1",
                                       "B_cam.m3u8 not read: line 1 begins with a byte order mark "
                                       "(EF BB BF), which must not stand before #EXTM3U",
                                       "error: expected number",
                                       "E_cam.m3u8 not read: line 4, \"#EXTINF:two,\": expected number",
                                       "error: expected integer",
                                       "V_cam.m3u8 not read: line 2, \"#EXT-X-VERSION:three\": expected integer"} +
              kPlainLog,
       .made = kPlainMade,
       .runs = 2},
      // A line of 70,000 bytes is more than the reader takes: the playlist is refused,
      // naming the line (counted from 0), rather than read up to it (a2, listed after it,
      // would have been lost from the MP4 unsaid).
      {.name = "PlaylistWithA70000ByteLine",
       .files =
           [](const std::string& in) {
             WriteFile(in + "/S1_cam.m3u8", "#EXTM3U\n#EXTINF:2,\n" + kA0 + "\n" +
                                                std::string(70000, 'x') + "\n#EXTINF:2,\n" + kA2 +
                                                "\n");
             Segments(in, {kA0, kA2});
           },
       .log = {"error: invalid content in  S1_cam.m3u8 at line 3 : a line longer than 65535 bytes"},
       .runs = 0},

      // Names at the length limit: the concat list file's name ("tmp_", the MP4 name,
      // ".txt") would be longer than a file name may be, so it is shortened, and the MP4
      // is made under its own name.
      {.name = "NameTooLongForTheListFile",
       .files =
           [](const std::string& in) {
             WriteFile(in + "/S1_" + std::string(240, 'c') + ".m3u8", PlaylistText({{kA0}}));
             Segments(in, {kA0});
           },
       .log = {ProbeLine(kA0),
               [] {
                 const std::string mp4 = "S1_" + std::string(240, 'c') + "_0.mp4";
                 std::vector<std::string> args = CopyJoin(mp4);
                 args[6] = testing::kWork + "tmp_S1_" + std::string(227, 'c') + "~" + std::string(16, 'H') + ".txt";
                 return RunLine(args);
               }(),
               OutputLine("S1", "S1_" + std::string(240, 'c') + "_0.mp4")},
       .made = {{"out/S1_" + std::string(240, 'c') + "_0.mp4", FakeMp4(2)}},
       .runs = 2},

      // ---- Lengths in the concat list ----
      // Each segment's #EXTINF becomes its duration line, six decimals; a length of 0 and
      // one above a day get none (ffmpeg measures those files). The fake is told to make
      // the MP4 as long as the playlist says (176,403.962 s); real files of 2 s would make
      // it far shorter, and the join would fail its length check.
      {.name = "ListLengthsFromExtinf",
       .files =
           [](const std::string& in) {
             WriteFile(in + "/S1_cam.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n#EXTINF:1.96,\n" + kA0 +
                                                "\n#EXTINF:0.000,\n" + kA2 + "\n#EXTINF:90000,\n" + kB25 +
                                                "\n#EXTINF:86400.0,\n" + kB45 +
                                                "\n#EXTINF:2.0020000,title\n" + kC11 + "\n");
             Segments(in, {kA0, kA2, kB25, kB45, kC11});
           },
       .script = [](FakeFfmpeg& f) { f.Mp4Length(2, 176403.962); },
       .log = kPlainLog,
       .made = Made(176403.962),
       .runs = 2,
       .lists = {{2, ConcatList({{kA0, 1.96}, {kA2, 0}, {kB25, 0}, {kB45, 86400}, {kC11, 2.002}})}}},
      // A length written as a whole number is checked against the names: where the next
      // segment's name lies less than a second from it, that distance is the length (the
      // last segment takes its #EXTINF times the ratio of the one before); a hole of a
      // second or more keeps #EXTINF; a value with a fraction is kept as written. Whatever
      // the version. One session, three playlists joined as they are.
      {.name = "WholeSecondLengthsCheckedAgainstTheNames",
       .files =
           [](const std::string& in) {
             // Exact whole seconds.
             WriteFile(in + "/S1_cam.m3u8",
                       "#EXTM3U\n#EXT-X-VERSION:2\n#EXTINF:2,\n" + kA0 + "\n#EXTINF:2,\n" + kA2 + "\n");
             // 2.08 s segments written 2, then one written with a fraction.
             WriteFile(in + "/bak0_S1_cam.m3u8", "#EXTM3U\n#EXTINF:2,\n" + kB25 + "\n#EXTINF:2,\n" +
                                                     kB458 + "\n#EXTINF:1.5,\n" + kB666 + "\n");
             // A hole of 3 s after c11.
             WriteFile(in + "/bak1_S1_cam.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n#EXTINF:2,\n" + kC11 +
                                                     "\n#EXTINF:2,\n" + kC14 + "\n");
             Segments(in, {kA0, kA2, kB25, kB458, kB666, kC11, kC14});
           },
       .args = {"-concatM3u8", "-concatStrategy=1"},
       .log = {ProbeLine(kA0), ProbeLine(kB25), ProbeLine(kC11), Join("S1_cam_0.mp4"),
               OutputLine("S1", "S1_cam_0.mp4")},
       .made = Made(13.66),
       .runs = 4,
       .lists = {{4, ConcatList({{kA0, 2}, {kA2, 2}, {kB25, 2.08}, {kB458, 2.08}, {kB666, 1.5},
                                 {kC11, 2}, {kC14, 2}})}}},

      // ---- Output folder ----
      // An output path that is a regular file: fatal stop before anything runs.
      {.name = "OutputPathIsARegularFile",
       .files =
           [](const std::string& in) {
             PlainSession(in);
             WriteFile(in + "/../notdir", "a file\n");
           },
       .args = {"-outputPath=notdir"},
       .exit = 2,
       .log = Fatal("outputPath is not dir"),
       .runs = 0},
      // An output path below a regular file passes the check, but the run's work folder
      // cannot be made there: fatal stop, before any ffmpeg run.
      {.name = "OutputPathBelowARegularFile",
       .files =
           [](const std::string& in) {
             PlainSession(in);
             WriteFile(in + "/../notdir", "a file\n");
           },
       .args = {"-outputPath=notdir/out/"},
       .exit = 2,
       .log = Fatal("mkdtemp notdir/out/.recmux-WORK: not a directory"),
       .runs = 0},
      // Names with blanks and quotes, which the concat list's safe mode refuses: the list
      // names them quoted through the file protocol, and the installed ffmpeg joins them.
      {.name = "QuotedNamesRealFfmpeg",
       .tool = Tool::Real,
       .files =
           [](const std::string& in) {
             ASSERT_EQ(testing::GenerateSegments(
                           in, {"it's a_20210304000000000.ts", "b_20210304000001000.ts"}, 1),
                       "");
             WriteFile(in + "/S1_cam.m3u8", PlaylistText({{"it's a_20210304000000000.ts", 1},
                                                      {"b_20210304000001000.ts", 1}}));
           },
       .log = {ProbeLine("it's a_20210304000000000.ts"), Join("S1_cam_0.mp4"),
               OutputLine("S1", "S1_cam_0.mp4")},
       .made = {{"out/S1_cam_0.mp4", kAnyContent}}},

      // ---- ffmpeg that cannot be run ----
      // Missing, without execute bits, or a folder: the probe's lookup fails and the run
      // ends before any ffmpeg run.
      {.name = "FfmpegMissing",
       .tool = Tool::Missing,
       .files = PlainSession,
       .log = {"run session S1 error: error exec ffmpeg"}},
      {.name = "FfmpegNotExecutable",
       .tool = Tool::NotExecutable,
       .files = PlainSession,
       .log = {"run session S1 error: error exec ffmpeg"}},
      {.name = "FfmpegIsAFolder",
       .tool = Tool::Folder,
       .files = PlainSession,
       .log = {"run session S1 error: error exec ffmpeg"}},
      // Execute bits on bytes that cannot be started: the lookup passes, the start fails.
      {.name = "FfmpegCannotStart",
       .tool = Tool::NotAProgram,
       .files = PlainSession,
       .log = {ProbeLine(kA0), "run session S1 error: failed exec command: ./ffmpeg -i in/" +
                                       kA0 + " :fork/exec ./ffmpeg: exec format error"}},
      // ./ffmpeg disappears during the last probe: the cutter's lookup fails (a2 stays whole),
      // then the gap filler's (with its trailing blank), and without its filler the MP4
      // would not keep the timeline: the session fails.
      {.name = "FfmpegVanishesAfterTheProbe",
       .files = CallSiteSession,
       .script = [](FakeFfmpeg& f) { f.DeleteFile(3, "ffmpeg"); },
       .args = kCallSiteArgs,
       .log = kCallSiteCheck +
              std::vector<std::string>{"failed cut " + kA2 + " : error exec ffmpeg", kMayOverlap,
                                       "error exec ffmpeg  generate balck frame ts file faild",
                                       kJoinFailed + "error exec ffmpeg "},
       .gone = {"ffmpeg"},
       .runs = 3},

      // ---- ffmpeg failing at each call site in turn ----
      // No failure: every call site runs once; the fillers and the cut are deleted.
      {.name = "CallSitesAllSucceed",
       .files = CallSiteSession,
       .args = kCallSiteArgs,
       .log = kCallSiteCheck + std::vector<std::string>{kCopy, kCut} + kGap + kLost + kCallSiteJoin,
       .made = Made(13),
       .runs = 8,
       .lists = {{8, kFullList}}},
      // Probe (call 1): no stream line; the run fails before anything is made, saying what
      // ffmpeg said.
      {.name = "ProbePrintsNoStream",
       .files = CallSiteSession,
       .script =
           [](FakeFfmpeg& f) {
             f.PrintStderr(1, "in/" + kA0 + ": Invalid data found when processing input\n");
             f.FailCall(1, 1);
           },
       .args = kCallSiteArgs,
       .log =
           std::vector<std::string>{kCallSiteCheck[0], kCallSiteCheck[1], ProbeLine(kA0)} +
           std::vector<std::string>{"run session S1 error: failed exec command: ./ffmpeg -i in/" +
                                    kA0 + " :exit status 1; ffmpeg: \"in/" + kA0 +
                                    ": Invalid data found when processing input\""},
       .runs = 1},
      // Probe killed after describing the streams: how it ended is not looked at.
      {.name = "ProbeKilledAfterItsReport",
       .files = CallSiteSession,
       .script = [](FakeFfmpeg& f) { f.KillCall(1, "KILL"); },
       .args = kCallSiteArgs,
       .log = kCallSiteCheck + std::vector<std::string>{kCopy, kCut} + kGap + kLost + kCallSiteJoin,
       .made = Made(13),
       .runs = 8,
       .lists = {{8, kFullList}}},
      // Cutter, first run (call 4): a2 is joined whole; nothing stays behind.
      {.name = "CutterCopyFails",
       .files = CallSiteSession,
       .script = [](FakeFfmpeg& f) { f.FailCall(4, 1); },
       .args = kCallSiteArgs,
       .log = kCallSiteCheck +
              std::vector<std::string>{kCopy,
                                       "failed cut " + kA2 + " : failed exec command : " +
                                           kCopyArgs + " : exit status 1",
                                       kMayOverlap} +
              kGap + kLost + kCallSiteJoin,
       .made = Made(14.5),
       .runs = 7,
       .lists = {{7, kUncutList}}},
      // Cutter, second run (call 5): a2 is joined whole; nothing stays behind either.
      {.name = "CutterCutFails",
       .files = CallSiteSession,
       .script = [](FakeFfmpeg& f) { f.FailCall(5, 1); },
       .args = kCallSiteArgs,
       .log = kCallSiteCheck +
              std::vector<std::string>{
                  kCopy, kCut,
                  "failed cut " + kA2 + " : failed exec command : " + kCutArgs + " : exit status 1",
                  kMayOverlap} +
              kGap + kLost + kCallSiteJoin,
       .made = Made(14.5),
       .runs = 8,
       .lists = {{8, kUncutList}}},
      // The same run killed by a signal.
      {.name = "CutterCutKilled",
       .files = CallSiteSession,
       .script = [](FakeFfmpeg& f) { f.KillCall(5, "TERM"); },
       .args = kCallSiteArgs,
       .log = kCallSiteCheck +
              std::vector<std::string>{kCopy, kCut,
                                       "failed cut " + kA2 + " : failed exec command : " +
                                           kCutArgs + " : signal: terminated",
                                       kMayOverlap} +
              kGap + kLost + kCallSiteJoin,
       .made = Made(14.5),
       .runs = 8,
       .lists = {{8, kUncutList}}},
      // Gap filler (call 6): without it the MP4 would not keep the timeline; the session
      // fails, and the failed filler leaves no file (nor does anything else).
      {.name = "GapFillerFails",
       .files = CallSiteSession,
       .script = [](FakeFfmpeg& f) { f.PartialOutputThenFail(6, 1); },
       .args = kCallSiteArgs,
       .log = kCallSiteCheck +
              std::vector<std::string>{kCopy, kCut, "ffmpeg " + kGapArgs,
                                       "faild exec command:" + kGapArgs +
                                           " :exit status 1 generate balck frame ts file faild",
                                       kJoinFailed + "faild exec command:" + kGapArgs + " :exit status 1"},
       .runs = 6},
      // Filler of the lost stretch (call 7): the same.
      {.name = "LostStretchFillerFails",
       .files = CallSiteSession,
       .script = [](FakeFfmpeg& f) { f.PartialOutputThenFail(7, 1); },
       .args = kCallSiteArgs,
       .log = kCallSiteCheck + std::vector<std::string>{kCopy, kCut} + kGap + kLost +
              std::vector<std::string>{"failed generate black frame file faild exec command:" +
                                           kLostArgs + " :exit status 1",
                                       kJoinFailed + "faild exec command:" + kLostArgs + " :exit status 1"},
       .runs = 7},
      // Join (call 8), with output on standard output: logged as byte values; the run
      // fails, and the fillers, the cut and the list file are deleted.
      {.name = "JoinFails",
       .files = CallSiteSession,
       .script =
           [](FakeFfmpeg& f) {
             f.FailCall(8, 1);
             f.PrintStdout(8, "ok\n");
           },
       .args = kCallSiteArgs,
       .log = kCallSiteCheck + std::vector<std::string>{kCopy, kCut} + kGap + kLost +
              std::vector<std::string>{Join("S1_cam_0.mp4"), "[111 107 10]",
                                       kRunFailed + JoinFailed("S1_cam_0.mp4", "exit status 1")},
       .runs = 8},
      // The join killed by a signal.
      {.name = "JoinKilled",
       .files = CallSiteSession,
       .script = [](FakeFfmpeg& f) { f.KillCall(8, "KILL"); },
       .args = kCallSiteArgs,
       .log = kCallSiteCheck + std::vector<std::string>{kCopy, kCut} + kGap + kLost +
              std::vector<std::string>{Join("S1_cam_0.mp4"),
                                       kRunFailed + JoinFailed("S1_cam_0.mp4", "signal: killed")},
       .runs = 8},
      // A join that fails after writing part of its MP4: the unfinished MP4 is removed,
      // the failure is reported as ever, and the list file goes too.
      {.name = "JoinFailsAfterWritingPart",
       .files = PlainSession,
       .script = [](FakeFfmpeg& f) { f.PartialOutputThenFail(2, 1); },
       .log = {ProbeLine(kA0), Join("S1_cam_0.mp4"), kPlainJoinFailed},
       .runs = 2},
      // An older MP4 under the same name stays as it was, whether the failing join never
      // got to write or wrote part of its own: the join writes under another name.
      {.name = "JoinFailsBeforeOpeningAnOlderMp4",
       .files =
           [](const std::string& in) {
             PlainSession(in);
             WriteFile(in + "/../out/S1_cam_0.mp4", "older mp4\n");
           },
       .script = [](FakeFfmpeg& f) { f.FailCall(2, 1); },
       .log = {ProbeLine(kA0), Join("S1_cam_0.mp4"), kPlainJoinFailed},
       .runs = 2},
      {.name = "JoinFailsAfterRewritingAnOlderMp4",
       .files =
           [](const std::string& in) {
             PlainSession(in);
             WriteFile(in + "/../out/S1_cam_0.mp4", "older mp4\n");
           },
       .script = [](FakeFfmpeg& f) { f.PartialOutputThenFail(2, 1); },
       .log = {ProbeLine(kA0), Join("S1_cam_0.mp4"), kPlainJoinFailed},
       .runs = 2},
      // One MP4 per playlist: a failed join is logged and the other playlists still
      // make theirs (their numbers by kept position, 1 is missing).
      {.name = "PerPlaylistJoinFails",
       .files = CallSiteSession,
       .script = [](FakeFfmpeg& f) { f.FailCall(5, 1); },
       .args = {"-ignoreNotExist"},
       .log = kCallSiteCheck +
              std::vector<std::string>{
                  Join("S1_cam_0.mp4"), Join("S1_cam_1.mp4"),
                  JoinFailed("S1_cam_1.mp4", "exit status 1"),
                  "add 2 second black frame in S1_cam_2.mp4", "ffmpeg " + kLostArgs,
                  Join("S1_cam_2.mp4"), OutputLine("S1", "S1_cam_0.mp4"), OutputLine("S1", "S1_cam_2.mp4")},
       .made = {{"out/S1_cam_0.mp4", FakeMp4(4)},
                {"out/S1_cam_2.mp4", FakeMp4(4)}},
       .runs = 7,
       .lists = {{7, ConcatList({{"tmp_S1_2.00.ts", 2}, {kC11, 2}})}}},

      // ---- Only a whole MP4 is reported made ----
      // Segments that are listed and present but cannot be joined count as missing, each
      // with its reason: an empty file, a dangling link, a FIFO (never opened). Without
      // -ignoreNotExist the session is skipped before any ffmpeg run.
      {.name = "UnusableSegmentsAreMissing",
       .files = UnusableSegments,
       .log = kUnusableCheck + std::vector<std::string>{"ignore session: S1"},
       .runs = 0},
      // With it they are filled, as missing segments are.
      {.name = "UnusableSegmentsAreFilled",
       .files = UnusableSegments,
       .args = {"-ignoreNotExist"},
       .log = kUnusableCheck +
              std::vector<std::string>{ProbeLine(kA0), "add 6 second black frame in S1_cam_0.mp4",
                                       RunLine(FillerArgs("6.000000", "tmp_S1_6.00.ts")),
                                       Join("S1_cam_0.mp4"), OutputLine("S1", "S1_cam_0.mp4")},
       .made = Made(10),
       .runs = 3,
       .lists = {{3, ConcatList({{kA0, 2}, {"tmp_S1_6.00.ts", 6}, {kA8, 2}})}}},
      // A segment that ffmpeg could not open in the join (it says so, goes on without it
      // and all after it, and ends well): the MP4 is not made, and the log names the
      // segment with what ffmpeg said.
      {.name = "SegmentUnreadableInTheJoinFails",
       .files = ThreeSegments,
       .script = [](FakeFfmpeg& f) { f.Unopened(2, 2); },
       .log = {ProbeLine(kA0), Join("S1_cam_0.mp4"),
               "failed generate S1_cam_0.mp4 : failed concat ts files :" + kCouldNotRead},
       .runs = 2},
      // With -ignoreNotExist it is taken for lost: joined again with a filler in its place.
      {.name = "SegmentUnreadableInTheJoinIsFilled",
       .files = ThreeSegments,
       .script = [](FakeFfmpeg& f) { f.Unopened(2, 2); },
       .args = {"-ignoreNotExist"},
       .log = {ProbeLine(kA0), Join("S1_cam_0.mp4"),
               kCouldNotRead + "; joining S1_cam_0.mp4 again with black frames in place of what "
                               "could not be read",
               "add 2 second black frame in S1_cam_0.mp4",
               RunLine(FillerArgs("2.000000", "tmp_S1_2.00.ts")), Join("S1_cam_0.mp4"),
               OutputLine("S1", "S1_cam_0.mp4")},
       .made = Made(6),
       .runs = 4,
       .lists = {{4, ConcatList({{kA0, 2}, {"tmp_S1_2.00.ts", 2}, {kA4, 2}})}}},
      // A join that ends well with an MP4 shorter than its plan: not made, an older MP4
      // stays as it was, and the log says how long it came out.
      {.name = "JoinShorterThanItsPlanKeepsTheOlderMp4",
       .files =
           [](const std::string& in) {
             PlainSession(in);
             WriteFile(in + "/../out/S1_cam_0.mp4", "older mp4\n");
           },
       .script = [](FakeFfmpeg& f) { f.Mp4Length(2, 2.02); },
       .log = {ProbeLine(kA0), Join("S1_cam_0.mp4"),
               "failed generate S1_cam_0.mp4 : failed concat ts files :S1_cam_0.mp4 is 2.020000 "
               "seconds long where 4.000000 were planned"},
       .runs = 2},
      // Names with control characters, and a timestamp that is no date, are refused
      // (shown escaped); the playlists that hold them are left out, S1 runs.
      {.name = "ControlCharactersAndDatesThatDoNotExist",
       .files =
           [](const std::string& in) {
             PlainSession(in);
             WriteFile(in + "/S2_c\nam.m3u8", PlaylistText({{kA0}}));
             WriteFile(in + "/S3_cam.m3u8", PlaylistText({{"a\tb_20210304000000000.ts"}}));
             WriteFile(in + "/S4_cam.m3u8", PlaylistText({{"a_20211304000000000.ts"}}));
             Segments(in, {"a\tb_20210304000000000.ts", "a_20211304000000000.ts"});
           },
       .log = std::vector<std::string>{"invalid m3u8 file name : \"S2_c\\nam.m3u8\"",
                                       "error: invalid content in  S3_cam.m3u8 at line 4 : a "
                                       "control character in \"a\\tb_20210304000000000.ts\"",
                                       "error: invalid content in  S4_cam.m3u8 at line 4 : "
                                       "a_20211304000000000.ts"} +
              kPlainLog,
       .made = kPlainMade,
       .runs = 2},
  };
}

// ---- Folder snapshots ----------------------------------------------------------------

using testing::Snapshot;

// The differences between `before` and `after` that the row does not expect.
std::vector<std::string> Unexpected(const Snapshot& before, const Snapshot& after, const Row& row) {
  std::vector<std::string> wrong;
  std::map<std::string, bool> keys;
  for (const auto& [k, v] : before) keys[k] = true;
  for (const auto& [k, v] : after) keys[k] = true;
  for (const auto& [key, unused] : keys) {
    auto b = before.find(key), a = after.find(key);
    const bool gone = std::find(row.gone.begin(), row.gone.end(), key) != row.gone.end();
    auto made = row.made.find(key);
    if (gone) {
      if (b == before.end() || a != after.end()) wrong.push_back("not gone: " + key);
    } else if (made != row.made.end()) {
      if (b != before.end()) {
        wrong.push_back("already there before: " + key);
      } else if (a == after.end() || !a->second.starts_with("file ")) {
        wrong.push_back("not made: " + key);
      } else if (made->second != kAnyContent && a->second.substr(10) != made->second) {
        wrong.push_back("made with other content: " + key + ": " + a->second.substr(10));
      }
    } else if (b == before.end()) {
      wrong.push_back("left behind: " + key + " (" + a->second.substr(0, 60) + ")");
    } else if (a == after.end()) {
      wrong.push_back("removed: " + key);
    } else if (a->second != b->second) {
      wrong.push_back("changed: " + key);
    }
  }
  for (const auto& [key, content] : row.made)
    if (!keys.count(key)) wrong.push_back("not made: " + key);
  return wrong;
}


class HostileTest : public ::testing::TestWithParam<Row> {};

TEST_P(HostileTest, EndToEnd) {
  const Row& row = GetParam();
  TempDir top, control;
  const std::string work = top / "work";
  for (const std::string& d : {work, work + "/in", work + "/out"})
    ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);

  std::unique_ptr<FakeFfmpeg> fake;
  switch (row.tool) {
    case Tool::Fake:
      fake = std::make_unique<FakeFfmpeg>(work, control / "fake");
      fake->PrintStderr(FakeFfmpeg::kEveryCall, testing::kProbeReport);
      row.script(*fake);
      break;
    case Tool::Missing:
      break;
    case Tool::NotExecutable:
      WriteFile(work + "/ffmpeg", "#!/bin/sh\nexit 0\n");
      ASSERT_EQ(::chmod((work + "/ffmpeg").c_str(), 0644), 0);
      break;
    case Tool::Folder:
      ASSERT_EQ(::mkdir((work + "/ffmpeg").c_str(), 0755), 0);
      break;
    case Tool::NotAProgram:
      WriteFile(work + "/ffmpeg", std::string("\x7f"
                                              "ELF garbage\0\1\2",
                                              16));
      ASSERT_EQ(::chmod((work + "/ffmpeg").c_str(), 0755), 0);
      break;
    case Tool::Real:
      if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
      ASSERT_TRUE(testing::LinkRealFfmpeg(work));
      break;
  }
  row.files(work + "/in");
  if (::testing::Test::HasFatalFailure()) return;
  const Snapshot before = TakeSnapshot(top.path());

  std::vector<std::string> argv = {kBin,          "-inputPath", "in/",
                                   "-outputPath", "out/",       "-disableTranscoding"};
  argv.insert(argv.end(), row.args.begin(), row.args.end());
  RunOptions opts;
  opts.stderrMode = StderrMode::Capture;
  opts.cwd = work;
  const ProcessResult r = RunProcess(argv, opts);

  ASSERT_TRUE(r.started) << r.Reason(kBin);
  EXPECT_TRUE(r.exited) << "no crash: " << r.Reason(kBin) << "\n" << r.errOutput;
  EXPECT_EQ(r.exitCode, row.exit) << r.errOutput;
  EXPECT_EQ(r.output, "");
  // The log with the working folder's path left out where it stands in front of another.
  std::vector<std::string> log = LogMessages(r.errOutput, "[raw] ");
  for (std::string& m : log)
    for (size_t at; (at = m.find(work + "/")) != std::string::npos;) m.erase(at, work.size() + 1);
  // A name shortened to fit ends in a hash of the whole name: written as 16 H.
  for (std::string& m : log) m = std::regex_replace(m, std::regex("~[0-9a-f]{16}"), "~" + std::string(16, 'H'));
  EXPECT_EQ(log, row.log) << r.errOutput;
  const std::vector<std::string> wrong = Unexpected(before, TakeSnapshot(top.path()), row);
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);

  if (!fake) return;
  if (row.runs >= 0) {
    EXPECT_EQ(fake->CallCount(), row.runs);
  }
  if (row.calls) {
    EXPECT_EQ(fake->Calls(), *row.calls);
  }
  for (const auto& [call, list] : row.lists) {
    EXPECT_TRUE(fake->HasConcatList(call)) << "call " << call;
    EXPECT_EQ(fake->ConcatList(call), list) << "call " << call;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace recmux
