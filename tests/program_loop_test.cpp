// The built program over small input folders, with a scripted ./ffmpeg in its working
// folder: the log lines of the session loop in order, the exit status, the argument
// vectors that reach ffmpeg, the concat lists and the temporary files left behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "base/process.h"
#include "support/fake_ffmpeg.h"
#include "support/recording.h"
#include "support/testutil.h"
#include "support/tool_runs.h"

namespace recmux {
namespace {

using testing::At;
using testing::CutArgs;
using testing::CutCopyArgs;
using testing::FakeFfmpeg;
using testing::FillerArgs;
using testing::JoinArgs;
using testing::ListDir;
using testing::LogMessages;
using testing::Lost;
using testing::PlaylistFile;
using testing::ProbeArgs;
using testing::ProbeLine;
using testing::RunLine;
using testing::Seg;
using testing::TempDir;
using Strings = std::vector<std::string>;

const std::string kBin = RECMUX_BIN;

// One expected step of a run: a log line and, for a run of ffmpeg, its argument vector.
struct Step {
  Strings argv;  // empty for a plain log line
  std::string line;
};

Step Line(const std::string& text) { return {{}, text}; }

Step Probe(const std::string& seg) { return {ProbeArgs(seg), ProbeLine(seg)}; }

// A black and silent filler of the fake's probed layout (160x120, 25 fps, 48 kHz stereo).
Step Filler(const std::string& secondsText, const std::string& name) {
  const Strings argv = FillerArgs(secondsText, name);
  return {argv, RunLine(argv)};
}

// The two runs of a cut: the re-encoded copy, then the cut of its first `lengthText` s.
Step CutCopy(const std::string& seg) { return {CutCopyArgs(seg), RunLine(CutCopyArgs(seg)) + " "}; }
Step Cut(const std::string& seg, const std::string& lengthText) {
  const Strings argv = CutArgs(seg, lengthText);
  return {argv, RunLine(argv) + " "};
}

Step Join(const std::string& mp4) { return {JoinArgs(mp4), RunLine(JoinArgs(mp4))}; }

Step Output(const std::string& sid, const std::string& mp4) {
  return Line(testing::OutputLine(sid, mp4));
}

Strings LinesOf(const std::vector<Step>& steps) {
  Strings out;
  for (const Step& s : steps) out.push_back(s.line);
  return out;
}
std::vector<Strings> CallsOf(const std::vector<Step>& steps) {
  std::vector<Strings> out;
  for (const Step& s : steps)
    if (!s.argv.empty()) out.push_back(s.argv);
  return out;
}

// An entry of a concat list here: every segment lasts 2 s, so that is the default length.
struct Listed : testing::ListEntry {
  Listed(const char* n, double s = 2) : ListEntry(n, s) {}
  Listed(std::string n, double s = 2) : ListEntry(std::move(n), s) {}
};
using Entries = std::vector<Listed>;

std::string ListOf(const Entries& entries) {
  return testing::ConcatList(std::vector<testing::ListEntry>(entries.begin(), entries.end()));
}

// One working folder: the input folder in/, the output folder out/ and the fake ./ffmpeg,
// which reports a 160x120 25 fps video and 48 kHz stereo audio stream when probed.
class Workspace {
 public:
  Workspace() {
    ::mkdir((dir / "in").c_str(), 0755);
    ::mkdir((dir / "out").c_str(), 0755);
    fake.PrintStderr(FakeFfmpeg::kEveryCall, testing::kProbeReport);
  }

  // Writes the playlists into in/ with a small file for each present segment, and
  // remembers every name written.
  void MakeFolder(const std::vector<PlaylistFile>& playlists, const Strings& extraFiles = {}) {
    for (const PlaylistFile& p : playlists) {
      for (const Seg& s : p.segs)
        if (s.present) Write(s.name, "segment\n");
      Write(p.name, testing::PlaylistText(p.segs));
    }
    for (const std::string& f : extraFiles) Write(f);
  }

  // Runs the program in the working folder under UTC (segment names are local times).
  ProcessResult Recmux(Strings args) const {
    args.insert(args.begin(), kBin);
    RunOptions opts;
    opts.stderrMode = StderrMode::Capture;
    opts.cwd = dir.path();
    opts.env = {"TZ=UTC"};
    return RunProcess(args, opts);
  }

  // The names that the input folder held before the run, plus `more`, sorted.
  Strings InputFilesWith(const Strings& more = {}) const {
    std::set<std::string> all(written_.begin(), written_.end());
    all.insert(more.begin(), more.end());
    return Strings(all.begin(), all.end());
  }

  TempDir dir;
  FakeFfmpeg fake{dir.path()};

