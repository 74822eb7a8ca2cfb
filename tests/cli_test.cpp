// Runs the built program and compares its standard error and exit status.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/testutil.h"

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

}  // namespace
}  // namespace recmux
