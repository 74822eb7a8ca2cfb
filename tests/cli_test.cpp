// Runs the built program and compares its standard error and exit status.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/background.h"
#include "support/fake_ffmpeg.h"
#include "support/recording.h"
#include "support/testutil.h"
#include "support/tool_runs.h"

namespace recmux {
namespace {

using testing::TempDir;

// Each test starts the program in a fresh temporary folder through one helper, then compares the
// whole captured standard error with the expected text. Option errors and fatal stops both end
// with status 2, so the text is what tells them apart: the first kind prints the usage, the second
// a log line and a panic report. The last two tests also list the folder to see what a stopped run
// left behind.
const std::string kBin = RECMUX_BIN;

// Compared byte for byte, tabs and line ends included. The \x escapes are the UTF-8 bytes of
// fullwidth parentheses.
const std::string kUsageBody =
    "  -concatM3u8\n"
    "    \tweather concat m3u8s in the same session\n"
    "  -concatStrategy int\n"
    "    \tconcat m3u8 strategy, 0: crop overlap & fill black frame in the gap between m3u8s, "
    "1: ignore overlap & gap between m3u8s\n"
    "  -disableTranscoding\n"
    "    \tdisable transcoding\n"
    "  -ignoreNotExist\n"
    "    \tignore missing ts file. Otherwise, if any ts file missing in one session,this "
    "session would not generate mp4. \xEF\xBC\x88The missing ts file will be replaced by black "
    "frames\xEF\xBC\x89\n"
    "  -inputPath string\n"
    "    \tinput folder\n"
    "  -outputPath string\n"
    "    \toutput folder\n";

// The usage text as printed for argv[0] == kBin.
std::string Usage() { return "Usage of " + kBin + ":\n" + kUsageBody; }

ProcessResult Recmux(const TempDir& cwd, std::vector<std::string> args) {
  args.insert(args.begin(), kBin);
  RunOptions opts;
  opts.stderrMode = StderrMode::Capture;
  opts.cwd = cwd.path();
  return RunProcess(args, opts);
}

// Checks that `err` is exactly one log line with `msg` from main.cpp, then the panic report.
void ExpectFatal(const std::string& err, const std::string& msg) {
  // Splits at the first line end: the header's time and line number vary and need a pattern, while
  // the rest is compared exactly.
  const size_t nl = err.find('\n');
  ASSERT_NE(nl, std::string::npos) << err;
  const std::string line = err.substr(0, nl + 1);
  // `msg` becomes part of the pattern unescaped, so regex metacharacters in it would not match
  // literally.
  EXPECT_TRUE(std::regex_match(
      line, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d main\.cpp:\d+: )" + msg + "\n")))
      << line;
  EXPECT_EQ(err.substr(nl + 1), "panic: " + msg + "\n\n");
}

TEST(CliTest, HelpPrintsUsageAndExitsZero) {
  TempDir cwd;
  for (const char* arg : {"-h", "-help", "--help"}) {
    // The bad boolean after the help flag would give status 2 if it were parsed, so status 0 shows
    // that help ends the parsing first.
    ProcessResult r = Recmux(cwd, {arg, "-concatM3u8=bogus"});
    EXPECT_TRUE(r.exited && r.exitCode == 0) << arg << ": " << r.Reason(kBin);
    EXPECT_EQ(r.errOutput, Usage()) << arg;
    EXPECT_EQ(r.output, "") << arg;
  }
}

TEST(CliTest, OptionErrorPrintsMessageAndUsage) {
  TempDir cwd;
  ProcessResult r = Recmux(cwd, {"-concatM3u8=yes"});
  EXPECT_TRUE(r.exited && r.exitCode == 2) << r.Reason(kBin);
  EXPECT_EQ(r.errOutput, "invalid boolean value \"yes\" for -concatM3u8: parse error\n" + Usage());
}

TEST(CliTest, NoArgumentsIsAFatalStop) {
  TempDir cwd;
  ProcessResult r = Recmux(cwd, {});
  EXPECT_TRUE(r.exited && r.exitCode == 2) << r.Reason(kBin);
  ExpectFatal(r.errOutput, "inputPath is invaild");
}

// A TZ that names no zone would have every segment name read as UTC: the run stops before
// anything is checked or made. Help and option errors come first.
TEST(CliTest, TimeZoneThatNamesNoZoneIsAFatalStop) {
  TempDir cwd;
  ::mkdir((cwd / "in").c_str(), 0755);
  auto run = [&](const std::string& tz, std::vector<std::string> args) {
    args.insert(args.begin(), kBin);
    RunOptions opts;
    opts.stderrMode = StderrMode::Capture;
    opts.cwd = cwd.path();
    opts.env = {"TZ=" + tz};
    return RunProcess(args, opts);
  };
  const std::string msg = "TZ names no time zone: \"Europe/Berln\" (no zone file "
                          "/usr/share/zoneinfo/Europe/Berln, and no POSIX TZ rule)";
  ProcessResult r = run("Europe/Berln", {"-inputPath=in/", "-outputPath=new/"});
  EXPECT_EQ(r.exitCode, 2);
  // One log line, then the panic report.
  const size_t at = r.errOutput.find(": TZ names");
  ASSERT_NE(at, std::string::npos) << r.errOutput;
  EXPECT_TRUE(std::regex_match(r.errOutput.substr(0, at),
                               std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d main\.cpp:\d+)")))
      << r.errOutput;
  EXPECT_EQ(r.errOutput.substr(at), ": " + msg + "\npanic: " + msg + "\n\n");
  EXPECT_FALSE(testing::Exists(cwd / "new"));  // the output folder is not made

  r = run("Europe/Berln", {"-h"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.errOutput, Usage());
  // A zone the library reads goes on to the settings check.
  r = run("CET-1CEST,M3.5.0,M10.5.0/3", {"-inputPath=missing/"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.errOutput.find("TZ names"), std::string::npos) << r.errOutput;
  EXPECT_NE(r.errOutput.find("panic: inputPath is invaild"), std::string::npos) << r.errOutput;
}

TEST(CliTest, OutputFolderWithMissingParent) {
  TempDir cwd;
  ::mkdir((cwd / "in").c_str(), 0777);
  ProcessResult r = Recmux(cwd, {"-inputPath", "in/", "-outputPath", "no/out/"});
  EXPECT_TRUE(r.exited && r.exitCode == 2) << r.Reason(kBin);
  ExpectFatal(r.errOutput, "mkdir no/out/: no such file or directory");
  // Neither "no" nor "no/out" may appear: the parent is not created on the way.
  EXPECT_EQ(testing::ListDir(cwd.path()), std::vector<std::string>{"in"});
}

TEST(CliTest, CreatedOutputFolderStaysWhenStrategyIsInvalid) {
  TempDir cwd;
  ::mkdir((cwd / "in").c_str(), 0777);
  // 2 is outside the two strategies, 0 and 1. Both "--" and "-" spellings are used.
  ProcessResult r = Recmux(cwd, {"--inputPath=in/", "-outputPath=out/", "-concatStrategy=2"});
  EXPECT_TRUE(r.exited && r.exitCode == 2) << r.Reason(kBin);
  ExpectFatal(r.errOutput, "concat strategy is invaild");
  EXPECT_EQ(testing::ListDir(cwd.path()), (std::vector<std::string>{"in", "out"}));
  // The folder exists but is empty, so the strategy is rejected after the folder is made.
  EXPECT_EQ(testing::ListDir(cwd / "out"), std::vector<std::string>{});
}

// When the log cannot be written (standard error on a full device, or closed) and a session
// fails, the exit status says so: 3. A run whose sessions all made their MP4s still ends
// with 0, and one whose log is written tells its failures there, with 0 as before. With
// standard error closed, no log line lands in a file the run opens.
TEST(CliTest, FailureWithoutALogEndsWithStatus3) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  struct Case {
    const char* what;
    int errFd;  // standard error
    bool fails;  // no ffmpeg: the session fails
    int status;
  } cases[] = {
      {"a full device, a failed session", full, true, 3},
      {"closed, a failed session", testing::Background::kStderrClosed, true, 3},
      {"a full device, every MP4 made", full, false, 0},
      {"closed, every MP4 made", testing::Background::kStderrClosed, false, 0},
      {"a log file, a failed session", -1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, control;
    ::mkdir((dir / "in").c_str(), 0755);
    const std::string seg = "a_" + testing::Stamp(0) + ".ts";
    testing::WriteFile(dir / "in/S1_cam.m3u8", testing::PlaylistText({{seg}}));
    testing::WriteFile(dir / "in/" + seg, "segment\n");
    std::unique_ptr<testing::FakeFfmpeg> fake;
    if (!c.fails) {
      fake = std::make_unique<testing::FakeFfmpeg>(dir.path(), control / "fake");
      fake->PrintStderr(testing::FakeFfmpeg::kEveryCall, testing::kProbeReport);
    }
    testing::Background run({kBin, "-inputPath=in/", "-outputPath=out/", "-disableTranscoding"},
                            dir.path(), control / "stdout", c.errFd);
    ASSERT_TRUE(run.Wait(60));
    EXPECT_EQ(run.ExitStatus(), c.status);
    if (c.fails) {
      EXPECT_EQ(testing::ListDir(dir / "out"), std::vector<std::string>{});
    } else {
      EXPECT_EQ(testing::ListDir(dir / "out"), std::vector<std::string>{"S1_cam_0.mp4"});
      EXPECT_EQ(testing::ReadFile(dir / "out/S1_cam_0.mp4"), testing::FakeMp4(2));
      EXPECT_EQ(fake->ConcatList(2), testing::ConcatList({{seg, 2}}));
    }
    if (c.errFd == -1) {
      EXPECT_NE(testing::ReadFile(control / "stdout").find("run session S1 error: error exec ffmpeg"),
                std::string::npos);
    }
  }
  ::close(full);
}

}  // namespace
}  // namespace recmux