 private:
  void Write(const std::string& name, const std::string& content = "") {
    testing::WriteFile(dir / ("in/" + name), content);
    written_.push_back(name);
  }
  Strings written_;
};


// One run of the program over a folder, and what it must show.
struct Case {
  const char* what;
  std::vector<PlaylistFile> playlists = {};
  Strings extraFiles = {};  // further empty files in in/
  Strings args = {};
  int failCall = 0;                                    // this ffmpeg call exits with status 1
  std::pair<int, std::string> deleteOnCall = {0, ""};  // this call deletes this file first
  std::vector<std::vector<Step>> steps = {};           // the log lines and calls, in order
  std::vector<std::pair<int, Entries>> lists = {};     // call number -> its concat list
  int exitCode = 0;
};

void RunCase(const Case& c) {
  SCOPED_TRACE(c.what);
  Workspace w;
  w.MakeFolder(c.playlists, c.extraFiles);
  if (c.failCall) w.fake.FailCall(c.failCall, 1);
  if (c.deleteOnCall.first) w.fake.DeleteFile(c.deleteOnCall.first, c.deleteOnCall.second);

  ProcessResult r = w.Recmux(c.args);

  std::vector<Step> steps;
  for (const auto& part : c.steps) steps.insert(steps.end(), part.begin(), part.end());
  EXPECT_TRUE(r.exited && r.exitCode == c.exitCode) << r.Reason(kBin);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(LogMessages(r.errOutput), LinesOf(steps));
  EXPECT_EQ(w.fake.Calls(), CallsOf(steps));
  for (const auto& [call, names] : c.lists) {
    EXPECT_TRUE(w.fake.HasConcatList(call)) << "call " << call;
    EXPECT_EQ(w.fake.ConcatList(call), ListOf(names)) << "call " << call;
  }
  // Fillers, cut segments, the cutter's copies and the concat lists are all gone, the
  // concat list of a failed join too.
  EXPECT_EQ(ListDir(w.dir / "in"), w.InputFilesWith());
}

std::string FailedJoin(const std::string& mp4) {
  return testing::JoinFailed(mp4, JoinArgs(mp4), "exit status 1");
}

std::string FailedDelete(const std::string& name) {
  return "failed delete temp file " + name + " : remove " + testing::kWork + name +
         ": no such file or directory";
}

const Strings kSessionArgs = {"-inputPath=in/", "-outputPath=out/", "-concatM3u8"};

Strings With(Strings args, const Strings& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Session S1 misses a segment in both of its playlists; session S2 is complete.
const std::vector<PlaylistFile> kTwoSessions = {
    {"S1_cam.m3u8", {Lost("S1_cam", 0), At("S1_cam", 2000)}},
    {"bak0_S1_cam.m3u8", {Lost("bak0_S1_cam", 4000)}},
    {"S2_cam.m3u8", {At("S2_cam", 0)}},
};

TEST(LoopTest, SessionsSkippedRunAndFatalStops) {
  const std::string a = At("S1_cam", 0).name, b = At("S1_cam", 2000).name;
  const std::string c = At("bak0_S1_cam", 4000).name, d = At("S2_cam", 0).name;
  const std::vector<Step> s1Missing = {
      Line("S1_cam.m3u8 missing ts file: " + a), Line("S1_cam.m3u8 missing 1 ts files"),
      Line("bak0_S1_cam.m3u8 missing ts file: " + c), Line("bak0_S1_cam.m3u8 missing 1 ts files")};
  const std::vector<Step> s2Run = {Probe(d), Join("S2_cam_0.mp4"), Output("S2", "S2_cam_0.mp4")};
  const Strings strategy1 = With(kSessionArgs, {"-concatStrategy=1"});

  const Case cases[] = {
      // Both playlists go through the presence check, then S1 alone is skipped and the
      // loop goes on with S2.
      {.what = "missing segments",
       .playlists = kTwoSessions,
       .args = strategy1,
       .steps = {s1Missing, {Line("ignore session: S1")}, s2Run},
       .lists = {{2, {d}}}},
      // S1 is run all the same: the lost first segment becomes a 2 s filler ahead of the
      // present one; the lost backup segment at the end gets none.
      {.what = "missing segments with -ignoreNotExist",
       .playlists = kTwoSessions,
       .args = With(strategy1, {"-ignoreNotExist"}),
       .steps = {s1Missing,
                 {Probe(b), Line("add 2 second black frame in S1_cam_0.mp4"),
                  Filler("2.000000", "tmp_S1_2.00.ts"), Join("S1_cam_0.mp4"),
                  Output("S1", "S1_cam_0.mp4")},
                 s2Run},
       .lists = {{3, {"tmp_S1_2.00.ts", b}}, {5, {d}}}},
      // Segment files but no playlist: no session, nothing logged.
      {.what = "no playlist",
       .playlists = {},
       .extraFiles = {a},
       .args = {"-inputPath=in/", "-outputPath=out/"}},
      // Playlists but no segment file: the fatal stop.
      {.what = "no segment file",
       .playlists = {{"S1_cam.m3u8", {Lost("S1_cam", 0)}}},
       .args = {"-inputPath=in/", "-outputPath=out/"},
       .steps = {{Line("there is no ts file : in/"), Line("panic: there is no ts file : in/"),
                  Line("")}},
       .exitCode = 2},
      // Paths without their trailing slash name the same folders: the run is the first
      // case's, the playlists read from in/ and the MP4 written into out/.
      {.what = "paths without a trailing slash",
       .playlists = kTwoSessions,
       .args = {"-inputPath=in", "-outputPath=out", "-concatM3u8", "-concatStrategy=1"},
       .steps = {s1Missing, {Line("ignore session: S1")}, s2Run},
       .lists = {{2, {d}}}},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(LoopTest, TemporaryFilesAreDeletedBeforeTheResult) {
  const std::string a = At("S1_cam", 0).name, b = At("S1_cam", 2000).name;
  const std::string c = At("bak0_S1_cam", 5500).name, d = At("bak1_S1_cam", 9000).name;
  // A main playlist ending at 4 s and a backup starting at 5.5 s: a 1.5 s filler.
  const std::vector<PlaylistFile> gap = {
      {"S1_cam.m3u8", {At("S1_cam", 0), At("S1_cam", 2000)}},
      {"bak0_S1_cam.m3u8", {At("bak0_S1_cam", 5500)}},
  };
  // Each playlist's first segment is probed.
  const std::vector<Step> gapRun = {Probe(a), Probe(c), Filler("1.500000", "tmp_S1_1.50.ts"),
                                    Line("would add 1.50 second black frame between two m3u8s"),
                                    Join("S1_cam_0.mp4")};
  const std::pair<int, std::string> joinDeletesFiller = {4, "out/.recmux-*/tmp_S1_1.50.ts"};

  const Case cases[] = {
      // The deletion comes before the result line: a filler that is already gone when the
      // loop deletes it is reported ahead of the result.
      {.what = "filler gone before the deletion",
       .playlists = gap,
       .args = kSessionArgs,
       .deleteOnCall = joinDeletesFiller,
       .steps = {gapRun, {Line(FailedDelete("tmp_S1_1.50.ts")), Output("S1", "S1_cam_0.mp4")}},
       .lists = {{4, {a, b, {"tmp_S1_1.50.ts", 1.5}, c}}}},
      // Two gaps of 1.5 s share one filler name, listed twice for deletion: the second
      // deletion fails.
      {.what = "two gaps of one length",
       .playlists = {gap[0], gap[1], {"bak1_S1_cam.m3u8", {At("bak1_S1_cam", 9000)}}},
       .args = kSessionArgs,
       .steps = {{Probe(a), Probe(c), Probe(d), Filler("1.500000", "tmp_S1_1.50.ts"),
                  Line("would add 1.50 second black frame between two m3u8s"),
                  Filler("1.500000", "tmp_S1_1.50.ts"),
                  Line("would add 1.50 second black frame between two m3u8s"), Join("S1_cam_0.mp4"),
                  Line(FailedDelete("tmp_S1_1.50.ts")), Output("S1", "S1_cam_0.mp4")}},
       .lists = {{6, {a, b, {"tmp_S1_1.50.ts", 1.5}, c, {"tmp_S1_1.50.ts", 1.5}, d}}}},
      // A lost 2 s segment and a 2 s gap between the playlists: one name, two fillers.
      {.what = "lost stretch as long as a gap",
       .playlists = {{"S1_cam.m3u8", {Lost("S1_cam", 0), At("S1_cam", 2000)}},
                     {"bak0_S1_cam.m3u8", {At("bak0_S1_cam", 6000)}}},
       .args = With(kSessionArgs, {"-ignoreNotExist"}),
       .steps = {{Line("S1_cam.m3u8 missing ts file: " + a), Line("S1_cam.m3u8 missing 1 ts files"),
                  Probe(b), Probe(At("bak0_S1_cam", 6000).name), Filler("2.000000", "tmp_S1_2.00.ts"),
                  Line("would add 2.00 second black frame between two m3u8s"),
                  Line("add 2 second black frame in S1_cam_0.mp4"),
                  Filler("2.000000", "tmp_S1_2.00.ts"), Join("S1_cam_0.mp4"),
                  Line(FailedDelete("tmp_S1_2.00.ts")), Output("S1", "S1_cam_0.mp4")}},
       .lists = {{5, {"tmp_S1_2.00.ts", b, "tmp_S1_2.00.ts", At("bak0_S1_cam", 6000).name}}}},
      // The session-wide join fails after the filler was made: the filler is deleted all
      // the same (here found gone), before the error line; the concat list goes too.
      {.what = "failed join, filler gone before the deletion",
       .playlists = gap,
       .args = kSessionArgs,
       .failCall = 4,
       .deleteOnCall = joinDeletesFiller,
       .steps = {gapRun,
                 {Line(FailedDelete("tmp_S1_1.50.ts")),
                  Line("run session S1 error: " + FailedJoin("S1_cam_0.mp4"))}},
       .lists = {{4, {a, b, {"tmp_S1_1.50.ts", 1.5}, c}}}},
      {.what = "failed join",
       .playlists = gap,
       .args = kSessionArgs,
       .failCall = 4,
       .steps = {gapRun, {Line("run session S1 error: " + FailedJoin("S1_cam_0.mp4"))}}},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(LoopTest, OnePerPlaylistReportsEachMp4) {
  const std::string a = At("S1_cam", 0).name, b = At("S1_cam", 2000).name;
  const std::string c = At("bak0_S1_cam", 3000).name;
  const std::vector<PlaylistFile> two = {
      {"S1_cam.m3u8", {At("S1_cam", 0), At("S1_cam", 2000)}},
      {"bak0_S1_cam.m3u8", {At("bak0_S1_cam", 3000)}},
  };
  const Case cases[] = {
      // Two MP4s, two result lines in their order.
      {.what = "both joins succeed",
       .playlists = two,
       .args = {"-inputPath=in/", "-outputPath=out/"},
       .steps = {{Probe(a), Probe(c), Join("S1_cam_0.mp4"), Join("S1_cam_1.mp4"),
                  Output("S1", "S1_cam_0.mp4"), Output("S1", "S1_cam_1.mp4")}},
       .lists = {{3, {a, b}}, {4, {c}}}},
      // A failed join is logged by the run and skipped; the other MP4 keeps its number.
      {.what = "the first join fails",
       .playlists = two,
       .args = {"-inputPath=in/", "-outputPath=out/"},
       .failCall = 3,
       .steps = {{Probe(a), Probe(c), Join("S1_cam_0.mp4"), Line(FailedJoin("S1_cam_0.mp4")),
                  Join("S1_cam_1.mp4"), Output("S1", "S1_cam_1.mp4")}},
       .lists = {{3, {a, b}}, {4, {c}}}},
  };
  for (const Case& c : cases) RunCase(c);
}

// A main playlist of two 2 s segments (0 to 4 s) and a backup of one starting at
// `backupMs`: the planner's thresholds of one second.
TEST(LoopTest, OverlapsAndGapsAtOneSecond) {
  const std::string a = At("S1_cam", 0).name, b = At("S1_cam", 2000).name;
  struct Row {
    const char* what;
    int backupMs;
    std::vector<Step> planned;  // the planner's calls and lines
    Entries joined;             // after a: the rest of the concat list
  } rows[] = {
      {"overlap of exactly 1 s: kept", 3000, {}, {b}},
      // The cut piece is given its cut length.
      {"overlap of 1.001 s: cut", 2999, {CutCopy(b), Cut(b, "0.999000")}, {{"cut_" + b, 0.999}}},
      {"overlap of 1.5 s: cut", 2500, {CutCopy(b), Cut(b, "0.500000")}, {{"cut_" + b, 0.5}}},
      {"gap of exactly 1 s: no filler", 5000, {}, {b}},
      // The name has two decimals; the length is the 32-bit gap widened.
      {"gap of 1.001 s: filler",
       5001,
       {Filler("1.001000", "tmp_S1_1.00.ts"),
        Line("would add 1.00 second black frame between two m3u8s")},
       {b, {"tmp_S1_1.00.ts", 1.001}}},
      {"gap of 1.5 s: filler",
       5500,
       {Filler("1.500000", "tmp_S1_1.50.ts"),
        Line("would add 1.50 second black frame between two m3u8s")},
       {b, {"tmp_S1_1.50.ts", 1.5}}},
  };
  for (const Row& row : rows) {
    const Seg backup = At("bak0_S1_cam", row.backupMs);
    Entries list = {a};
    list.insert(list.end(), row.joined.begin(), row.joined.end());
    list.push_back(backup.name);
    const int joinCall = 3 + static_cast<int>(CallsOf(row.planned).size());
    RunCase(
        {.what = row.what,
         .playlists = {{"S1_cam.m3u8", {At("S1_cam", 0), At("S1_cam", 2000)}},
                       {"bak0_S1_cam.m3u8", {backup}}},
         .args = kSessionArgs,
         .steps = {{Probe(a), Probe(backup.name)}, row.planned,
                   {Join("S1_cam_0.mp4"), Output("S1", "S1_cam_0.mp4")}},
         .lists = {{joinCall, list}}});
  }
}

}  // namespace
}  // namespace recmux
