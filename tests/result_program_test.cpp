// recmux-result over small input folders, with a scripted ./ffmpeg: for each class of
// outcome, its result file says what the run did, and its log and exit status are those
// of recmux over the same folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "base/process.h"
#include "support/background.h"
#include "support/fake_ffmpeg.h"
#include "support/recording.h"
#include "support/testutil.h"
#include "support/tool_runs.h"

namespace recmux {
namespace {

using testing::At;
using testing::FakeFfmpeg;
using testing::LogMessages;
using testing::Lost;
using testing::PlaylistFile;
using testing::ReadFile;
using testing::TempDir;
using Strings = std::vector<std::string>;

const std::string kRecmux = RECMUX_BIN;
const std::string kResult = RECMUX_RESULT_BIN;

// A working folder with in/, out/ and the fake ./ffmpeg, which reports a 160x120 25 fps
// video and 48 kHz stereo audio stream when probed; the result file lies outside it.
struct Folder {
  // Builds the input before any program runs. A segment marked as not present still gets its line
  // in the playlist but no file in in/, which is how a test makes a lost segment.
  explicit Folder(const std::vector<PlaylistFile>& playlists, const Strings& extra = {}) {
    ::mkdir((dir / "in").c_str(), 0755);
    ::mkdir((dir / "out").c_str(), 0755);
    // The report goes out on every call, joins included, so no call needs its own script; a test
    // then adds only the call that fails or sleeps.
    fake.PrintStderr(FakeFfmpeg::kEveryCall, testing::kProbeReport);
    for (const PlaylistFile& p : playlists) {
      for (const testing::Seg& s : p.segs)
        if (s.present) testing::WriteFile(dir / ("in/" + s.name), "segment\n");
      testing::WriteFile(dir / ("in/" + p.name), testing::PlaylistText(p.segs));
    }
    // These playlists carry a valid text without segments, so the name is what sets them apart
    // from the others.
    for (const std::string& f : extra) testing::WriteFile(dir / ("in/" + f), testing::PlaylistText({}));
  }
  // Both programs get the same arguments apart from -result, which only recmux-result receives;
  // this is what makes their logs and ffmpeg calls comparable.
  Strings Argv(const std::string& bin, const Strings& args) const {
    Strings argv = {bin};
    if (bin == kResult) argv.push_back("-result=" + (top / "r.json"));
    argv.insert(argv.end(), {"-inputPath=in/", "-outputPath=out/"});
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  // The working directory is the folder itself, so in/, out/ and ./ffmpeg resolve there and two
  // folders give the same relative paths. UTC makes the time in a segment's name, such as
  // 20261215100000000, come out as 10:00:00.000Z in the result.
  ProcessResult Run(const std::string& bin, const Strings& args) const {
    RunOptions opts;
    opts.stderrMode = StderrMode::Capture;
    opts.cwd = dir.path();
    opts.env = {"TZ=UTC"};
    return RunProcess(Argv(bin, args), opts);
  }
  std::string Result() const { return ReadFile(top / "r.json"); }

  // Members are built in the order declared: fake takes its paths from dir and top, so it must
  // stay below them.
  TempDir top, dir;
  FakeFfmpeg fake{dir.path(), top / "fake"};
};

struct Case {
  const char* what;
  std::vector<PlaylistFile> playlists;
  Strings args = {};
  Strings extra = {};   // playlists that list nothing
  // Counted from 1; 0 lets every call succeed.
  int failCall = 0;     // this ffmpeg call exits with status 1
  int exitCode = 0;
  Strings want;         // parts of the result file, each as written there
  Strings wantNot = {};  // parts it must not hold
};

// GoogleTest finds this by its name and prints the case's label; without it a failure would show
// the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Offsets are in milliseconds: segments at 0 and 2000, two seconds each, give the 4.000000 planned
// seconds of the first case.
const PlaylistFile kS1 = {"S1_cam.m3u8", {At("S1_cam", 0), At("S1_cam", 2000)}};
// Starts at 4000, just where kS1 ends, so the two playlists neither overlap nor leave a gap.
const PlaylistFile kS1Backup = {"bak0_S1_cam.m3u8", {At("bak0_S1_cam", 4000)}};

const Case kCases[] = {
    {.what = "MP4 made",
     .playlists = {kS1},
     .args = {"-concatM3u8"},
     .want = {R"("status":"done","exit_status":0,"signal":null,"fatal":null,"stopped":null,)"
              R"("left_out":[],"sessions":[{"id":"S1","status":"done","skipped":null,"missing":[],)"
              R"("failure":null,"mp4":[{"name":"S1_cam_0.mp4","made":true,"start":"2026-12-15T10:00:00.000Z",)"
              R"("planned_seconds":4.000000,"measured_seconds":4.000000,"duration_seconds":4.000000,)"
              R"("filled_seconds":0.000000,"filled":{"lost":0,"unreadable":0,"refused":0},"failure":null}]}]})"}},
    {.what = "MP4 failed",
     .playlists = {kS1, kS1Backup},
     .failCall = 4,  // probe, probe, join S1_cam_0, join S1_cam_1
     .want = {R"("status":"failed",)", R"({"id":"S1","status":"failed","skipped":null,"missing":[],"failure":null,)",
              R"({"name":"S1_cam_0.mp4","made":true,)",
              R"({"name":"S1_cam_1.mp4","made":false,)",
              R"("failure":{"kind":"tool","message":"failed generate S1_cam_1.mp4 : failed concat ts files :failed exec command ffmpeg: )"}},
    {.what = "session failed",
     .playlists = {kS1},
     .args = {"-concatM3u8"},
     .failCall = 2,
     .want = {R"("status":"failed",)", R"({"id":"S1","status":"failed","skipped":null,"missing":[],"failure":{"kind":"tool",)",
              R"("message":"failed generate S1_cam_0.mp4 : failed concat ts files :failed exec command ffmpeg: )",
              R"({"name":"S1_cam_0.mp4","made":false,)"},
     .wantNot = {R"("made":true)"}},
    {.what = "session skipped, a missing segment named with byte 0xff",
     .playlists = {{"S3_cam.m3u8", {At("S3_cam", 0), Lost("S3_c\xffm", 2000)}}, kS1},
     .want = {R"("status":"failed",)",
              R"({"id":"S3","status":"skipped","skipped":{"why":"missing segments"},)"
              R"("missing":[{"playlist":"S3_cam.m3u8","message":"S3_cam.m3u8 missing 1 ts files",)"
              R"("segments":[{"name":"S3_c\udcffm_20261215100002000.ts","why":"not in the folder"}]}],)"
              R"("failure":null,"mp4":[]})",
              R"({"id":"S1","status":"done",)"}},
    {.what = "playlist left out",
     .playlists = {kS1},
     .extra = {"a\x01" "b_cam.m3u8"},
     .want = {R"("status":"failed",)",
              R"("left_out":[{"playlist":"a\u0001b_cam.m3u8","why":"invalid m3u8 file name : \"a\\x01b_cam.m3u8\""}],)",
              R"({"id":"S1","status":"done",)"}},
    {.what = "fatal stop",
     .playlists = {{"S1_cam.m3u8", {Lost("S1_cam", 0)}}},
     .exitCode = 2,
     .want = {R"("status":"fatal","exit_status":2,"signal":null,"fatal":"there is no ts file : in/",)"
              R"("stopped":null,"left_out":[],"sessions":[]})"}},
};

