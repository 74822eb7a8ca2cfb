// Stopping a run from outside. The built program runs over a small input folder while
// the fake ffmpeg sleeps in one of its runs; the test then sends SIGINT to the program's
// whole process group (as a terminal's Ctrl-C does), or SIGTERM, SIGHUP or SIGKILL to the
// program alone, or starts a second run on the same folder. Every wait is for an
// observable event (the fake's start marker, a log line, the program's end) with a
// generous time limit; no fixed pause decides an outcome.
//
// After a stop, the folders are compared with their state before the run: the inputs
// byte for byte, nothing left in the input folder, only finished MP4 files in the output
// folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/process.h"
#include "support/background.h"
#include "support/fake_ffmpeg.h"
#include "support/sample_media.h"
#include "support/snapshot.h"
#include "support/testutil.h"
#include "support/tool_runs.h"

namespace recmux {
namespace {

using testing::Background;
using testing::Differences;
using testing::FakeFfmpeg;
using testing::LogMessages;
using testing::ReadFile;
using testing::TakeSnapshot;
using testing::TempDir;
using testing::WaitUntil;
using testing::WriteFile;
using Strings = std::vector<std::string>;

const std::string kBin = RECMUX_BIN;

// Generous limits for events that take well under a second on an idle machine.
constexpr double kStartLimit = 60;
constexpr double kEndLimit = 60;
// How long a sleeping fake call waits at most; far beyond any test's wait.
constexpr int kSleep = 120;

// How ffmpeg describes a small segment with video and audio; the fake prints it on
// every run, so every probe finds both streams.
const char kStreams[] =
    "  Stream #0:0[0x100]: Video: h264 (High), yuv420p(progressive), 160x120, 25 fps, 25 tbr\n"
    "  Stream #0:1[0x101]: Audio: aac (LC), 48000 Hz, stereo, fltp, 130 kb/s\n";

// ---- Input folders ------------------------------------------------------------------

// A playlist listing `names`, 2 s each.
std::string Playlist(const Strings& names) {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n";
  for (const std::string& n : names) text += "#EXTINF:2.000,\n" + n + "\n";
  return text;
}

void Segments(const std::string& in, const Strings& names) {
  for (const std::string& n : names) WriteFile(in + "/" + n, "segment " + n + "\n");
}

const std::string kA0 = "a_20210304000000000.ts", kA2 = "a_20210304000002000.ts";

// S1: one playlist of two present segments. Runs: 1 probe, 2 join into S1_cam_0.mp4.
void PlainSession(const std::string& in) {
  WriteFile(in + "/S1_cam.m3u8", Playlist({kA0, kA2}));
  Segments(in, {kA0, kA2});
}

// S1 reaching every kind of ffmpeg run, with -concatM3u8 -ignoreNotExist: the main
// playlist (a0, a2) overlaps backup 0 (b2.5, b4.5) by 1.5 s, backup 1 starts 2.5 s after
// backup 0 ends and misses its first segment c9. Runs: 1-3 the probes of a0, b2.5 and
// c11, 4 the cutter's copy of a2, 5 its cut, 6 the gap filler, 7 the filler for c9, 8 the
// join into S1_cam_0.mp4. Without -concatM3u8 each playlist is joined on its own: 1-3 the
// probes, 4-5 the joins into S1_cam_0.mp4 and S1_cam_1.mp4, 6 the filler for c9, 7 the
// join into S1_cam_2.mp4.
const std::string kB25 = "b_20210304000002500.ts", kB45 = "b_20210304000004500.ts";
const std::string kC9 = "c_20210304000009000.ts", kC11 = "c_20210304000011000.ts";
void CallSiteSession(const std::string& in) {
  WriteFile(in + "/S1_cam.m3u8", Playlist({kA0, kA2}));
  WriteFile(in + "/bak0_S1_cam.m3u8", Playlist({kB25, kB45}));
  WriteFile(in + "/bak1_S1_cam.m3u8", Playlist({kC9, kC11}));
  Segments(in, {kA0, kA2, kB25, kB45, kC11});
}

// A test's folders: TOP/work is the working folder with ./ffmpeg (the fake), in/ and
// out/; the fake's control folder and the program's log lie outside TOP.
struct Work {
  Work() {
    for (const std::string& d : {work, work + "/in", work + "/out"}) ::mkdir(d.c_str(), 0755);
    fake = std::make_unique<FakeFfmpeg>(work, control / "fake");
    fake->PrintStderr(FakeFfmpeg::kEveryCall, kStreams);
  }
  // The program's argument vector: in/ into out/, stream copy, then `extra`.
  Strings Argv(const Strings& extra = {}) const {
    Strings argv = {kBin, "-inputPath", "in/", "-outputPath", "out/", "-disableTranscoding"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  std::unique_ptr<Background> Start(const Strings& extra = {}, int errFd = -1) {
    return std::make_unique<Background>(Argv(extra), work, logPath, errFd);
  }
  Strings Log() const { return LogMessages(ReadFile(logPath)); }
  bool LogHas(const std::string& message) const {
    for (const std::string& m : Log())
      if (m == message) return true;
    return false;
  }

  TempDir top, control;
  const std::string work = top / "work";
  const std::string logPath = control / "log";
  std::unique_ptr<FakeFfmpeg> fake;
};

// ---- A signal while a run of ffmpeg is in progress ------------------------------------

struct StopRow {
  const char* name;
  std::function<void(const std::string& in)> files;
  Strings args = {};  // after -inputPath in/ -outputPath out/ -disableTranscoding
  int call;      // the fake run that sleeps and is interrupted
  int sig;
  bool group;             // to the whole process group (Ctrl-C), else to the program alone
  bool noOutput = false;  // the interrupted run writes nothing (never opened its output)
  std::string last;       // the program's last log message
  // The files made by the run that stay (finished MP4 files), with their content.
  std::map<std::string, std::string> kept = {};
};

void PrintTo(const StopRow& row, std::ostream* os) { *os << row.name; }

const Strings kCallSites = {"-concatM3u8", "-ignoreNotExist"};
// The run's work folder (support/tool_runs.h), where the session's files are made.
const std::string& kWork = testing::kWork;
const std::string kSessionTemps =
    kWork + "cut_" + kA2 + " " + kWork + "tmp_S1_2.50.ts " + kWork + "tmp_S1_2.00.ts";

const StopRow kStopRows[] = {
    // Ctrl-C during the join: the fillers, the cut piece, the list file and the MP4 that
    // the join was finishing go; the fake got SIGINT from the "terminal".
    {.name = "CtrlCDuringTheJoin",
     .files = CallSiteSession,
     .args = kCallSites,
     .call = 8,
     .sig = SIGINT,
     .group = true,
     .last = "stopped by SIGINT, removed [" + kSessionTemps +
             " " + kWork + "tmp_S1_cam_0.mp4.txt " + kWork + "S1_cam_0.mp4]"},
    // SIGTERM to the program alone (a service manager, timeout): it passes SIGTERM on to
    // the join and removes the same files.
    {.name = "SigtermDuringTheJoin",
     .files = CallSiteSession,
     .args = kCallSites,
     .call = 8,
     .sig = SIGTERM,
     .group = false,
     .last = "stopped by SIGTERM, removed [" + kSessionTemps +
             " " + kWork + "tmp_S1_cam_0.mp4.txt " + kWork + "S1_cam_0.mp4]"},
    // The cutter's first run: its intermediate copy goes.
    {.name = "SigtermDuringTheCuttersCopy",
     .files = CallSiteSession,
     .args = kCallSites,
     .call = 4,
     .sig = SIGTERM,
     .group = false,
     .last = "stopped by SIGTERM, removed [" + kWork + "temp_" + kA2 + "]"},
    // The cutter's second run: the intermediate copy and the unfinished cut piece go.
    {.name = "CtrlCDuringTheCut",
     .files = CallSiteSession,
     .args = kCallSites,
     .call = 5,
     .sig = SIGINT,
     .group = true,
     .last = "stopped by SIGINT, removed [" + kWork + "temp_" + kA2 + " " + kWork + "cut_" + kA2 + "]"},
    // A filler: the pieces made so far and the unfinished filler go.
    {.name = "SighupDuringAFiller",
     .files = CallSiteSession,
     .args = kCallSites,
     .call = 7,
     .sig = SIGHUP,
     .group = false,
     .last = "stopped by SIGHUP, removed [" + kSessionTemps + "]"},
    // The probe writes nothing: nothing to remove.
    {.name = "SigtermDuringTheProbe",
     .files = CallSiteSession,
     .args = kCallSites,
     .call = 1,
     .sig = SIGTERM,
     .group = false,
     .last = "stopped by SIGTERM, nothing removed"},
    // One MP4 per playlist: the MP4 finished earlier in the run stays.
    {.name = "SigtermDuringTheSecondJoinKeepsTheFirstMp4",
     .files = CallSiteSession,
     .args = {"-ignoreNotExist"},
     .call = 5,
     .sig = SIGTERM,
     .group = false,
     .last = "stopped by SIGTERM, removed [" + kWork + "tmp_S1_cam_1.mp4.txt " + kWork + "S1_cam_1.mp4]",
     .kept = {{"out/S1_cam_0.mp4", testing::FakeMp4(4)}}},
    // An older MP4 under the join's name that the interrupted join never opened stays.
    {.name = "SigtermDuringAJoinThatNeverOpenedAnOlderMp4",
     .files =
         [](const std::string& in) {
           PlainSession(in);
           WriteFile(in + "/../out/S1_cam_0.mp4", "older mp4\n");
         },
     .call = 2,
     .sig = SIGTERM,
     .group = false,
     .noOutput = true,
     .last = "stopped by SIGTERM, removed [" + kWork + "tmp_S1_cam_0.mp4.txt]"},
};

class StopTest : public ::testing::TestWithParam<StopRow> {};

TEST_P(StopTest, LeavesTheFoldersClean) {
  const StopRow& row = GetParam();
  Work w;
  row.files(w.work + "/in");
  w.fake->SleepCall(row.call, kSleep);
  if (row.noOutput) w.fake->NoOutput(row.call);
  const testing::Snapshot before = TakeSnapshot(w.top.path());

  auto tool = w.Start(row.args);
  ASSERT_TRUE(WaitUntil([&] { return w.fake->StartedPid(row.call) != 0; }, kStartLimit))
      << ReadFile(w.logPath);
  const pid_t fakePid = w.fake->StartedPid(row.call);
  if (row.group)
    tool->SignalGroup(row.sig);
  else
    tool->Signal(row.sig);
  ASSERT_TRUE(tool->Wait(kEndLimit)) << "still running after the signal";

  // Ended by the same signal, after waiting for the fake; no run started after it.
  EXPECT_EQ(tool->TermSignal(), row.sig) << "exit status " << tool->ExitStatus();
  EXPECT_NE(::kill(fakePid, 0), 0) << "the fake still runs";
  EXPECT_EQ(w.fake->CallCount(), row.call);
  // The fake was stopped: by the terminal's SIGINT first, or by the program's SIGTERM.
  const std::string noted = w.fake->Signalled(row.call);
  EXPECT_EQ(noted.substr(0, noted.find('\n')), row.group ? "INT" : "TERM");

  // The usual progress lines, then the one line of the stop; no failure reported.
  const Strings log = w.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), row.last) << ReadFile(w.logPath);
  for (const std::string& m : log) {
    EXPECT_EQ(m.find("fail"), std::string::npos) << m;
    EXPECT_EQ(m.find("error"), std::string::npos) << m;
  }

