// Runs the built program and compares its standard error and exit status.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/testutil.h"

namespace recmux {
namespace {

using testing::TempDir;

const std::string kBin = RECMUX_BIN;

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
  const size_t nl = err.find('\n');
  ASSERT_NE(nl, std::string::npos) << err;
  const std::string line = err.substr(0, nl + 1);
  EXPECT_TRUE(std::regex_match(
      line, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d main\.cpp:\d+: )" + msg + "\n")))
      << line;
  EXPECT_EQ(err.substr(nl + 1), "panic: " + msg + "\n\n");
}

TEST(CliTest, HelpPrintsUsageAndExitsZero) {
  TempDir cwd;
  for (const char* arg : {"-h", "-help", "--help"}) {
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
  EXPECT_EQ(testing::ListDir(cwd.path()), std::vector<std::string>{"in"});
}

TEST(CliTest, CreatedOutputFolderStaysWhenStrategyIsInvalid) {
  TempDir cwd;
  ::mkdir((cwd / "in").c_str(), 0777);
  ProcessResult r = Recmux(cwd, {"--inputPath=in/", "-outputPath=out/", "-concatStrategy=2"});
  EXPECT_TRUE(r.exited && r.exitCode == 2) << r.Reason(kBin);
  ExpectFatal(r.errOutput, "concat strategy is invaild");
  EXPECT_EQ(testing::ListDir(cwd.path()), (std::vector<std::string>{"in", "out"}));
  EXPECT_EQ(testing::ListDir(cwd / "out"), std::vector<std::string>{});
}

}  // namespace
}  // namespace recmux
