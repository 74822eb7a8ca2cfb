// Only a whole MP4 is reported made, and a rerun that fails never costs the good MP4 of an
// earlier run: the built program with the installed ffmpeg over a small session whose
// middle segment is broken in one way or another, with an older MP4 already in place; and
// output and input file systems too small for what the run writes.
//
// Every row checks the exit status, the session's result line, that the older MP4 is
// byte for byte as it was unless a whole new one replaced it, and that no temporary file
// stays in either folder.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/process.h"
#include "support/exfat_mount.h"
#include "support/recording.h"
#include "support/sample_media.h"
#include "support/testutil.h"

namespace recmux {
namespace {

using testing::ListDir;
using testing::LogMessages;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using Strings = std::vector<std::string>;

const std::string kBin = RECMUX_BIN;

// Session S1: three 2 s segments; the middle one is the one broken.
const std::string kA0 = "a_20210304000000000.ts", kA2 = "a_20210304000002000.ts",
                  kA4 = "a_20210304000004000.ts";
const std::string kOlder = "an older MP4 of this session\n";

// A working folder with ./ffmpeg, in/ holding S1, and out/ holding an older S1_cam_0.mp4.
struct Work {
  Work() {
    ::mkdir(in.c_str(), 0755);
    ::mkdir(out.c_str(), 0755);
  }
  // Fills in/ (its files made by `make`, then the playlist) and out/.
  std::string Prepare(const std::function<void(const std::string& in)>& make = nullptr) {
    if (std::string err = testing::GenerateSegments(in, {kA0, kA2, kA4}, 2); !err.empty())
      return err;
    WriteFile(in + "/S1_cam.m3u8", testing::PlaylistText({{kA0}, {kA2}, {kA4}}));
    if (make) make(in);
    WriteFile(out + "/S1_cam_0.mp4", kOlder);
    return testing::LinkRealFfmpeg(dir.path()) ? "" : "no ffmpeg";
  }
  // Runs the program with `args`, after `launcher` (a program that runs it) when given.
  ProcessResult Run(const Strings& args, const std::string& launcher = "") const {
    Strings argv = {kBin, "-inputPath=in/", "-outputPath=out/"};
    if (!launcher.empty()) argv.insert(argv.begin(), launcher);
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions opts;
    opts.stderrMode = StderrMode::Capture;
    opts.cwd = dir.path();
    opts.stopGrace = std::chrono::milliseconds(1000);
    return RunProcess(argv, opts);
  }