class ResultProgramTest : public ::testing::TestWithParam<Case> {};

TEST_P(ResultProgramTest, SaysWhatTheRunDidAsRecmuxLogsIt) {
  const Case& c = GetParam();
  // Each program gets its own folder, so neither sees the other's MP4s or adds to the other's
  // count of ffmpeg calls.
  Folder plain(c.playlists, c.extra), result(c.playlists, c.extra);
  // The same call fails in both folders, otherwise the comparison of logs and calls below would
  // not hold.
  for (Folder* f : {&plain, &result})
    if (c.failCall) f->fake.FailCall(c.failCall, 1);

  const ProcessResult a = plain.Run(kRecmux, c.args);
  const ProcessResult b = result.Run(kResult, c.args);
  EXPECT_TRUE(a.exited && a.exitCode == c.exitCode) << a.Reason(kRecmux) << a.errOutput;
  EXPECT_TRUE(b.exited && b.exitCode == c.exitCode) << b.Reason(kResult) << b.errOutput;
  EXPECT_EQ(LogMessages(b.errOutput), LogMessages(a.errOutput));
  EXPECT_EQ(result.fake.Calls(), plain.fake.Calls());

  const std::string json = result.Result();
  EXPECT_TRUE(json.starts_with(R"({"format":"recmux-result","version":1,"host":")")) << json;
  EXPECT_TRUE(json.ends_with("}\n")) << json;
  // The first newline is also the last character, so the whole result is a single line.
  EXPECT_EQ(json.find('\n'), json.size() - 1) << json;
  // The start time changes with each run, so only the century of its year is checked.
  EXPECT_NE(json.find(R"("input":"in/","output":"out/","started":"20)"), std::string::npos) << json;
  for (const std::string& part : c.want) EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  for (const std::string& part : c.wantNot) EXPECT_EQ(json.find(part), std::string::npos) << part << "\n" << json;
  // Nothing but the result may remain beside it, such as a temporary file used while writing.
  EXPECT_EQ(testing::ListDir(result.top.path()), (Strings{"fake", "r.json"}));
}

INSTANTIATE_TEST_SUITE_P(Classes, ResultProgramTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, and must
                           // differ within the suite. The label is cut at its first comma, so
                           // "session skipped, a missing segment..." becomes session_skipped; the
                           // words before the comma must therefore be unique.
                           for (const char* p = info.param.what; *p && *p != ','; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// A SIGTERM during the join: the result says the run was stopped, what the stop removed,
// and the process ends by the signal, as recmux does.
TEST(ResultProgramStopTest, StoppedBySignal) {
  Folder f({kS1});
  // Call 1 is the probe and call 2 the join. Its 60 seconds outlast the 30 second wait below, so a
  // program that let ffmpeg finish before stopping would fail the test.
  f.fake.SleepCall(2, 60);
  testing::Background tool(f.Argv(kResult, {"-concatM3u8"}), f.dir.path(), f.top / "log");
  // The signal must wait until the join has started; sent earlier, it would hit the probe, before
  // the list file checked below is sure to exist.
  ASSERT_TRUE(testing::WaitUntil([&] { return f.fake.StartedPid(2) != 0; }, 30)) << ReadFile(f.top / "log");
  tool.Signal(SIGTERM);
  ASSERT_TRUE(tool.Wait(30));
  EXPECT_EQ(tool.TermSignal(), SIGTERM);
  const std::string json = f.Result();
  // A run ended by a signal has no exit status, so that field is null and the signal is named
  // instead. The removed path is matched only up to its varying part; the next check covers its
  // end.
  EXPECT_NE(json.find(R"("status":"stopped","exit_status":null,"signal":"SIGTERM","fatal":null,)"
                      R"("stopped":{"signal":"SIGTERM","removed":["out/.recmux-)"),
            std::string::npos) << json;
  EXPECT_NE(json.find(R"(tmp_S1_cam_0.mp4.txt")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("sessions":[{"id":"S1","status":"stopped",)"), std::string::npos) << json;
  // 28 is the length of the expected text with its trailing space; the removed paths after it
  // vary. It must be the last message logged.
  EXPECT_EQ(LogMessages(ReadFile(f.top / "log")).back().substr(0, 28), "stopped by SIGTERM, removed ");
}

}  // namespace
}  // namespace recmux
