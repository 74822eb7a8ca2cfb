// The input folder is only read, and nothing outside the two folders is touched: the
// built program over a read-only input folder, over folders where links are planted at
// the names the tool once wrote and at the MP4's name, and over folders and files whose
// names ffmpeg would misread.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/process.h"
#include "support/fake_ffmpeg.h"
#include "support/recording.h"
#include "support/sample_media.h"
#include "support/testutil.h"
#include "support/tool_runs.h"

namespace recmux {
namespace {

using testing::ListDir;
using testing::LogMessages;
using testing::PlaylistText;
using testing::ReadFile;
using testing::Stamp;
using testing::TempDir;
using testing::WriteFile;
using Strings = std::vector<std::string>;

const std::string kBin = RECMUX_BIN;

// Every entry of folder `dir` (not below it): its kind, size, modification time and
// content, or link target.
std::map<std::string, std::string> Listing(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& name : ListDir(dir)) {
    struct stat st;
    const std::string path = dir + "/" + name;
    if (::lstat(path.c_str(), &st) != 0) continue;
    std::string entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) entry += " " + ReadFile(path);
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
      entry += " -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    }
    out[name] = entry;
  }
  return out;
}

ProcessResult Recmux(const std::string& cwd, const Strings& args) {
  Strings argv = {kBin};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions opts;
  opts.stderrMode = StderrMode::Capture;
  opts.cwd = cwd;
  opts.env = {"TZ=UTC"};
  return RunProcess(argv, opts);
}

// Session S1 reaching every kind of file the run makes: the main playlist (a0, a2)
// overlaps backup 0 (b2.5, b4.5) by 1.5 s (a2 is cut), backup 1 starts 2.5 s after backup 0
// ends (a gap filler) and misses its first segment c9 (a filler for it). Real segments of
// 2 s when `real`, small files otherwise.
std::string CallSiteSession(const std::string& in, bool real) {
  const Strings a = {"a_" + Stamp(0) + ".ts", "a_" + Stamp(2000) + ".ts"};
  const Strings b = {"b_" + Stamp(2500) + ".ts", "b_" + Stamp(4500) + ".ts"};
  const std::string c9 = "c_" + Stamp(9000) + ".ts", c11 = "c_" + Stamp(11000) + ".ts";
  WriteFile(in + "/S1_cam.m3u8", PlaylistText({{a[0]}, {a[1]}}));
  WriteFile(in + "/bak0_S1_cam.m3u8", PlaylistText({{b[0]}, {b[1]}}));
  WriteFile(in + "/bak1_S1_cam.m3u8", PlaylistText({{c9}, {c11}}));
  const Strings present = {a[0], a[1], b[0], b[1], c11};
  if (real) return testing::GenerateSegments(in, present, 2);
  for (const std::string& n : present) WriteFile(in + "/" + n, "segment " + n + "\n");
  return "";
}