  TempDir dir;
  const std::string in = dir / "in", out = dir / "out";
};

// Bytes that no demuxer takes for media: a fixed pseudo-random sequence.
std::string Noise(size_t n) {
  std::string bytes(n, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

struct Row {
  const char* name;
  std::function<void(const std::string& in)> breakIt;
  Strings args;
  std::string last;  // the last log line, less what follows `lastPrefix` when that is set
  bool prefixOnly = false;
  bool remade = false;  // a whole new MP4 replaces the older one
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const std::string kMade = "run session S1 output: [mp4Name: S1_cam_0.mp4]";
const std::string kFailed = "failed generate S1_cam_0.mp4 : failed concat ts files :";

const Row kRows[] = {
    // A zero-byte, a dangling-link and a FIFO middle segment: missing, with the reason;
    // skipped without -ignoreNotExist, filled with it. The FIFO is never opened.
    {"ZeroByteSkipped", [](const std::string& in) { WriteFile(in + "/" + kA2, ""); }, {},
     "ignore session: S1"},
    {"ZeroByteFilled", [](const std::string& in) { WriteFile(in + "/" + kA2, ""); },
     {"-ignoreNotExist"}, kMade, false, true},
    {"DanglingLinkSkipped",
     [](const std::string& in) {
       ::unlink((in + "/" + kA2).c_str());
       testing::Symlink("gone.ts", in + "/" + kA2);
     },
     {}, "ignore session: S1"},
    {"DanglingLinkFilled",
     [](const std::string& in) {
       ::unlink((in + "/" + kA2).c_str());
       testing::Symlink("gone.ts", in + "/" + kA2);
     },
     {"-ignoreNotExist"}, kMade, false, true},
    {"FifoFilled",
     [](const std::string& in) {
       ::unlink((in + "/" + kA2).c_str());
       ::mkfifo((in + "/" + kA2).c_str(), 0644);
     },
     {"-ignoreNotExist"}, kMade, false, true},
    // Bytes that are no segment: ffmpeg cannot open them in the join (and would drop the
    // rest); the MP4 fails naming the segment, or is joined again with a filler.
    {"RandomBytesFail", [](const std::string& in) { WriteFile(in + "/" + kA2, Noise(100000)); },
     {}, kFailed + "ffmpeg could not read [" + kA2 + "]; ffmpeg: ", true},
    {"RandomBytesFilled", [](const std::string& in) { WriteFile(in + "/" + kA2, Noise(100000)); },
     {"-ignoreNotExist"}, kMade, false, true},
    // A join that ends well but short: the last segment is cut off after a third of its
    // packets, so the MP4 ends over a second early.
    {"ShortJoin",
     [](const std::string& in) {
       const std::string whole = ReadFile(in + "/" + kA4);
       WriteFile(in + "/" + kA4, whole.substr(0, whole.size() / 3 / 188 * 188));
     },
     {}, kFailed + "S1_cam_0.mp4 is ", true},
    // The first segment carries audio alone in an audio-and-video recording: joined, its
    // sound would land in the video track. The session fails naming it, or, with
    // -ignoreNotExist, it is filled.
    {"SegmentOfOtherStreamsFails",
     [](const std::string& in) {
       testing::SegmentShape audio;
       audio.kind = testing::StreamKind::AudioOnly;
       ASSERT_EQ(testing::GenerateSegments(in, {kA0}, 2, audio), "");
     },
     {}, "run session S1 error: " + kA0 + " carries audio only where the recording carries audio and video"},
    {"SegmentOfOtherStreamsFilled",
     [](const std::string& in) {
       testing::SegmentShape audio;
       audio.kind = testing::StreamKind::AudioOnly;
       ASSERT_EQ(testing::GenerateSegments(in, {kA0}, 2, audio), "");
     },
     {"-ignoreNotExist"}, kMade, false, true},
};

class WholeMp4Test : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  }
};

TEST_P(WholeMp4Test, MadeOnlyWhole) {
  const Row& row = GetParam();
  Work w;
  ASSERT_EQ(w.Prepare(row.breakIt), "");
  const Strings inBefore = ListDir(w.in);

  const ProcessResult r = w.Run(row.args);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
  const Strings log = LogMessages(r.errOutput);
  ASSERT_FALSE(log.empty());
  if (row.prefixOnly)
    EXPECT_EQ(log.back().substr(0, row.last.size()), row.last) << r.errOutput;
  else
    EXPECT_EQ(log.back(), row.last) << r.errOutput;

  EXPECT_EQ(ListDir(w.out), Strings{"S1_cam_0.mp4"});
  EXPECT_EQ(ListDir(w.in), inBefore);
  if (row.remade) {
    // The lost seconds are filled: the MP4 is the session's 6 s.
    EXPECT_NEAR(testing::ProbeDuration(w.out + "/S1_cam_0.mp4"), 6, testing::kLengthTolerance);
  } else {
    EXPECT_EQ(ReadFile(w.out + "/S1_cam_0.mp4"), kOlder);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, WholeMp4Test, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

// A rerun's MP4 is the older one's to read for the same people: it takes its group and
// mode (here against a umask of 027, which would make it 0640 in the process's group).
TEST(WholeMp4RerunTest, RerunKeepsTheOlderMp4sGroupAndMode) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  if (::geteuid() != 0) GTEST_SKIP() << "giving the older MP4 another group takes root";
  Work w;
  ASSERT_EQ(w.Prepare(), "");
  const std::string mp4 = w.out + "/S1_cam_0.mp4";
  ASSERT_EQ(::chown(mp4.c_str(), -1, 4242), 0);
  ASSERT_EQ(::chmod(mp4.c_str(), 0644), 0);

  const mode_t umask = ::umask(027);
  const ProcessResult r = w.Run({"-disableTranscoding"});
  ::umask(umask);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
  EXPECT_EQ(LogMessages(r.errOutput).back(), kMade) << r.errOutput;
  struct stat st;
  ASSERT_EQ(::stat(mp4.c_str(), &st), 0);
  EXPECT_NE(ReadFile(mp4), kOlder);
  EXPECT_EQ(st.st_gid, 4242u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Before the MP4 takes its name it is synced, and after the rename its folder is, all
// before the run says it was made: a power loss cannot take back what the log reported.
// Seen in the system calls of the run (strace; skipped where tracing is not allowed).
TEST(WholeMp4RerunTest, SyncedBeforeItIsReportedMade) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  const std::string strace = testing::FindProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (scripts/setup installs it)";
  Work w;
  ASSERT_EQ(w.Prepare(), "");
  const std::string trace = w.dir / "trace";
  RunOptions opts;
  opts.stderrMode = StderrMode::Capture;
  opts.cwd = w.dir.path();
  opts.env = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under a tracer
  const ProcessResult r = RunProcess({strace, "-qq", "-y", "-s", "4096", "-o", trace, "-e",
                                      "trace=fsync,fdatasync,rename,renameat,renameat2,write", kBin,
                                      "-inputPath=in/", "-outputPath=out/", "-disableTranscoding"},
                                     opts);
  if (r.errOutput.find("ptrace") != std::string::npos) GTEST_SKIP() << "no tracing here: " << r.errOutput;
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(strace) << "\n" << r.errOutput;
  EXPECT_EQ(LogMessages(r.errOutput).back(), kMade) << r.errOutput;

  // The calls in order: the MP4 in the work folder synced, renamed, the output folder
  // synced, the line that says it was made.
  const std::string calls = ReadFile(trace);
  std::vector<std::string> seen;
  size_t from = 0;
  for (size_t nl; (nl = calls.find('\n', from)) != std::string::npos; from = nl + 1) {
    const std::string line = testing::WithWorkFolder(calls.substr(from, nl - from));
    if (line.starts_with("fsync(") && line.find(".recmux-WORK/S1_cam_0.mp4>") != std::string::npos)
      seen.push_back("sync the MP4");
    else if (line.starts_with("rename") && line.find("\"out/.recmux-WORK/S1_cam_0.mp4\", ") != std::string::npos)
      seen.push_back("rename");
    else if (line.starts_with("fsync(") && line.find("<" + w.out + ">)") != std::string::npos &&
             line.ends_with("= 0"))
      seen.push_back("sync the folder");
    else if (line.starts_with("write(2") && line.find("output: [mp4Name: S1_cam_0.mp4]") != std::string::npos)
      seen.push_back("say it was made");
  }
  EXPECT_EQ(seen, (Strings{"sync the MP4", "rename", "sync the folder", "say it was made"})) << calls;
}

// A small file system mounted on `path` while alive (tests that run as root where mounts
// are allowed; others skip).
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& path, const std::string& size) : path_(path) {
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
      error_ = std::string("cannot mount a small file system here: ") + std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (error_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
  }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
};

// The output's file system has room for the older MP4 but not for the new one: ffmpeg
// cannot finish it (ending with or without an error), and the older MP4 stays.
TEST(WholeMp4FileSystemTest, OutputFileSystemTooSmallKeepsTheOlderMp4) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  Work w;
  SmallFileSystem small(w.out, "96k");
  if (!small.error().empty()) GTEST_SKIP() << small.error();
  ASSERT_EQ(w.Prepare(), "");

  const ProcessResult r = w.Run({"-disableTranscoding"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
  const Strings log = LogMessages(r.errOutput);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().substr(0, kFailed.size()), kFailed) << r.errOutput;
  EXPECT_NE(log.back().find("No space left on device"), std::string::npos) << log.back();
  EXPECT_EQ(ListDir(w.out), Strings{"S1_cam_0.mp4"});
  EXPECT_EQ(ReadFile(w.out + "/S1_cam_0.mp4"), kOlder);
}

// The output folder on exFAT, the usual USB disk, which has no symbolic links: the MP4
// is made there all the same, whole, and nothing else stays.
TEST(WholeMp4FileSystemTest, OutputOnAFileSystemWithoutLinks) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  Work w;
  TempDir image;
  testing::ExfatMount exfat(image / "usb.img", w.out);
  if (!exfat.error().empty()) GTEST_SKIP() << exfat.error();
  ASSERT_NE(::symlink("x", (w.out + "/link").c_str()), 0) << "links work here";
  ASSERT_EQ(w.Prepare(), "");

  for (const Strings& args : {Strings{}, Strings{"-disableTranscoding"}}) {
    const ProcessResult r = w.Run(args);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
    EXPECT_EQ(LogMessages(r.errOutput).back(), kMade) << r.errOutput;
    EXPECT_EQ(ListDir(w.out), Strings{"S1_cam_0.mp4"});
    EXPECT_NEAR(testing::ProbeDuration(w.out + "/S1_cam_0.mp4"), 6, testing::kLengthTolerance);
  }
}

// The same where no such mount is allowed: the program, and ffmpeg, run with symbolic
// links refused as exFAT refuses them ("function not implemented").
TEST(WholeMp4FileSystemTest, MadeWhereLinksAreRefused) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  Work w;
  ASSERT_EQ(w.Prepare(), "");
  ASSERT_NE(RunProcess({NO_SYMLINKS_BIN, "/bin/ln", "-s", "x", w.out + "/link"}, {}).exitCode, 0)
      << "links are not refused";
  for (const Strings& args : {Strings{}, Strings{"-disableTranscoding"}}) {
    const ProcessResult r = w.Run(args, NO_SYMLINKS_BIN);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
    EXPECT_EQ(LogMessages(r.errOutput).back(), kMade) << r.errOutput;
    EXPECT_EQ(ListDir(w.out), Strings{"S1_cam_0.mp4"});
    EXPECT_NEAR(testing::ProbeDuration(w.out + "/S1_cam_0.mp4"), 6, testing::kLengthTolerance);
  }
}

// The join list cannot be written whole (the file system of the output folder, where the
// run's work folder lies, is full): nothing is joined, the MP4 fails with the system's
// reason, and the older MP4 stays.
TEST(WholeMp4FileSystemTest, ListThatCannotBeWrittenWholeIsNotJoined) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  Work w;
  SmallFileSystem small(w.out, "1m");
  if (!small.error().empty()) GTEST_SKIP() << small.error();
  ASSERT_EQ(w.Prepare(), "");
  // Fill what is left of the file system.
  {
    std::string block(4096, 'x');
    FILE* f = std::fopen((w.out + "/fill").c_str(), "w");
    ASSERT_NE(f, nullptr);
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }

  const ProcessResult r = w.Run({});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
  const Strings log = LogMessages(r.errOutput);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), kFailed + "failed write " + kA0 +
                            " to out/.recmux-WORK/tmp_S1_cam_0.mp4.txt : no space left on device")
      << r.errOutput;
  EXPECT_EQ(ListDir(w.out), (Strings{"S1_cam_0.mp4", "fill"}));
  EXPECT_EQ(ReadFile(w.out + "/S1_cam_0.mp4"), kOlder);
}

}  // namespace
}  // namespace recmux