  // The folders as before, but for the finished MP4 files.
  const testing::Snapshot after = TakeSnapshot(w.top.path());
  Strings expected;
  for (const auto& [path, content] : row.kept) {
    expected.push_back("made: " + path);
    EXPECT_EQ(ReadFile(w.work + "/" + path), content) << path;
  }
  EXPECT_EQ(Differences(before, after), expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, StopTest, ::testing::ValuesIn(kStopRows),
                         [](const ::testing::TestParamInfo<StopRow>& info) {
                           return std::string(info.param.name);
                         });

// ---- Other ways to stop or to collide ---------------------------------------------------

// A stop between two sessions: the first session's MP4 is finished and stays, the second
// session starts nothing more. The signal is sent when the first session's result is
// logged; it is noted either before the second session's probe (which then never starts)
// or during that probe, which sleeps; both leave nothing to remove.
TEST(InterruptTest, StopBetweenSessionsKeepsTheFinishedSession) {
  Work w;
  PlainSession(w.work + "/in");
  const std::string b0 = "b_20210304000000000.ts";
  WriteFile(w.work + "/in/S2_cam.m3u8", Playlist({b0}));
  Segments(w.work + "/in", {b0});
  w.fake->SleepCall(3, kSleep);  // S2's probe
  const testing::Snapshot before = TakeSnapshot(w.top.path());

  auto tool = w.Start();
  ASSERT_TRUE(WaitUntil([&] { return w.LogHas("run session S1 output: [mp4Name: S1_cam_0.mp4]"); },
                        kStartLimit))
      << ReadFile(w.logPath);
  tool->Signal(SIGTERM);
  ASSERT_TRUE(tool->Wait(kEndLimit));

  EXPECT_EQ(tool->TermSignal(), SIGTERM);
  EXPECT_LE(w.fake->CallCount(), 3);
  EXPECT_EQ(w.Log().back(), "stopped by SIGTERM, nothing removed") << ReadFile(w.logPath);
  EXPECT_EQ(Differences(before, TakeSnapshot(w.top.path())), Strings{"made: out/S1_cam_0.mp4"});
  EXPECT_EQ(ReadFile(w.work + "/out/S1_cam_0.mp4"), testing::FakeMp4(4));
}

// SIGKILL cannot be caught: the fake, in the middle of the join, dies with the program
// at once (it would otherwise go on writing as an orphan). The lock on the input folder
// goes with the program, so the next run works.
TEST(InterruptTest, SigkillTakesFfmpegAlong) {
  testing::BecomeSubreaper();  // the orphaned fake is reparented here and can be waited for
  Work w;
  PlainSession(w.work + "/in");
  w.fake->SleepCall(2, kSleep);

  auto tool = w.Start();
  ASSERT_TRUE(WaitUntil([&] { return w.fake->StartedPid(2) != 0; }, kStartLimit));
  const pid_t fakePid = w.fake->StartedPid(2);
  tool->Signal(SIGKILL);
  ASSERT_TRUE(tool->Wait(kEndLimit));
  EXPECT_EQ(tool->TermSignal(), SIGKILL);

  const int status = testing::WaitForEnd(fakePid, kEndLimit);
  ASSERT_NE(status, -1) << "the fake outlived the program";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
  EXPECT_EQ(w.fake->Signalled(2), "");  // killed, not asked to stop

  // The next run on the folder is not refused, and finishes.
  RunOptions opts;
  opts.stderrMode = StderrMode::Capture;
  opts.cwd = w.work;
  const ProcessResult again = RunProcess(w.Argv(), opts);
  EXPECT_TRUE(again.ok()) << again.Reason(kBin) << "\n" << again.errOutput;
  // It knows the killed run's work folder by its mark, and removes it.
  EXPECT_EQ(testing::WithWorkFolder(LogMessages(again.errOutput).front()),
            "removed the work folder of an earlier run: out/.recmux-WORK");
  EXPECT_EQ(LogMessages(again.errOutput).back(), "run session S1 output: [mp4Name: S1_cam_0.mp4]");
  EXPECT_EQ(testing::ListDir(w.work + "/out"), Strings{"S1_cam_0.mp4"});
}

// A second run on an input folder that a run is working on stops at once with the fatal
// stop and touches nothing, however the folder is spelled; the first run then finishes
// whole.
TEST(InterruptTest, SecondRunOnABusyFolderIsRefused) {
  Work w;
  PlainSession(w.work + "/in");
  w.fake->SleepCall(2, kSleep);
  auto first = w.Start();
  ASSERT_TRUE(WaitUntil([&] { return w.fake->StartedPid(2) != 0; }, kStartLimit));

  for (const std::string& spelling : {std::string("in/"), w.work + "/./in/"}) {
    const testing::Snapshot before = TakeSnapshot(w.top.path());
    RunOptions opts;
    opts.stderrMode = StderrMode::Capture;
    opts.cwd = w.work;
    const ProcessResult second = RunProcess(
        {kBin, "-inputPath", spelling, "-outputPath", "out/", "-disableTranscoding"}, opts);
    EXPECT_TRUE(second.exited && second.exitCode == 2) << second.Reason(kBin);
    const std::string msg = "inputPath is in use by another run: " + spelling;
    EXPECT_EQ(LogMessages(second.errOutput, "[raw] "),
              (Strings{msg, "[raw] panic: " + msg, "[raw] "}));
    EXPECT_EQ(w.fake->CallCount(), 2) << "the second run started ffmpeg";
    EXPECT_EQ(Differences(before, TakeSnapshot(w.top.path())), Strings{}) << spelling;
  }

  w.fake->Release(2);
  ASSERT_TRUE(first->Wait(kEndLimit));
  EXPECT_EQ(first->ExitStatus(), 0);
  EXPECT_EQ(w.Log().back(), "run session S1 output: [mp4Name: S1_cam_0.mp4]");
  EXPECT_EQ(ReadFile(w.work + "/out/S1_cam_0.mp4"), testing::FakeMp4(4));
  EXPECT_EQ(testing::ListDir(w.work + "/out"), Strings{"S1_cam_0.mp4"});  // no work folder left
}

// An ffmpeg that does not stop when asked (one blocked in opening a FIFO ignores three
// signals) is killed 10 s after the stop was passed on; the run then cleans up and ends by
// the signal as usual.
TEST(InterruptTest, StopEscalatesToAKillAfterTheGrace) {
  Work w;
  PlainSession(w.work + "/in");
  w.fake->SleepCall(2, kSleep);
  w.fake->IgnoreStops(2);
  auto tool = w.Start();
  ASSERT_TRUE(WaitUntil([&] { return w.fake->StartedPid(2) != 0; }, kStartLimit));
  const auto stop = std::chrono::steady_clock::now();
  tool->Signal(SIGTERM);
  ASSERT_TRUE(tool->Wait(kEndLimit)) << "still running after the signal";
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
  EXPECT_EQ(tool->TermSignal(), SIGTERM);
  EXPECT_GE(seconds, 9.5);  // the grace of 10 s was given
  EXPECT_EQ(w.fake->Signalled(2), "");  // it ignored them
  EXPECT_EQ(w.Log().back(), "stopped by SIGTERM, removed [" + kWork + "tmp_S1_cam_0.mp4.txt]");
  EXPECT_EQ(testing::ListDir(w.work + "/out"), Strings{});
}

// One output folder, one writer: a second run into the output folder that a run is
// writing to stops at once with the fatal stop and touches nothing.
TEST(InterruptTest, SecondRunIntoABusyOutputFolderIsRefused) {
  Work w;
  PlainSession(w.work + "/in");
  ::mkdir((w.work + "/in2").c_str(), 0755);
  PlainSession(w.work + "/in2");
  w.fake->SleepCall(2, kSleep);
  auto first = w.Start();
  ASSERT_TRUE(WaitUntil([&] { return w.fake->StartedPid(2) != 0; }, kStartLimit));

  const testing::Snapshot before = TakeSnapshot(w.top.path());
  RunOptions opts;
  opts.stderrMode = StderrMode::Capture;
  opts.cwd = w.work;
  const ProcessResult second =
      RunProcess({kBin, "-inputPath", "in2/", "-outputPath", "./out", "-disableTranscoding"}, opts);
  EXPECT_TRUE(second.exited && second.exitCode == 2) << second.Reason(kBin);
  const std::string msg = "outputPath is in use by another run: ./out/";
  EXPECT_EQ(LogMessages(second.errOutput, "[raw] "), (Strings{msg, "[raw] panic: " + msg, "[raw] "}));
  EXPECT_EQ(w.fake->CallCount(), 2);
  EXPECT_EQ(Differences(before, TakeSnapshot(w.top.path())), Strings{});

  w.fake->Release(2);
  ASSERT_TRUE(first->Wait(kEndLimit));
  EXPECT_EQ(first->ExitStatus(), 0);
}

// A run started with SIGINT ignored (a background job of a script) keeps it ignored, and
// its ffmpeg runs in a process group of its own: a Ctrl-C to the run's process group
// reaches neither, and the join goes on to its end and makes its MP4.
TEST(InterruptTest, IgnoredSigintReachesNoFfmpeg) {
  Work w;
  PlainSession(w.work + "/in");
  w.fake->SleepCall(2, kSleep);
  std::string command = "trap '' INT; exec";
  for (const std::string& a : w.Argv()) command += " '" + a + "'";
  Background tool({"/bin/sh", "-c", command}, w.work, w.logPath);
  ASSERT_TRUE(WaitUntil([&] { return w.fake->StartedPid(2) != 0; }, kStartLimit)) << ReadFile(w.logPath);
  const pid_t fakePid = w.fake->StartedPid(2);
  EXPECT_NE(::getpgid(fakePid), ::getpgid(tool.pid()));

  tool.SignalGroup(SIGINT);
  // Time for the signal to do harm, were it to reach the sleeping join.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(::kill(fakePid, 0), 0) << "the join was stopped";
  w.fake->Release(2);
  ASSERT_TRUE(tool.Wait(kEndLimit));

  EXPECT_EQ(tool.ExitStatus(), 0) << ReadFile(w.logPath);
  EXPECT_EQ(w.fake->Signalled(2), "");
  EXPECT_EQ(w.Log().back(), "run session S1 output: [mp4Name: S1_cam_0.mp4]");
  EXPECT_EQ(ReadFile(w.work + "/out/S1_cam_0.mp4"), testing::FakeMp4(4));
}

// A log stream whose reader is gone: the first log line raises SIGPIPE, and the run ends
// by it before any ffmpeg run starts, leaving nothing behind.
TEST(InterruptTest, ClosedLogStreamEndsTheRunByBrokenPipe) {
  Work w;
  PlainSession(w.work + "/in");
  const testing::Snapshot before = TakeSnapshot(w.top.path());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  auto tool = w.Start({}, fds[1]);
  ::close(fds[1]);
  ASSERT_TRUE(tool->Wait(kEndLimit));
  EXPECT_EQ(tool->TermSignal(), SIGPIPE);
  EXPECT_EQ(w.fake->CallCount(), 0);
  EXPECT_EQ(Differences(before, TakeSnapshot(w.top.path())), Strings{});
}

// ---- With the installed ffmpeg ----------------------------------------------------------

// Ctrl-C while the real ffmpeg re-encodes a rerun's join: ffmpeg finishes a shorter MP4
// on the signal, which the program removes with the list file; it never took the MP4's
// name, and the older MP4 of an earlier run stays byte for byte.
// The join is made long (three small segments listed forty times over, 240 s of media)
// and interrupted as soon as the file it writes appears.
TEST(InterruptMediaTest, CtrlCDuringAReencodingJoinLeavesNoMp4) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  TempDir top;
  const std::string work = top / "work";
  for (const std::string& d : {work, work + "/in", work + "/out"}) ::mkdir(d.c_str(), 0755);
  const Strings segs = {"a_20210304000000000.ts", "a_20210304000002000.ts",
                        "a_20210304000004000.ts"};
  ASSERT_EQ(testing::GenerateSegments(work + "/in", segs, 2), "");
  Strings listed;
  for (int i = 0; i < 40; ++i) listed.insert(listed.end(), segs.begin(), segs.end());
  WriteFile(work + "/in/S1_cam.m3u8", Playlist(listed));
  WriteFile(work + "/out/S1_cam_0.mp4", "older mp4\n");
  ASSERT_TRUE(testing::LinkRealFfmpeg(work));
  const testing::Snapshot before = TakeSnapshot(top.path());

  TempDir logDir;
  Background tool({kBin, "-inputPath", "in/", "-outputPath", "out/"}, work, logDir / "log");
  // The MP4 being written, in the run's work folder.
  auto written = [&] {
    for (const std::string& name : testing::ListDir(work + "/out"))
      if (name.starts_with(".recmux-") && testing::Exists(work + "/out/" + name + "/S1_cam_0.mp4"))
        return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil([&] { return written() || tool.Wait(0); },
                        kStartLimit));
  ASSERT_TRUE(written())
      << "the join ended before it could be interrupted:\n" << ReadFile(logDir / "log");
  tool.SignalGroup(SIGINT);
  ASSERT_TRUE(tool.Wait(kEndLimit));

  EXPECT_EQ(tool.TermSignal(), SIGINT) << ReadFile(logDir / "log");
  EXPECT_EQ(LogMessages(ReadFile(logDir / "log")).back(),
            "stopped by SIGINT, removed [" + kWork + "tmp_S1_cam_0.mp4.txt " + kWork + "S1_cam_0.mp4]");
  EXPECT_EQ(Differences(before, TakeSnapshot(top.path())), Strings{});
}

}  // namespace
}  // namespace recmux