// Mounts `from` read-only on `on` while alive (tests that run as root where mounts are
// allowed; others skip).
class ReadOnlyView {
 public:
  ReadOnlyView(const std::string& from, const std::string& on) : on_(on) {
    if (::mount(from.c_str(), on.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      error_ = std::string("cannot bind-mount here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    if (::mount(nullptr, on.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      error_ = std::string("cannot make the mount read-only: ") + std::strerror(errno);
  }
  ~ReadOnlyView() {
    if (mounted_) ::umount2(on_.c_str(), MNT_DETACH);
  }
  const std::string& error() const { return error_; }

 private:
  std::string on_;
  std::string error_;
  bool mounted_ = false;
};

// A read-only input folder, with every kind of file the run makes (a cut, a gap filler, a
// filler of a lost segment, the join's list and links): the MP4 is made, and the input
// folder's listing (names, sizes, times, contents) is as it was.
TEST(InputFolderTest, ReadOnlyInputFolder) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  for (const char* d : {"rec", "in", "out"}) ::mkdir((dir / d).c_str(), 0755);
  ASSERT_EQ(CallSiteSession(dir / "rec", true), "");
  ReadOnlyView view(dir / "rec", dir / "in");
  if (!view.error().empty()) GTEST_SKIP() << view.error();
  ASSERT_NE(::access((dir / "in").c_str(), W_OK), 0) << "the view is writable";
  ASSERT_TRUE(testing::LinkRealFfmpeg(dir.path()));
  const auto before = Listing(dir / "in");

  const ProcessResult r =
      Recmux(dir.path(), {"-inputPath=in/", "-outputPath=out/", "-concatM3u8", "-ignoreNotExist"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
  EXPECT_EQ(LogMessages(r.errOutput).back(), "run session S1 output: [mp4Name: S1_cam_0.mp4]")
      << r.errOutput;
  // The cut and both fillers were made (in the work folder).
  const std::string log = testing::WithWorkFolder(r.errOutput);
  EXPECT_NE(log.find(" " + testing::kWork + "cut_a_"), std::string::npos) << log;
  EXPECT_NE(log.find(" " + testing::kWork + "tmp_S1_2.50.ts]"), std::string::npos) << log;
  EXPECT_NE(log.find(" " + testing::kWork + "tmp_S1_2.00.ts]"), std::string::npos) << log;
  EXPECT_EQ(Listing(dir / "in"), before);
  EXPECT_EQ(ListDir(dir / "out"), Strings{"S1_cam_0.mp4"});
  // a0, the cut of a2, b2.5, b4.5, the 2.5 s gap, the lost c9 and c11.
  EXPECT_NEAR(testing::ProbeDuration(dir / "out/S1_cam_0.mp4"), 13, testing::kLengthTolerance);
}

// Links planted at the names the tool once wrote in the input folder (fillers, cut copies
// and pieces, the join list) and at the MP4's name, each pointing outside, and a link named
// like a work folder: nothing is written through any of them. The MP4 replaces the link at
// its name; a work folder that an earlier run left is removed.
TEST(InputFolderTest, PlantedLinksAreNeverFollowed) {
  TempDir top;
  const std::string work = top / "work", in = work + "/in", out = work + "/out";
  for (const std::string& d : {work, in, out, top / "outside", top / "outside/folder"})
    ::mkdir(d.c_str(), 0755);
  ASSERT_EQ(CallSiteSession(in, false), "");
  const std::string a2 = "a_" + Stamp(2000) + ".ts";
  const Strings planted = {"tmp_S1_2.50.ts", "tmp_S1_2.00.ts", "tmp_S1_cam_0.mp4.txt",
                           "temp_" + a2, "cut_" + a2};
  for (const std::string& name : planted) {
    WriteFile(top / "outside/" + name, "not the tool's\n");
    testing::Symlink(top / "outside/" + name, in + "/" + name);
  }
  WriteFile(top / "outside/mp4", "not the tool's\n");
  testing::Symlink(top / "outside/mp4", out + "/S1_cam_0.mp4");
  WriteFile(top / "outside/folder/keep", "not the tool's\n");
  testing::Symlink(top / "outside/folder", out + "/.recmux-abc123");
  ::mkdir((out + "/.recmux-old123").c_str(), 0700);  // left by a killed run
  WriteFile(out + "/.recmux-old123/.recmux-work-folder", "");
  WriteFile(out + "/.recmux-old123/tmp_S9_2.00.ts", "stale\n");
  testing::FakeFfmpeg fake(work, top / "control");
  fake.PrintStderr(testing::FakeFfmpeg::kEveryCall, testing::kProbeReport);
  const auto inBefore = Listing(in);
  const auto outside = Listing(top / "outside");

  const ProcessResult r = Recmux(work, {"-inputPath=in/", "-outputPath=out/", "-concatM3u8",
                                        "-ignoreNotExist", "-disableTranscoding"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
  const Strings log = LogMessages(r.errOutput);
  EXPECT_EQ(log.front(), "removed the work folder of an earlier run: out/.recmux-WORK");
  EXPECT_EQ(log[1], "left out/.recmux-WORK alone: not a folder");
  EXPECT_EQ(log.back(), "run session S1 output: [mp4Name: S1_cam_0.mp4]") << r.errOutput;
  EXPECT_EQ(fake.CallCount(), 8);  // three probes, the cut's two runs, two fillers, the join
  EXPECT_EQ(Listing(in), inBefore);
  EXPECT_EQ(Listing(top / "outside"), outside);
  EXPECT_EQ(ReadFile(top / "outside/folder/keep"), "not the tool's\n");
  EXPECT_EQ(ListDir(out), (Strings{".recmux-abc123", "S1_cam_0.mp4"}));
  struct stat st;
  ASSERT_EQ(::lstat((out + "/S1_cam_0.mp4").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(out + "/S1_cam_0.mp4"), testing::FakeMp4(13));
}

// Only the work folders that earlier runs of this program left are removed: a folder
// that holds the mark and that no run holds locked. A user's folder under a name alike,
// a marked folder that a run still holds, a marked folder whose mark is a folder: left
// alone, each with one line, and every file in them stays.
TEST(InputFolderTest, OnlyItsOwnWorkFoldersAreRemoved) {
  TempDir top;
  const std::string work = top / "work", in = work + "/in", out = work + "/out";
  for (const std::string& d : {work, in, out}) ::mkdir(d.c_str(), 0755);
  WriteFile(in + "/S1_cam.m3u8", PlaylistText({{"a_" + Stamp(0) + ".ts"}}));
  WriteFile(in + "/a_" + Stamp(0) + ".ts", "segment\n");
  for (const char* d : {"/.recmux-backup", "/.recmux-backup/2025", "/.recmux-old123", "/.recmux-busy12",
                        "/.recmux-odd123", "/.recmux-odd123/.recmux-work-folder"})
    ::mkdir((out + d).c_str(), 0700);
  WriteFile(out + "/.recmux-backup/2025/notes.txt", "the user's\n");
  for (const char* d : {"/.recmux-old123", "/.recmux-busy12"}) {
    WriteFile(out + d + "/.recmux-work-folder", "");
    WriteFile(out + d + "/tmp_S9_2.00.ts", "a filler\n");
  }
  // A run still going holds its work folder locked.
  const int busy = ::open((out + "/.recmux-busy12").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  testing::FakeFfmpeg fake(work, top / "control");
  fake.PrintStderr(testing::FakeFfmpeg::kEveryCall, testing::kProbeReport);

  const ProcessResult r = Recmux(work, {"-inputPath=in/", "-outputPath=out/", "-disableTranscoding"});
  ::close(busy);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
  const Strings log = LogMessages(r.errOutput);
  ASSERT_GE(log.size(), 4u) << r.errOutput;
  // In name order (the log writes each work folder's letters as WORK): old123, then backup,
  // busy12 and odd123 left alone.
  EXPECT_EQ(Strings(log.begin(), log.begin() + 4),
            (Strings{"removed the work folder of an earlier run: out/.recmux-WORK",
                     "left out/.recmux-WORK alone: no mark of a work folder in it",
                     "left out/.recmux-WORK alone: the work folder of a run still going",
                     "left out/.recmux-WORK alone: no mark of a work folder in it"}));
  EXPECT_EQ(log.back(), "run session S1 output: [mp4Name: S1_cam_0.mp4]") << r.errOutput;
  EXPECT_EQ(ListDir(out), (Strings{".recmux-backup", ".recmux-busy12", ".recmux-odd123", "S1_cam_0.mp4"}));
  EXPECT_EQ(ReadFile(out + "/.recmux-backup/2025/notes.txt"), "the user's\n");
  EXPECT_EQ(ReadFile(out + "/.recmux-busy12/tmp_S9_2.00.ts"), "a filler\n");
}

// Folders whose names ffmpeg would misread: a leading "-" (an option) and "#" and "?"
// (which cut a path that a list's entry is resolved against). They are given without
// their trailing "/", and the MP4 is made all the same.
TEST(InputFolderTest, FolderNamesThatFfmpegWouldMisread) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  const std::string in = "-in#1?x", out = "-out#2";
  ::mkdir((dir / in).c_str(), 0755);
  const Strings segs = {"a_" + Stamp(0) + ".ts", "a_" + Stamp(2000) + ".ts"};
  ASSERT_EQ(testing::GenerateSegments(dir / in, segs, 2), "");
  WriteFile(dir / in + "/S1_cam.m3u8", PlaylistText({{segs[0]}, {segs[1]}}));
  ASSERT_TRUE(testing::LinkRealFfmpeg(dir.path()));

  const ProcessResult r = Recmux(dir.path(), {"-inputPath=" + in, "-outputPath=" + out});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
  const Strings log = LogMessages(r.errOutput);
  EXPECT_EQ(log.front(), "./ffmpeg -i ./-in#1?x/" + segs[0]);
  EXPECT_EQ(log.back(), "run session S1 output: [mp4Name: S1_cam_0.mp4]") << r.errOutput;
  EXPECT_EQ(ListDir(dir / out), Strings{"S1_cam_0.mp4"});
  EXPECT_NEAR(testing::ProbeDuration(dir / out + "/S1_cam_0.mp4"), 4, testing::kLengthTolerance);
}

// Every character that the list's syntax, the shell, a URL or ffmpeg's command line could
// misread, in the names of both folders, of the playlist and of the segments: each path
// reaches ffmpeg as the file it names. The middle segment is lost, so a filler is made in
// the output folder's work folder too. With a colon, ffmpeg would take the text in front
// for a protocol ("Protocol not found"); a colon case also runs the cutter.
TEST(InputFolderTest, SpecialCharactersInEveryName) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    std::string in, out;  // the folders
    std::string prefix;   // of the segments' names (the playlist's name is "S1_" and this)
  } cases[] = {
      {"a quote", "in'x", "out'y", "a'b"},
      {"a blank", "in x", "out y", "a b"},
      {"a bar", "in|x", "out|y", "a|b"},
      {"a backslash", "in\\x", "out\\y", "a\\b"},
      {"a hash", "in#x", "out#y", "a#b"},
      {"a question mark", "in?x", "out?y", "a?b"},
      {"a colon", "2026-12-15T10:00:00", "cam1:front", "a:b"},
      {"a leading hyphen", "-in", "-out", "-a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ::mkdir((dir / c.in).c_str(), 0755);
    const Strings segs = {c.prefix + "_" + Stamp(0) + ".ts", c.prefix + "_" + Stamp(1000) + ".ts",
                          c.prefix + "_" + Stamp(2000) + ".ts"};
    ASSERT_EQ(testing::GenerateSegments(dir / c.in, {segs[0], segs[2]}, 1), "");
    const std::string playlist = "S1_" + c.prefix;
    WriteFile(dir / c.in + "/" + playlist + ".m3u8",
              PlaylistText({{segs[0], 1}, {segs[1], 1, false}, {segs[2], 1}}));
    ASSERT_TRUE(testing::LinkRealFfmpeg(dir.path()));

    const ProcessResult r = Recmux(dir.path(), {"-inputPath=" + c.in + "/", "-outputPath=" + c.out + "/",
                                                "-ignoreNotExist", "-disableTranscoding"});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
    const std::string mp4 = playlist + "_0.mp4";
    EXPECT_EQ(LogMessages(r.errOutput).back(), "run session S1 output: [mp4Name: " + mp4 + "]")
        << r.errOutput;
    EXPECT_EQ(ListDir(dir / c.out), Strings{mp4});
    EXPECT_NEAR(testing::ProbeDuration(dir / c.out + "/" + mp4), 3, testing::kLengthTolerance);
  }

  // A colon in both folders, with a cut, a gap filler and a filler of a lost segment.
  TempDir dir;
  const std::string in = "rec:2026-12-15T10:00:00", out = "cam1:front";
  ::mkdir((dir / in).c_str(), 0755);
  ASSERT_EQ(CallSiteSession(dir / in, true), "");
  ASSERT_TRUE(testing::LinkRealFfmpeg(dir.path()));
  const ProcessResult r = Recmux(dir.path(), {"-inputPath=" + in + "/", "-outputPath=" + out + "/",
                                              "-concatM3u8", "-ignoreNotExist"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
  const std::string log = testing::WithWorkFolder(r.errOutput);
  EXPECT_NE(log.find("cut_a_"), std::string::npos) << log;
  EXPECT_EQ(LogMessages(r.errOutput).back(), "run session S1 output: [mp4Name: S1_cam_0.mp4]") << log;
  EXPECT_NEAR(testing::ProbeDuration(dir / out + "/S1_cam_0.mp4"), 13, testing::kLengthTolerance);
}

// Names that take all the room a file name has (255 bytes): segments of 255 bytes, whose
// cut and cutter's copy would be longer, and a session id of 243 bytes, whose MP4 name fits
// but whose list and gap filler names would not. Those are shortened to fit, the overlap
// is cut and the gap filled: the MP4 is the recording's timeline.
TEST(InputFolderTest, NamesAtTheFileSystemsLimit) {
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  ::mkdir((dir / "in").c_str(), 0755);
  const std::string sid(243, 's');
  auto seg = [](char c, int ms) { return std::string(234, c) + "_" + Stamp(ms) + ".ts"; };
  ASSERT_EQ(seg('a', 0).size(), 255u);
  // a0, a2 overlap b2.5 by 1.5 s (a2 is cut to 0.5 s); b ends at 6.5 s, c starts at 19 s
  // (a 12.5 s gap filler); c19 is lost (a 2 s filler).
  WriteFile(dir / "in/" + sid + "_c.m3u8", PlaylistText({{seg('a', 0)}, {seg('a', 2000)}}));
  WriteFile(dir / "in/bak0_" + sid + "_c.m3u8", PlaylistText({{seg('b', 2500)}, {seg('b', 4500)}}));
  WriteFile(dir / "in/bak1_" + sid + "_c.m3u8", PlaylistText({{seg('c', 19000), 2, false}, {seg('c', 21000)}}));
  ASSERT_EQ(testing::GenerateSegments(dir / "in", {seg('a', 0), seg('a', 2000), seg('b', 2500),
                                                   seg('b', 4500), seg('c', 21000)}, 2), "");
  ASSERT_TRUE(testing::LinkRealFfmpeg(dir.path()));

  const ProcessResult r = Recmux(dir.path(), {"-inputPath=in/", "-outputPath=out/", "-concatM3u8",
                                              "-ignoreNotExist", "-disableTranscoding"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Reason(kBin) << "\n" << r.errOutput;
  const std::string mp4 = sid + "_c_0.mp4";
  ASSERT_EQ(mp4.size(), 251u);
  EXPECT_EQ(LogMessages(r.errOutput).back(), "run session " + sid + " output: [mp4Name: " + mp4 + "]")
      << r.errOutput;
  EXPECT_EQ(r.errOutput.find("may overlap"), std::string::npos) << r.errOutput;
  EXPECT_EQ(ListDir(dir / "out"), Strings{mp4});
  // a0 2, the cut of a2 0.5, b 4, the gap 12.5, the lost c19 2, c21 2.
  EXPECT_NEAR(testing::ProbeDuration(dir / "out/" + mp4), 23, testing::kLengthTolerance);
}

}  // namespace
}  // namespace recmux
