// The batch runner (build/recmux-batch, beside the built recmux that it runs) over generated
// recording folders with the scripted ffmpeg: its lines and table, its exit status, the
// per-folder logs, resuming, a folder list on standard input, usage errors, a Ctrl-C, a run
// on "another machine" through a stand-in for ssh, done folders that changed, options that
// differ from the log folder's, skipped folders, dry runs, the JSON result lines and the
// progress line on a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/process.h"
#include "support/fake_ffmpeg.h"
#include "support/testutil.h"

extern char** environ;

namespace recmux {
namespace {

using testing::FakeFfmpeg;
using testing::ListDir;
using testing::LogMessages;
using testing::ReadFile;
using testing::Stamp;
using testing::TempDir;
using testing::WriteFile;
using Strings = std::vector<std::string>;

const std::string kRecmux = RECMUX_BIN;
const std::string kBatch = kRecmux.substr(0, kRecmux.rfind('/') + 1) + "recmux-batch";

const char kProbeReport[] =
    "  Stream #0:0[0x100]: Video: h264 (High), yuv420p, 160x120, 25 fps, 25 tbr, 90k tbn\n"
    "  Stream #0:1[0x101]: Audio: aac (LC), 48000 Hz, stereo, fltp, 130 kb/s\n";

void MakeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

// Writes playlist `name` (such as "A_cam.m3u8") into `dir`, listing one 2 s segment that
// starts at `ms`; the segment file is made too unless `present` is false.
void Playlist(const std::string& dir, const std::string& name, int ms = 0, bool present = true) {
  const std::string seg = name.substr(0, name.size() - 5) + "_" + Stamp(ms) + ".ts";
  WriteFile(dir + "/" + name, "#EXTM3U\n#EXTINF:2.000000,\n" + seg + "\n#EXT-X-ENDLIST\n");
  if (present) WriteFile(dir + "/" + seg, "segment\n");
}

// Fills `dir` with one of each failure and one success: D makes its MP4, E fails (backup 1
// beside a main playlist: "missing m3u8 file "), F is skipped (a segment file missing), and
// the scan refuses the playlist name 1234.m3u8.
void FailingFolder(const std::string& dir) {
  Playlist(dir, "D_cam.m3u8", 0);
  Playlist(dir, "E_cam.m3u8", 0);
  Playlist(dir, "bak1_E_cam.m3u8", 2000);
  Playlist(dir, "F_cam.m3u8", 0, /*present=*/false);
  Playlist(dir, "1234.m3u8", 0, /*present=*/false);
}

Strings Lines(const std::string& text) {
  Strings out;
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    out.push_back(text.substr(from, nl - from));
  return out;
}

// The runner's per-folder lines ("done ..." / "failed ..."), without their "(log ...)" end,
// sorted (parallel prints them as the runs end).
Strings FolderLines(const std::string& out) {
  Strings lines;
  for (const std::string& l : Lines(out)) {
    if (l.rfind("done ", 0) != 0 && l.rfind("failed ", 0) != 0) continue;
    lines.push_back(l.substr(0, l.find("  (log ")));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The table: from its first line to the end of the output.
Strings Table(const std::string& out) {
  Strings lines = Lines(out);
  auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("recmux-batch: ", 0) == 0 && l.find(" unfinished") != std::string::npos;
  });
  return Strings(first, lines.end());
}

Strings TableOf(const std::string& head, int made, int failedMp4, int skipped, int failed,
                int unread, int fatal) {
  auto row = [](const std::string& what, int n) {
    std::string text = "  " + what;
    text.resize(21, ' ');
    std::string num = std::to_string(n);
    return text + std::string(6 - num.size(), ' ') + num;
  };
  return {"recmux-batch: " + head,         row("MP4s made", made),
          row("MP4s failed", failedMp4),   row("sessions skipped", skipped),
          row("sessions failed", failed),  row("playlists unread", unread),
          row("fatal stops", fatal)};
}

// The files in the log folder whose name begins with `prefix` and ends with `ending`: the
// folders' logs, or their results (".sum").
Strings LogsOf(const std::string& logs, const std::string& prefix, const std::string& ending = ".log") {
  Strings out;
  for (const std::string& n : ListDir(logs))
    if (n.rfind(prefix, 0) == 0 && n.size() > ending.size() && n.substr(n.size() - ending.size()) == ending)
      out.push_back(n);
  return out;
}

// `s` as one single-quoted shell word.
std::string ShellWord(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A working folder for the runner: the scripted ffmpeg in bin/, which reports a 160x120
// video and a 48 kHz stereo audio stream when probed.
class Batch {
 public:
  Batch() { fake.PrintStderr(FakeFfmpeg::kEveryCall, kProbeReport); }

  // Runs the runner in the working folder with the fake ffmpeg and the log folder logs/.
  ProcessResult Run(const Strings& args, const Strings& env = {}) const {
    Strings argv = {runner, "--ffmpeg", fake.path(), "--logs", logs};
    argv.insert(argv.end(), args.begin(), args.end());
    return Start(argv, env);
  }
  // The same command as a shell command line, for script(1).
  std::string Command(const Strings& args) const {
    std::string line = ShellWord(runner) + " --ffmpeg " + ShellWord(fake.path()) + " --logs " + ShellWord(logs);
    for (const std::string& a : args) line += " " + ShellWord(a);
    return line;
  }
  // The same with `list` written to a file and given as standard input.
  ProcessResult RunWithInput(const std::string& list, const Strings& args) const {
    WriteFile(dir / "list", list);
    Strings argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" <list", runner, "--ffmpeg", fake.path(),
                    "--logs", logs};
    argv.insert(argv.end(), args.begin(), args.end());
    return Start(argv, {});
  }

  TempDir dir;
  FakeFfmpeg fake{Folder(dir / "bin")};
  std::string logs = dir / "logs";
  std::string runner = kBatch;

 private:
  static std::string Folder(const std::string& path) {
    ::mkdir(path.c_str(), 0755);
    return path;
  }
  ProcessResult Start(const Strings& argv, Strings env) const {
    RunOptions opts;
    opts.stderrMode = StderrMode::Capture;
    opts.cwd = dir.path();
    env.push_back("TZ=UTC");
    opts.env = env;
    return RunProcess(argv, opts);
  }
};

bool Exited(const ProcessResult& r, int code) { return r.started && r.exited && r.exitCode == code; }

// Three folders with awkward names; "bad" holds a failing session, a skipped one and a
// playlist whose name the scan refuses (FailingFolder). Then the same command again, before
// and after mending "bad".
TEST(BatchTest, FailingFolderAndResume) {
  Batch b;
  const std::string arch = b.dir / "archive";
  const std::string room = arch + "/room 1", odd = arch + "/it's & $(x) {}", bad = arch + "/bad";
  MakeDir(arch);
  MakeDir(room);
  MakeDir(odd);
  MakeDir(bad);
  Playlist(room, "A_cam.m3u8", 0);
  Playlist(room, "bak0_A_cam.m3u8", 2000);  // with -concatM3u8 one MP4 for A
  Playlist(room, "B_cam.m3u8", 0);
  Playlist(odd, "C_cam.m3u8", 0);
  FailingFolder(bad);
  const Strings args = {"-j", "2", "-concatM3u8", room, odd + "/", bad};

  ProcessResult r = b.Run(args);
  EXPECT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(r.errOutput, "");  // no citation notice, no warning
  EXPECT_EQ(FolderLines(r.output),
            (Strings{"done    " + odd + "/  1 MP4", "done    " + room + "/  2 MP4s",
                     "failed  " + bad + "/  1 MP4, 1 skipped session, 1 failed session, 1 unread playlist"}));
  Strings table = TableOf("3 folders, 2 done, 1 failed, 0 unfinished", 4, 0, 1, 1, 1, 0);
  table.push_back("  failed sessions in " + bad + "/: E");
  table.push_back("  not done: " + b.logs + "/failed (the same command runs them again)");
  EXPECT_EQ(Table(r.output), table);
  EXPECT_EQ(ReadFile(b.logs + "/failed"), bad + "/\n");

  // One log per folder, in the log folder, holding recmux's own lines.
  const Strings badLogs = LogsOf(b.logs, "bad-");
  ASSERT_EQ(badLogs.size(), 1u);
  const Strings messages = LogMessages(ReadFile(b.logs + "/" + badLogs[0]));
  for (const std::string& line : {std::string("run session D output: [mp4Name: D_cam_0.mp4]"),
                                  std::string("run session E error: missing m3u8 file "),
                                  std::string("ignore session: F"),
                                  std::string("invalid m3u8 file name : 1234.m3u8")})
    EXPECT_NE(std::find(messages.begin(), messages.end(), line), messages.end()) << line;
  EXPECT_EQ(LogsOf(b.logs, "room_1-").size(), 1u);
  EXPECT_EQ(LogsOf(b.logs, "it_s_____x____-").size(), 1u);
  // The recording folders got their MP4 folders and nothing else.
  EXPECT_EQ(ListDir(room + "/mp4"), (Strings{"A_cam_0.mp4", "B_cam_0.mp4"}));
  EXPECT_EQ(ListDir(odd + "/mp4"), (Strings{"C_cam_0.mp4"}));
  EXPECT_EQ(ListDir(bad + "/mp4"), (Strings{"D_cam_0.mp4"}));
  EXPECT_EQ(ListDir(odd), (Strings{"C_cam.m3u8", "C_cam_" + Stamp(0) + ".ts", "mp4"}));

  // Again: only "bad" runs; the done folders are not touched.
  const int callsBefore = b.fake.CallCount();
  r = b.Run(args);
  EXPECT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(Lines(r.output)[0], "recmux-batch: 2 of 3 folders done in an earlier run (job log " +
                                    b.logs + "/joblog)");
  EXPECT_EQ(FolderLines(r.output),
            Strings{"failed  " + bad + "/  1 MP4, 1 skipped session, 1 failed session, 1 unread playlist"});
  const auto calls = b.fake.Calls();
  ASSERT_GT(calls.size(), static_cast<size_t>(callsBefore));
  for (size_t i = callsBefore; i < calls.size(); ++i)
    EXPECT_NE(calls[i].back().find(bad + "/"), std::string::npos) << calls[i].back();

  // Mended, it is done, and so is the batch.
  Playlist(bad, "bak0_E_cam.m3u8", 2000);
  WriteFile(bad + "/F_cam_" + Stamp(0) + ".ts", "segment\n");
  ASSERT_EQ(::unlink((bad + "/1234.m3u8").c_str()), 0);
  r = b.Run(args);
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(FolderLines(r.output), Strings{"done    " + bad + "/  3 MP4s"});
  EXPECT_EQ(Table(r.output), TableOf("3 folders, 3 done, 0 failed, 0 unfinished", 6, 0, 0, 0, 0, 0));
  EXPECT_EQ(ListDir(bad + "/mp4"), (Strings{"D_cam_0.mp4", "E_cam_0.mp4", "F_cam_0.mp4"}));

  // The job log numbers the folders by their place in the list: another list is refused.
  r = b.Run({"-concatM3u8", bad, room});
  EXPECT_TRUE(Exited(r, 2)) << r.Reason(kBatch);
  EXPECT_NE(r.errOutput.find("the folders differ from those of the earlier run"), std::string::npos)
      << r.errOutput;
}

// Folders on standard input: relative to the working folder, a blank line, a repeat, a name
// that begins with a hyphen, and a folder without segment files (a fatal stop); the output
// folders by a relative pattern; one MP4 per playlist. The runner is a copy in a folder
// with a blank in its name, beside a link to recmux.
TEST(BatchTest, FolderListOnStandardInput) {
  Batch b;
  MakeDir(b.dir / "tool dir");
  b.runner = b.dir / "tool dir/recmux-batch";
  WriteFile(b.runner, ReadFile(kBatch));
  ASSERT_EQ(::chmod(b.runner.c_str(), 0755), 0);
  testing::Symlink(kRecmux, b.dir / "tool dir/recmux");
  MakeDir(b.dir / "rec");
  MakeDir(b.dir / "rec/a");
  MakeDir(b.dir / "-dash");
  MakeDir(b.dir / "empty");
  MakeDir(b.dir / "out");
  Playlist(b.dir / "rec/a", "A_cam.m3u8", 0);
  Playlist(b.dir / "rec/a", "bak0_A_cam.m3u8", 2000);
  Playlist(b.dir / "-dash", "B_cam.m3u8", 0);
  Playlist(b.dir / "empty", "C_cam.m3u8", 0, /*present=*/false);

  ProcessResult r = b.RunWithInput("rec/a\n\n" + b.dir / "rec/a/" + "\n-dash\nempty", {"-o", "out/{/}"});
  EXPECT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.errOutput;
  const std::string empty = b.dir / "empty/";
  EXPECT_EQ(FolderLines(r.output),
            (Strings{"done    " + b.dir / "-dash/  1 MP4", "done    " + b.dir / "rec/a/  2 MP4s",
                     "failed  " + empty + "  0 MP4s, fatal stop: there is no ts file : " + empty}));
  EXPECT_EQ(Table(r.output)[0], "recmux-batch: 3 folders, 2 done, 1 failed, 0 unfinished");
  EXPECT_EQ(Table(r.output)[6], "  fatal stops             1");
  EXPECT_EQ(ListDir(b.dir / "out"), (Strings{"-dash", "a", "empty"}));
  EXPECT_EQ(ListDir(b.dir / "out/a"), (Strings{"A_cam_0.mp4", "A_cam_1.mp4"}));
  EXPECT_EQ(ReadFile(b.logs + "/folders"),
            b.dir / "rec/a/\n" + b.dir / "-dash/\n" + b.dir / "empty/\n");
}

// Usage errors: exit status 2, the reason and a hint on standard error, nothing run.
TEST(BatchTest, UsageErrors) {
  Batch b;
  const std::string folder = b.dir / "rec", other = b.dir / "other/rec";
  MakeDir(folder);
  MakeDir(b.dir / "other");
  MakeDir(other);
  Playlist(folder, "A_cam.m3u8", 0);
  struct Row {
    const char* what;
    Strings args;
    std::string message;
  } rows[] = {
      {"unknown option", {"--bogus", folder}, "unknown option: --bogus"},
      {"recmux's input path", {"-inputPath=x/", folder}, "-inputPath=x/: recmux-batch sets it"},
      {"missing value", {folder, "-concatStrategy"}, "option -concatStrategy needs a value"},
      // recmux judges its own options, with its own messages.
      {"recmux refuses a value",
       {"-concatStrategy=abc", folder},
       "recmux does not take these options: invalid value \"abc\" for flag -concatStrategy: parse error"},
      {"recmux refuses a setting",
       {"-concatStrategy", "2", folder},
       "recmux does not take these options: concat strategy is invaild"},
      {"bad job count", {"-j", "0", folder}, "-j wants a number of jobs"},
      {"no folders (standard input is empty)", {}, "no folders given"},
      {"no such ffmpeg", {"--ffmpeg", b.dir / "nothing", folder}, "--ffmpeg: no program at"},
      {"two folders for --one", {"--one", folder, folder}, "--one wants exactly one folder"},
      // An empty name would be the working folder.
      {"empty folder for --one", {"--one", ""}, "--one wants a folder, not an empty name"},
      {"empty folder in a batch", {folder, ""}, "an empty folder name"},
      // Two runs would write into one output folder at once.
      {"one output folder for two input folders",
       {"-o", b.dir / "flat/", folder, other},
       "gives " + folder + "/ and " + other + "/ the same output folder " + b.dir / "flat/"},
      {"one output folder by name",
       {"-o", b.dir / "mp4/{/}", folder, other},
       "gives " + folder + "/ and " + other + "/ the same output folder " + b.dir / "mp4/rec/"},
      {"--skip with --one", {"--one", "--skip", folder, folder}, "go with a batch, not with --one"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ProcessResult r = b.Run(row.args);
    EXPECT_TRUE(Exited(r, 2)) << r.Reason(kBatch);
    EXPECT_EQ(r.output, "");
    const Strings err = Lines(r.errOutput);
    ASSERT_EQ(err.size(), 2u) << r.errOutput;
    EXPECT_EQ(err[0].rfind("recmux-batch: ", 0), 0u) << err[0];
    EXPECT_NE(err[0].find(row.message), std::string::npos) << err[0];
    EXPECT_EQ(err[1], "Try 'recmux-batch --help'.");
    EXPECT_FALSE(testing::Exists(b.logs));
  }
  EXPECT_EQ(b.fake.CallCount(), 0);

  // A log folder in use by another batch.
  MakeDir(b.logs);
  const int fd = ::open((b.logs + "/lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  ProcessResult r = b.Run({folder});
  ::close(fd);
  EXPECT_TRUE(Exited(r, 2)) << r.Reason(kBatch);
  EXPECT_NE(r.errOutput.find("another recmux-batch is using the log folder"), std::string::npos);
  EXPECT_EQ(b.fake.CallCount(), 0);
}

// --one runs a folder without parallel; a recmux killed by a signal is a fatal stop.
TEST(BatchTest, OneFolderWhoseRecmuxIsKilled) {
  Batch b;
  const std::string folder = b.dir / "rec";
  MakeDir(folder);
  Playlist(folder, "A_cam.m3u8", 0);
  WriteFile(b.dir / "killer", "#!/bin/sh\nkill -KILL $PPID\n");  // ffmpeg that kills recmux
  ASSERT_EQ(::chmod((b.dir / "killer").c_str(), 0755), 0);

  ProcessResult r = b.Run({"--one", "--ffmpeg", b.dir / "killer", folder});
  EXPECT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(FolderLines(r.output), Strings{"failed  " + folder + "/  0 MP4s, killed by SIGKILL"});
  EXPECT_FALSE(testing::Exists(b.logs + "/joblog"));
  EXPECT_EQ(LogsOf(b.logs, "rec-").size(), 1u);
}

// Starts `argv` in `cwd` with standard output into `out` and standard error into `err`.
pid_t Spawn(const Strings& argv, const std::string& cwd, const std::string& out,
            const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A Ctrl-C while a run is under way: the run is stopped (with its ffmpeg, which gets the
// time to clean up), the table shows the folder unfinished, the runner ends by SIGINT, and
// the next run does the folder.
TEST(BatchTest, InterruptStopsTheBatch) {
  Batch b;
  const std::string folder = b.dir / "rec";
  MakeDir(folder);
  Playlist(folder, "A_cam.m3u8", 0);
  // An ffmpeg that hangs, tells its process id, and takes a second to clean up when
  // stopped (the temporary folder's name needs no quotes). Its sleep starts before the id
  // is told, so that the stop's SIGTERM to the run's process group reaches the sleep too:
  // a sleep started after it would keep the output pipe open for its 60 s.
  const std::string pidFile = b.dir / "hang.pid", cleaned = b.dir / "cleaned";
  WriteFile(b.dir / "hang", "#!/bin/sh\n"
                            "trap 'sleep 1; echo >" + cleaned + "; exit 1' TERM\n"
                            "sleep 60 &\n"
                            "echo $$ >" + pidFile + ".tmp\n"
                            "mv " + pidFile + ".tmp " + pidFile + "\n"
                            "wait\n");
  ASSERT_EQ(::chmod((b.dir / "hang").c_str(), 0755), 0);

  const pid_t pid = Spawn({kBatch, "--ffmpeg", b.dir / "hang", "--logs", b.logs, folder},
                          b.dir.path(), b.dir / "out.txt", b.dir / "err.txt");
  ASSERT_GT(pid, 0);
  const auto start = std::chrono::steady_clock::now();
  while (!testing::Exists(pidFile) && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(testing::Exists(pidFile)) << ReadFile(b.dir / "err.txt");
  const pid_t hung = std::stoi(ReadFile(pidFile));

  const auto stop = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_LT(seconds, 10.0);  // well before the 60 s of the hung ffmpeg
  const std::string out = ReadFile(b.dir / "out.txt");
  EXPECT_EQ(Table(out).at(0), "recmux-batch: 1 folder, 0 done, 0 failed, 1 unfinished") << out;
  EXPECT_EQ(Lines(ReadFile(b.logs + "/joblog")).size(), 1u);  // the header alone
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    gone = ::kill(hung, 0) != 0;
  EXPECT_TRUE(gone) << "the hung ffmpeg " << hung << " is still running";
  EXPECT_TRUE(testing::Exists(cleaned)) << "the run got no time to clean up";

  ProcessResult r = b.Run({folder});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(FolderLines(r.output), Strings{"done    " + folder + "/  1 MP4"});
}

// Another machine, through a stand-in for ssh that runs the command here (the archive and
// the log folder are "shared" as they are the same): the options and an awkward folder name
// survive the trip. The stand-in sets SHELL as sshd does, whatever the test's environment has.
TEST(BatchTest, RunsOnAnotherMachineThroughSsh) {
  Batch b;
  const std::string folder = b.dir / "it's & $(x) {} \"q\"";
  MakeDir(folder);
  Playlist(folder, "A_cam.m3u8", 0);
  Playlist(folder, "bak0_A_cam.m3u8", 2000);
  WriteFile(b.dir / "ssh",
            "#!/bin/sh\n"
            "# ssh [OPTION]... HOST [--] COMMAND...: runs COMMAND here.\n"
            "while [ $# -gt 0 ]; do\n"
            "  case $1 in -[lpoiFS]) shift 2 ;; -*) shift ;; *) shift; break ;; esac\n"
            "done\n"
            "[ \"$1\" = -- ] && shift\n"
            "# sshd gives the command the login's SHELL; GNU parallel's worker runs it with $SHELL.\n"
            "SHELL=/bin/sh exec /bin/sh -c \"$*\"\n");
  ASSERT_EQ(::chmod((b.dir / "ssh").c_str(), 0755), 0);

  ProcessResult r = b.Run({"-S", "1/othermachine", "-concatM3u8", folder}, {"PARALLEL_SSH=" + b.dir / "ssh"});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(r.errOutput, "");
  EXPECT_EQ(FolderLines(r.output), Strings{"done    " + folder + "/  1 MP4"});
  EXPECT_EQ(ListDir(folder + "/mp4"), Strings{"A_cam_0.mp4"});
  const Strings joblog = Lines(ReadFile(b.logs + "/joblog"));
  ASSERT_EQ(joblog.size(), 2u);
  EXPECT_EQ(joblog[1].substr(0, joblog[1].find('\t', 2)), "1\tothermachine");
}

// A done folder runs again once its playlists change: a playlist that grew, or a new session
// beside the old one. A done folder without change does not run; a changed one is named.
TEST(BatchTest, DoneFolderRunsAgainWhenItsPlaylistsChange) {
  Batch b;
  const std::string grown = b.dir / "grown", added = b.dir / "added", same = b.dir / "same";
  for (const std::string& f : {grown, added, same}) {
    MakeDir(f);
    Playlist(f, "A_cam.m3u8", 0);
  }
  const Strings args = {"-j", "2", grown, added, same};
  ProcessResult r = b.Run(args);
  ASSERT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;

  // The recorder goes on: a second segment in grown's playlist, a second session in added.
  const std::string seg2 = "A_cam_" + Stamp(2000) + ".ts";
  WriteFile(grown + "/A_cam.m3u8", "#EXTM3U\n#EXTINF:2.000000,\nA_cam_" + Stamp(0) +
                                       ".ts\n#EXTINF:2.000000,\n" + seg2 + "\n#EXT-X-ENDLIST\n");
  WriteFile(grown + "/" + seg2, "segment\n");
  Playlist(added, "B_cam.m3u8", 0);
  r = b.Run(args);
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  const Strings lines = Lines(r.output);
  ASSERT_GE(lines.size(), 3u) << r.output;
  EXPECT_EQ(lines[0], "recmux-batch: 1 of 3 folders done in an earlier run (job log " + b.logs + "/joblog)");
  EXPECT_EQ(lines[1], "recmux-batch: runs again, its playlists changed since its run: " + grown + "/");
  EXPECT_EQ(lines[2], "recmux-batch: runs again, its playlists changed since its run: " + added + "/");
  EXPECT_EQ(FolderLines(r.output), (Strings{"done    " + added + "/  2 MP4s", "done    " + grown + "/  1 MP4"}));
  EXPECT_EQ(ListDir(added + "/mp4"), (Strings{"A_cam_0.mp4", "B_cam_0.mp4"}));
  EXPECT_EQ(Table(r.output), TableOf("3 folders, 3 done, 0 failed, 0 unfinished", 4, 0, 0, 0, 0, 0));

  // Nothing changed since: nothing runs.
  const int calls = b.fake.CallCount();
  r = b.Run(args);
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(Lines(r.output).at(0), "recmux-batch: 3 of 3 folders done in an earlier run (job log " + b.logs + "/joblog)");
  EXPECT_EQ(FolderLines(r.output), Strings{});
  EXPECT_EQ(b.fake.CallCount(), calls);

  // A result as an earlier recmux-batch wrote it, without a fingerprint, counts as changed.
  const Strings sums = LogsOf(b.logs, "same-", ".sum");
  ASSERT_EQ(sums.size(), 1u);
  WriteFile(b.logs + "/" + sums[0], "done\t1\t0\t0\t0\t0\t0\t" + same + "/\n");
  r = b.Run({"--dry-run", grown, added, same});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(Lines(r.output).at(2), "run   changed     " + same + "/");
}

// The results in a log folder were made with its options: other options are refused (the
// same ones spelled otherwise are not), a dry run of --restart shows every folder running
// again and changes nothing, and --restart starts over with the new options.
TEST(BatchTest, OtherOptionsAreRefusedUntilRestart) {
  Batch b;
  const std::string folder = b.dir / "rec";
  MakeDir(folder);
  Playlist(folder, "A_cam.m3u8", 0);
  const Strings first = {"-ignoreNotExist", "-concatStrategy", "1", folder};
  ProcessResult r = b.Run(first);
  ASSERT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  const int calls = b.fake.CallCount();

  struct Row {
    const char* what;
    Strings args;
    std::string change;
  } rows[] = {
      {"-ignoreNotExist dropped", {"-concatStrategy", "1", folder}, "-ignoreNotExist=true then, -ignoreNotExist=false now"},
      {"-disableTranscoding added",
       {"-ignoreNotExist", "-concatStrategy", "1", "-disableTranscoding", folder},
       "-disableTranscoding=false then, -disableTranscoding=true now"},
      {"another strategy", {"-ignoreNotExist", folder}, "-concatStrategy=1 then, -concatStrategy=0 now"},
      {"another output folder",
       {"-ignoreNotExist", "-concatStrategy", "1", "-o", b.dir / "out/{/}", folder},
       "-o={}/mp4/ then, -o=" + b.dir / "out/{/} now"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    r = b.Run(row.args);
    EXPECT_TRUE(Exited(r, 2)) << r.Reason(kBatch);
    EXPECT_NE(r.errOutput.find("recmux-batch: the options differ from those the log folder " + b.logs +
                               " was started with (" + row.change + "); start over with --restart"),
              std::string::npos)
        << r.errOutput;
  }
  EXPECT_EQ(b.fake.CallCount(), calls);

  // The same options in other words: the folder is done.
  r = b.Run({"--ignoreNotExist=1", "-concatStrategy=0b1", "-disableTranscoding=F", folder});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(FolderLines(r.output), Strings{});

  // A dry run of a restart: the folder would run; the log folder still has its options.
  r = b.Run({"--dry-run", "--restart", "-disableTranscoding", folder});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(Lines(r.output).at(0), "run   new         " + folder + "/");
  EXPECT_TRUE(Exited(b.Run({"-disableTranscoding", folder}), 2));
  EXPECT_EQ(b.fake.CallCount(), calls);

  // --restart: the folder runs again with the new options, which are the log folder's now.
  r = b.Run({"--restart", "-disableTranscoding", folder});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(FolderLines(r.output), Strings{"done    " + folder + "/  1 MP4"});
  EXPECT_GT(b.fake.CallCount(), calls);
  r = b.Run({"-disableTranscoding", folder});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(FolderLines(r.output), Strings{});
  EXPECT_TRUE(Exited(b.Run(first), 2));
}

// --skip gives up on a folder: the others finish with exit status 0, the table lists it, and
// later runs leave it alone, given or not. Only a folder of the batch can be skipped.
TEST(BatchTest, SkippedFolderLetsTheBatchFinish) {
  Batch b;
  const std::string ok = b.dir / "ok", bad = b.dir / "bad";
  MakeDir(ok);
  MakeDir(bad);
  Playlist(ok, "A_cam.m3u8", 0);
  Playlist(bad, "B_cam.m3u8", 0, /*present=*/false);  // skipped session: the folder fails
  ProcessResult r = b.Run({ok, bad});
  ASSERT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.errOutput;
  const int calls = b.fake.CallCount();

  Strings table = TableOf("2 folders, 1 done, 0 failed, 0 unfinished, 1 skipped", 1, 0, 0, 0, 0, 0);
  table.push_back("  skipped: " + bad + "/");
  r = b.Run({"--skip", bad, ok, bad});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(FolderLines(r.output), Strings{});
  EXPECT_EQ(Table(r.output), table);
  EXPECT_EQ(ReadFile(b.logs + "/failed"), "");
  EXPECT_EQ(ReadFile(b.logs + "/skipped"), bad + "/\n");

  // Remembered: the next run leaves it out, and so may its folder list.
  for (const Strings& args : {Strings{ok, bad}, Strings{ok}}) {
    r = b.Run(args);
    EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
    EXPECT_EQ(Table(r.output), table);
  }
  EXPECT_EQ(b.fake.CallCount(), calls);

  r = b.Run({"--skip", b.dir / "elsewhere", ok});
  EXPECT_TRUE(Exited(r, 2)) << r.Reason(kBatch);
  EXPECT_NE(r.errOutput.find("--skip " + b.dir / "elsewhere/: not a folder of this batch"), std::string::npos)
      << r.errOutput;
}

// --dry-run tells each folder's fate and why, and runs and writes nothing.
TEST(BatchTest, DryRunTellsWhatWouldRunAndWhy) {
  Batch b;
  const std::string done = b.dir / "done", changed = b.dir / "changed", failed = b.dir / "failed",
                    stopped = b.dir / "stopped", skipped = b.dir / "skipped", fresh = b.dir / "fresh";
  for (const std::string& f : {done, changed, failed, stopped, skipped, fresh}) {
    MakeDir(f);
    Playlist(f, "A_cam.m3u8", 0, /*present=*/f != failed);
  }
  ProcessResult r = b.Run({done, changed, failed, stopped, skipped});
  ASSERT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.errOutput;
  Playlist(changed, "B_cam.m3u8", 0);
  // A run stopped before its end leaves no result.
  const Strings sums = LogsOf(b.logs, "stopped-", ".sum");
  ASSERT_EQ(sums.size(), 1u);
  ASSERT_EQ(::unlink((b.logs + "/" + sums[0]).c_str()), 0);
  const int calls = b.fake.CallCount();
  const Strings files = ListDir(b.logs);
  const std::string list = ReadFile(b.logs + "/folders");

  r = b.Run({"--dry-run", "--skip", skipped, done, changed, failed, stopped, skipped, fresh});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(r.errOutput, "");
  EXPECT_EQ(Lines(r.output),
            (Strings{"keep  done        " + done + "/", "run   changed     " + changed + "/",
                     "run   failed      " + failed + "/", "run   unfinished  " + stopped + "/",
                     "keep  skipped     " + skipped + "/", "run   new         " + fresh + "/",
                     "recmux-batch: dry run over 6 folders: 4 would run (1 new, 1 unfinished, 1 failed, "
                     "1 changed), 1 done, 1 skipped; nothing was run"}));
  EXPECT_EQ(b.fake.CallCount(), calls);
  EXPECT_EQ(ListDir(b.logs), files);
  EXPECT_EQ(ReadFile(b.logs + "/folders"), list);
  EXPECT_EQ(ReadFile(b.logs + "/skipped"), "");  // the skip was not recorded
  EXPECT_FALSE(testing::Exists(fresh + "/mp4"));

  // Over a log folder that does not exist: every folder is new, and the folder is not made.
  r = b.Run({"--dry-run", "--logs", b.dir / "none", done});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(Lines(r.output).at(0), "run   new         " + done + "/");
  EXPECT_FALSE(testing::Exists(b.dir / "none"));
}

// Each run adds a JSON line to LOGS/results.jsonl. Read with Python's json module, the lines
// agree with the folders' lines and the table: MP4s with the durations recmux measured in
// them (the scripted ffmpeg's MP4s are as long as planned), failed sessions with their reasons, fatal stops with their exit status,
// each run's own log. A folder name with a quote, a backslash, a tab and a byte that is not
// UTF-8 still makes a line that parses. Earlier runs' logs are kept, the last ten.
TEST(BatchTest, ResultLinesAgreeWithTheTable) {
  // Debian's Python (scripts/setup installs it), else the first on PATH.
  const std::string python = testing::Exists("/usr/bin/python3") ? "/usr/bin/python3" : testing::FindProgram("python3");
  ASSERT_FALSE(python.empty()) << "python3 is needed (scripts/setup installs it)";
  Batch b;
  const std::string ok = b.dir / "ok", bad = b.dir / "bad", empty = b.dir / "empty",
                    odd = b.dir / "q\"\\\t\xff";
  for (const std::string& f : {ok, bad, empty, odd}) MakeDir(f);
  Playlist(ok, "A_cam.m3u8", 0);
  Playlist(ok, "B_cam.m3u8", 0);
  Playlist(odd, "C_cam.m3u8", 0);
  FailingFolder(bad);
  Playlist(empty, "G_cam.m3u8", 0, /*present=*/false);
  const Strings args = {"-concatM3u8", ok, bad, empty, odd};
  ProcessResult r = b.Run(args);
  ASSERT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.errOutput;

  // One line per run: folder | status | exit status | MP4=duration,... | failed MP4s |
  // failed session:reason,... | skipped sessions | playlists unread | fatal stop | run of the log.
  const char kRead[] = R"PY(
import json, os, sys
for line in open(sys.argv[1], encoding='utf-8'):
    d = json.loads(line)
    assert isinstance(d['seconds'], (int, float)) and d['seconds'] >= 0, d
    assert os.path.isfile(d['log']) and os.path.dirname(d['log']) == sys.argv[2], d
    print(' | '.join([d['folder'], d['status'], str(d['exit_status']),
                      ','.join('%s=%s' % (m['name'], m['duration']) for m in d['mp4s']),
                      ','.join(d['mp4s_failed']),
                      ','.join('%s:%s' % (s['id'], s['reason']) for s in d['sessions_failed']),
                      ','.join(d['sessions_skipped']), str(len(d['playlists_unread'])),
                      d['fatal'] or '-', 'run ' + d['log'].rsplit('.', 1)[1]]))
)PY";
  auto read = [&] {
    RunOptions opts;
    opts.stderrMode = StderrMode::Capture;
    opts.env = {"PYTHONIOENCODING=utf-8"};
    ProcessResult p = RunProcess({python, "-c", kRead, b.logs + "/results.jsonl", b.logs}, opts);
    EXPECT_TRUE(p.ok()) << p.Reason(python) << p.errOutput;
    Strings out = Lines(p.output);
    std::sort(out.begin(), out.end());
    return out;
  };
  // The byte 0xff that is not UTF-8 is written as the character U+00FF.
  const std::string oddJson = b.dir / "q\"\\\t\xc3\xbf";
  const Strings results = read();
  EXPECT_EQ(results,
            (Strings{bad + "/ | failed | 0 | D_cam_0.mp4=2 |  | E:missing m3u8 file | F | 1 | - | run 1",
                     empty + "/ | failed | 2 |  |  |  |  | 0 | there is no ts file : " + empty + "/ | run 1",
                     ok + "/ | done | 0 | A_cam_0.mp4=2,B_cam_0.mp4=2 |  |  |  | 0 | - | run 1",
                     oddJson + "/ | done | 0 | C_cam_0.mp4=2 |  |  |  | 0 | - | run 1"}));

  // The table, counted up from the JSON lines, and the folders' lines ("STATUS  FOLDER  ...").
  int made = 0, failed = 0, skipped = 0, unread = 0, fatal = 0;
  Strings fromJson, fromLines;
  for (const std::string& line : results) {
    size_t from = 0;
    Strings f;
    for (size_t bar; (bar = line.find(" | ", from)) != std::string::npos; from = bar + 3)
      f.push_back(line.substr(from, bar - from));
    f.push_back(line.substr(from));
    ASSERT_EQ(f.size(), 10u) << line;
    made += f[3].empty() ? 0 : static_cast<int>(std::count(f[3].begin(), f[3].end(), ',')) + 1;
    failed += f[5].empty() ? 0 : 1;
    skipped += f[6].empty() ? 0 : 1;
    unread += std::stoi(f[7]);
    fatal += f[8] == "-" ? 0 : 1;
    fromJson.push_back(f[1] + " " + (f[0] == oddJson + "/" ? odd + "/" : f[0]));
  }
  Strings table = TableOf("4 folders, 2 done, 2 failed, 0 unfinished", made, 0, skipped, failed, unread, fatal);
  table.push_back("  failed sessions in " + bad + "/: E");
  table.push_back("  not done: " + b.logs + "/failed (the same command runs them again)");
  EXPECT_EQ(Table(r.output), table);
  for (const std::string& l : FolderLines(r.output))
    fromLines.push_back(l.substr(0, l.find(' ')) + " " + l.substr(8, l.find("/  ", 8) - 7));
  std::sort(fromJson.begin(), fromJson.end());
  std::sort(fromLines.begin(), fromLines.end());
  EXPECT_EQ(fromLines, fromJson);

  // Again: the failed folders run a second time, each into a log of its own; the first
  // run's logs stay.
  r = b.Run(args);
  ASSERT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.errOutput;
  const Strings again = read();
  ASSERT_EQ(again.size(), 6u);
  EXPECT_EQ(std::count_if(again.begin(), again.end(), [](const std::string& l) { return l.substr(l.size() - 6) == " run 2"; }), 2);
  const Strings emptyLogs = LogsOf(b.logs, "empty-");
  ASSERT_EQ(emptyLogs.size(), 1u);
  const std::string key = emptyLogs[0].substr(0, emptyLogs[0].size() - 4);
  EXPECT_NE(ReadFile(b.logs + "/" + key + ".log.1"), "");
  EXPECT_EQ(ReadFile(b.logs + "/" + key + ".log"), ReadFile(b.logs + "/" + key + ".log.2"));

  // Ten more runs of that folder: the logs of its last ten runs are kept.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Exited(b.Run({"--one", empty}), 1));
  Strings kept;
  for (const std::string& n : ListDir(b.logs))
    if (n.rfind(key + ".log.", 0) == 0) kept.push_back(n.substr(key.size() + 5));
  std::sort(kept.begin(), kept.end(), [](const std::string& x, const std::string& y) { return std::stoi(x) < std::stoi(y); });
  EXPECT_EQ(kept, (Strings{"3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
}

// On a terminal (a pseudo-terminal of script(1)) a progress line on standard error tells
// the folders done, failed and running and the time left, drawn over itself and cleared
// before each folder's line; what remains is the output of a run without a terminal, which
// has no such line and nothing on standard error.
TEST(BatchTest, ProgressLineOnlyOnATerminal) {
  const std::string script = testing::FindProgram("script");
  if (script.empty()) GTEST_SKIP() << "script(1) from bsdutils is not installed";
  Batch b;
  const std::string ok = b.dir / "ok", bad = b.dir / "bad";
  MakeDir(ok);
  MakeDir(bad);
  Playlist(ok, "A_cam.m3u8", 0);
  Playlist(bad, "B_cam.m3u8", 0, /*present=*/false);
  b.fake.SleepCall(1, 2);  // ok's first ffmpeg run takes 2 s: the line shows it running

  RunOptions opts;
  opts.stderrMode = StderrMode::Capture;
  opts.cwd = b.dir.path();
  opts.env = {"TZ=UTC"};
  ProcessResult tty = RunProcess({script, "-qec", b.Command({"-j", "1", ok, bad}), "/dev/null"}, opts);
  EXPECT_TRUE(Exited(tty, 1)) << tty.Reason(script) << tty.errOutput;

  // The terminal's text: its line ends are "\r\n"; each drawing begins with "\r\e[K".
  std::string text;
  for (size_t i = 0; i < tty.output.size(); ++i)
    if (!(tty.output[i] == '\r' && i + 1 < tty.output.size() && tty.output[i + 1] == '\n')) text += tty.output[i];
  Strings progress;
  std::string rest;
  const std::string clear = "\r\033[K";
  for (size_t from = 0, at; from <= text.size(); from = at + clear.size()) {
    at = text.find(clear, from);
    if (at == std::string::npos) at = text.size();
    const std::string piece = text.substr(from, at - from);
    if (piece.rfind("recmux-batch: ", 0) == 0 && piece.find(" folders: ") != std::string::npos &&
        piece.find('\n') == std::string::npos)
      progress.push_back(piece);
    else
      rest += piece;
  }
  ASSERT_FALSE(progress.empty()) << text;
  EXPECT_EQ(progress.front(), "recmux-batch: 0 of 2 folders: 0 done, 0 failed, 0 running");
  EXPECT_NE(std::find(progress.begin(), progress.end(), "recmux-batch: 0 of 2 folders: 0 done, 0 failed, 1 running"),
            progress.end()) << text;
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](const std::string& p) {
    return p.rfind("recmux-batch: 1 of 2 folders: 1 done, 0 failed, ", 0) == 0 && p.find("; about ") != std::string::npos &&
           p.substr(p.size() - 5) == " left";
  })) << text;
  EXPECT_EQ(progress.back(), "recmux-batch: 2 of 2 folders: 1 done, 1 failed, 0 running");

  // Without a terminal, over the same folders again.
  ProcessResult plain = b.Run({"--restart", "-j", "1", ok, bad});
  EXPECT_TRUE(Exited(plain, 1)) << plain.Reason(kBatch) << plain.errOutput;
  EXPECT_EQ(plain.errOutput, "");
  EXPECT_EQ(plain.output.find_first_of("\r\033"), std::string::npos) << plain.output;
  EXPECT_EQ(FolderLines(rest), FolderLines(plain.output));
  EXPECT_EQ(FolderLines(rest).size(), 2u);
  EXPECT_EQ(Table(rest), Table(plain.output));
}

// A Ctrl-C on a terminal, where the batch reads the folders' lines for its progress line:
// the same stop as without one (the run's ffmpeg gets SIGTERM, the folder is unfinished, the
// batch ends by SIGINT), and the progress line is cleared before the table.
TEST(BatchTest, InterruptOnATerminal) {
  const std::string script = testing::FindProgram("script");
  if (script.empty()) GTEST_SKIP() << "script(1) from bsdutils is not installed";
  Batch b;
  const std::string folder = b.dir / "rec", pidFile = b.dir / "batch.pid";
  MakeDir(folder);
  Playlist(folder, "A_cam.m3u8", 0);
  b.fake.SleepCall(1, 30);
  const std::string command = "echo $$ >" + ShellWord(pidFile) + "; exec " + b.Command({folder});
  const pid_t pid = Spawn({script, "-qec", command, "/dev/null"}, b.dir.path(), b.dir / "out.txt", b.dir / "err.txt");
  ASSERT_GT(pid, 0);
  const auto start = std::chrono::steady_clock::now();
  while (b.fake.StartedPid(1) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(b.fake.StartedPid(1), 0) << ReadFile(b.dir / "out.txt");
  ASSERT_EQ(::kill(std::stoi(ReadFile(pidFile)), SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;  // script -e
  EXPECT_EQ(b.fake.Signalled(1), "TERM\n");
  const std::string out = ReadFile(b.dir / "out.txt");
  const std::string head = "recmux-batch: 1 folder, 0 done, 0 failed, 1 unfinished\r\n";
  const size_t table = out.find(head);
  ASSERT_NE(table, std::string::npos) << out;
  EXPECT_EQ(out.substr(table - 4, 4), "\r\033[K") << out;
}


// ---- the operator's night: a changing archive, a service stop, mounts, exit statuses ----

// The JSON line of `folder`'s latest run in the log folder `logs` (empty when none).
std::string ResultLine(const std::string& logs, const std::string& folder) {
  std::string found;
  for (const std::string& l : Lines(ReadFile(logs + "/results.jsonl")))
    if (l.find("{\"folder\":\"" + folder + "\"") == 0) found = l;
  return found;
}

// A folder deleted after its conversion leaves the batch with a warning and a line in the
// table and in the JSON; the rest runs, a new folder included, and the next night does not
// mention it. One that vanished before it was done also leaves, but the night ends "retry
// later". A folder that never existed is an error of its own: nothing is made for it, it
// joins no list, the rest runs.
TEST(BatchTest, VanishedAndMissingFolders) {
  Batch b;
  const std::string arch = b.dir / "archive";
  const std::string a = arch + "/roomA", bb = arch + "/roomB", c = arch + "/roomC", d = arch + "/roomD";
  MakeDir(arch);
  for (const std::string& f : {a, bb, d}) MakeDir(f);
  Playlist(a, "A_cam.m3u8", 0);
  Playlist(bb, "B_cam.m3u8", 0);
  Playlist(d, "D_cam.m3u8", 0, /*present=*/false);  // fails: a skipped session
  ProcessResult r = b.Run({a, bb, d});
  ASSERT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.errOutput;

  // roomA converted and deleted, roomC recorded: the night's list is what the archive holds.
  ASSERT_EQ(std::system(("rm -rf '" + a + "'").c_str()), 0);
  MakeDir(c);
  Playlist(c, "C_cam.m3u8", 0);
  WriteFile(d + "/D_cam_" + Stamp(0) + ".ts", "segment\n");
  r = b.Run({"--dry-run", bb, c, d});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.output << r.errOutput;
  EXPECT_EQ(Lines(r.output), (Strings{"keep  done        " + bb + "/", "run   failed      " + d + "/",
                                      "run   new         " + c + "/", "drop  vanished    " + a + "/",
                                      "recmux-batch: dry run over 3 folders: 2 would run (1 new, 0 unfinished, "
                                      "1 failed, 0 changed), 1 done, 0 skipped, 1 vanished; nothing was run"}));
  r = b.Run({bb, c, d});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.output << r.errOutput;
  EXPECT_EQ(r.errOutput, "recmux-batch: warning: " + a + "/ no longer exists (it was done): dropped from the batch\n");
  EXPECT_EQ(FolderLines(r.output), (Strings{"done    " + c + "/  1 MP4", "done    " + d + "/  1 MP4"}));
  Strings table = TableOf("3 folders, 3 done, 0 failed, 0 unfinished, 1 vanished", 3, 0, 0, 0, 0, 0);
  table.push_back("  vanished, dropped from the batch: " + a + "/ (it was done)");
  EXPECT_EQ(Table(r.output), table);
  EXPECT_EQ(ReadFile(b.logs + "/folders"), bb + "/\n" + d + "/\n" + c + "/\n");
  EXPECT_TRUE(LogsOf(b.logs, "roomA-", ".sum").empty());
  EXPECT_NE(ResultLine(b.logs, a + "/").find("\"status\":\"vanished\""), std::string::npos);
  EXPECT_NE(ResultLine(b.logs, a + "/").find("\"reason\":{\"kind\":\"vanished\",\"was\":\"done\"}"), std::string::npos);
  r = b.Run({bb, c, d});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(r.errOutput, "");

  // roomD fails again and then goes before it was done: retry later.
  Playlist(d, "E_cam.m3u8", 0, /*present=*/false);
  ASSERT_TRUE(Exited(b.Run({bb, c, d}), 1));
  ASSERT_EQ(std::system(("rm -rf '" + d + "'").c_str()), 0);
  r = b.Run({bb, c});
  EXPECT_TRUE(Exited(r, 75)) << r.Reason(kBatch) << r.output << r.errOutput;
  EXPECT_NE(r.errOutput.find(d + "/ no longer exists (it was failed)"), std::string::npos) << r.errOutput;

  // A mistyped folder beside the others: its own error, nothing created, the rest runs.
  const std::string typo = arch + "/nonexistent";
  Playlist(c, "F_cam.m3u8", 0);
  r = b.Run({typo, bb, c});
  EXPECT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.output << r.errOutput;
  EXPECT_EQ(FolderLines(r.output), (Strings{"done    " + c + "/  2 MP4s", "failed  " + typo + "/  no such folder"}));
  EXPECT_NE(r.output.find("  not found: " + typo + "/ (no such folder; nothing was made)\n"), std::string::npos) << r.output;
  EXPECT_FALSE(testing::Exists(typo));
  EXPECT_EQ(ReadFile(b.logs + "/folders"), bb + "/\n" + c + "/\n");
  EXPECT_NE(ResultLine(b.logs, typo + "/").find("\"reason\":{\"kind\":\"no_such_folder\"}"), std::string::npos);
  // The only folder of a batch, and alone with --one: the same.
  r = b.Run({"--logs", b.dir / "logs3", typo});
  EXPECT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.output << r.errOutput;
  EXPECT_EQ(r.errOutput, "");
  EXPECT_EQ(Table(r.output).at(0), "recmux-batch: 0 folders, 0 done, 0 failed, 0 unfinished, 1 not found");
  r = b.Run({"--one", typo});
  EXPECT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(FolderLines(r.output), Strings{"failed  " + typo + "/  no such folder"});
  EXPECT_FALSE(testing::Exists(typo));
}

// A restored or replaced segment runs a done folder again, as a changed playlist does.
TEST(BatchTest, DoneFolderRunsAgainWhenItsSegmentsChange) {
  Batch b;
  const std::string f = b.dir / "rec";
  MakeDir(f);
  const std::string seg = f + "/A_cam_" + Stamp(0) + ".ts";
  Playlist(f, "A_cam.m3u8", 0);
  WriteFile(f + "/A_cam.m3u8", "#EXTM3U\n#EXTINF:2.000000,\nA_cam_" + Stamp(0) + ".ts\n#EXTINF:2.000000,\nA_cam_" +
                                   Stamp(2000) + ".ts\n#EXT-X-ENDLIST\n");
  ASSERT_TRUE(Exited(b.Run({"-ignoreNotExist", f}), 0));  // the second segment filled
  const std::string keep = "keep  done        " + f + "/";
  ASSERT_EQ(Lines(b.Run({"--dry-run", "-ignoreNotExist", f}).output).at(0), keep);

  struct Row {
    const char* what;
    std::string file, content;
  } rows[] = {
      {"a lost segment put back", f + "/A_cam_" + Stamp(2000) + ".ts", "segment\n"},
      {"a segment replaced by a longer copy", seg, "segment, whole\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(row.file, row.content);
    EXPECT_EQ(Lines(b.Run({"--dry-run", "-ignoreNotExist", f}).output).at(0), "run   changed     " + f + "/");
    ProcessResult r = b.Run({"-ignoreNotExist", f});
    EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.errOutput;
    EXPECT_EQ(FolderLines(r.output), Strings{"done    " + f + "/  1 MP4"});
    EXPECT_EQ(Lines(b.Run({"--dry-run", "-ignoreNotExist", f}).output).at(0), keep);
  }
}

// The exit statuses: 0 all done; 1 a folder failed (a human must look); 75 nothing failed,
// but a folder waits: in use by another run (recmux's folder lock), or a --mounted folder is
// not a mount point, in which case nothing at all is written. The JSON lines give RFC 3339
// UTC times and the host.
TEST(BatchTest, ExitStatusesTellRetryLaterFromNeedsAHuman) {
  Batch b;
  const std::string ok = b.dir / "ok", busy = b.dir / "busy";
  MakeDir(ok);
  MakeDir(busy);
  Playlist(ok, "A_cam.m3u8", 0);
  Playlist(busy, "B_cam.m3u8", 0);
  const int fd = ::open(busy.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // another run's lock
  ProcessResult r = b.Run({ok, busy});
  EXPECT_TRUE(Exited(r, 75)) << r.Reason(kBatch) << r.output << r.errOutput;
  EXPECT_EQ(Table(r.output).at(0), "recmux-batch: 2 folders, 1 done, 0 failed, 0 unfinished, 1 waiting");
  EXPECT_EQ(Table(r.output).at(6), "  fatal stops             0");
  EXPECT_NE(r.output.find("  waiting: " + busy + "/\n"), std::string::npos) << r.output;
  const std::string line = ResultLine(b.logs, busy + "/");
  EXPECT_NE(line.find("\"status\":\"waiting\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"reason\":{\"kind\":\"in_use\",\"message\":\"inputPath is in use by another run: " + busy + "/\"}"),
            std::string::npos) << line;
  ::close(fd);
  // Free again: it runs, and the batch is done.
  r = b.Run({ok, busy});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.output << r.errOutput;
  EXPECT_EQ(FolderLines(r.output), Strings{"done    " + busy + "/  1 MP4"});

  // Times in UTC with "Z" (2027-01-01T17:00:00Z), whatever TZ says, and the host.
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  for (const char* key : {"\"started\":\"", "\"finished\":\""}) {
    const size_t at = line.find(key);
    ASSERT_NE(at, std::string::npos) << line;
    const std::string t = line.substr(at + std::strlen(key), 21);
    EXPECT_EQ(t.size(), 21u);
    EXPECT_EQ(t.substr(10, 1) + t.substr(19, 2), "TZ\"") << t;
    EXPECT_EQ(t.find_first_not_of("0123456789-:TZ\""), std::string::npos) << t;
  }
  EXPECT_NE(line.find("\"host\":\"" + std::string(host) + "\""), std::string::npos) << line;

  // An output share that is not mounted: nothing runs, nothing is written, not even the
  // log folder; a mount point that is there lets it run.
  const std::string fresh = b.dir / "fresh", share = b.dir / "share";
  MakeDir(fresh);
  MakeDir(share);
  Playlist(fresh, "C_cam.m3u8", 0);
  const std::string logs2 = b.dir / "logs2";
  const int calls = b.fake.CallCount();
  r = b.Run({"--logs", logs2, "--mounted", share, "-o", share + "/{/}/", fresh});
  EXPECT_TRUE(Exited(r, 75)) << r.Reason(kBatch) << r.output << r.errOutput;
  EXPECT_EQ(r.errOutput, "recmux-batch: " + share + " is not mounted: nothing runs (exit status 75: retry later)\n");
  EXPECT_EQ(ListDir(share), Strings{});
  EXPECT_FALSE(testing::Exists(logs2));
  r = b.Run({"--one", "--logs", logs2, "--mounted", share, "-o", share + "/{/}/", fresh});
  EXPECT_TRUE(Exited(r, 75)) << r.Reason(kBatch) << r.output << r.errOutput;
  EXPECT_EQ(FolderLines(r.output + "\n"), Strings{});
  EXPECT_NE(r.output.find("waiting  " + fresh + "/  " + share + " is not mounted"), std::string::npos) << r.output;
  EXPECT_EQ(ListDir(share), Strings{});
  EXPECT_EQ(b.fake.CallCount(), calls);
  r = b.Run({"--logs", logs2, "--mounted", "/", "-o", share + "/{/}/", fresh});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.output << r.errOutput;
  EXPECT_EQ(ListDir(share + "/fresh"), Strings{"C_cam_0.mp4"});
}

// The service's command (deploy/systemd), run as systemd runs it, with the real runner: the
// process started is recmux-batch, and a SIGTERM to it alone (KillMode=mixed) stops every
// run, each of which logs "stopped by SIGTERM" and cleans up, within the unit's stop time.
TEST(BatchTest, ServiceStopReachesEveryRun) {
  Batch b;
  const std::string arch = b.dir / "archive";
  MakeDir(arch);
  for (const char* room : {"r1", "r2"}) {
    MakeDir(arch + "/" + room);
    Playlist(arch + "/" + room, std::string(room) + "A_cam.m3u8", 0);
  }
  b.fake.SleepCall(1, 40);
  b.fake.SleepCall(2, 40);
  // ExecStart: continued lines joined, "$$" made "$", split into words by systemd's quoting
  // (blanks; a word in single quotes is taken as it is).
  std::string unit = ReadFile(std::string(RECMUX_SOURCE_DIR) + "/deploy/systemd/recmux-batch.service");
  std::string line;
  bool in = false;
  for (const std::string& l : Lines(unit)) {
    if (l.rfind("ExecStart=", 0) == 0) in = true, line = l.substr(10);
    else if (in) line += l;
    if (in && !line.empty() && line.back() == '\\') line.back() = ' ';
    else in = false;
  }
  for (size_t at; (at = line.find("$$")) != std::string::npos;) line.erase(at, 1);
  const std::string lock = "/run/lock/recmux-batch.lock";
  ASSERT_NE(line.find(lock), std::string::npos) << line;
  line.replace(line.find(lock), lock.size(), b.dir / "lock");
  Strings argv;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == ' ') { ++i; continue; }
    std::string word;
    if (line[i] == '\'') {
      const size_t end = line.find('\'', i + 1);
      word = line.substr(i + 1, end - i - 1), i = end + 1;
    } else {
      const size_t end = line.find(' ', i);
      word = line.substr(i, end - i), i = end == std::string::npos ? line.size() : end;
    }
    argv.push_back(word);
  }
  ASSERT_FALSE(argv.empty()) << line;
  MakeDir(b.dir / "run");
  const std::string path = kBatch.substr(0, kBatch.rfind('/')) + ":" + ::getenv("PATH");
  const std::string wrapper = b.dir / "service";
  WriteFile(wrapper, "#!/bin/sh\nexport ARCHIVE=" + ShellWord(arch) + " LOGS=" + ShellWord(b.logs) +
                         " OPTIONS=" + ShellWord("-j 2 --ffmpeg " + b.fake.path()) + " MOUNTS=/ RUNTIME_DIRECTORY=" +
                         ShellWord(b.dir / "run") + " PATH=" + ShellWord(path) + " TZ=UTC\nexec");
  for (const std::string& word : argv) WriteFile(wrapper, ReadFile(wrapper) + " " + ShellWord(word));
  ASSERT_EQ(::chmod(wrapper.c_str(), 0755), 0);
  const pid_t pid = Spawn({wrapper}, b.dir.path(), b.dir / "out.txt", b.dir / "err.txt");
  ASSERT_GT(pid, 0);
  const auto start = std::chrono::steady_clock::now();
  while ((b.fake.StartedPid(1) == 0 || b.fake.StartedPid(2) == 0) &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const pid_t runs[] = {b.fake.StartedPid(1), b.fake.StartedPid(2)};
  ASSERT_NE(runs[0], 0) << ReadFile(b.dir / "err.txt");
  ASSERT_NE(runs[1], 0) << ReadFile(b.dir / "err.txt");
  const std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  // bash running the script: "bash\0/.../recmux-batch\0--logs\0...".
  const size_t script = cmdline.find('\0') + 1, scriptEnd = cmdline.find('\0', script);
  EXPECT_TRUE(cmdline.substr(script, scriptEnd - script).ends_with("/recmux-batch"))
      << "the main process is not recmux-batch: " << cmdline;

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // Whatever the stop did not reach is still running: it is ended here, as systemd's SIGKILL would.
  bool gone = false;
  for (int i = 0; i < 250 && !gone; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    gone = ::kill(runs[0], 0) != 0 && ::kill(runs[1], 0) != 0;
  EXPECT_TRUE(gone) << "a run went on after the stop";
  for (pid_t run : runs) ::kill(run, SIGKILL);
  EXPECT_EQ(b.fake.Signalled(1), "TERM\n");
  EXPECT_EQ(b.fake.Signalled(2), "TERM\n");
  for (const char* room : {"r1-", "r2-"}) {
    const Strings logs = LogsOf(b.logs, room);
    ASSERT_EQ(logs.size(), 1u) << room;
    const Strings messages = LogMessages(ReadFile(b.logs + "/" + logs[0]));
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
      return m.rfind("stopped by SIGTERM, ", 0) == 0;
    })) << ReadFile(b.logs + "/" + logs[0]);
    EXPECT_EQ(ListDir(arch + "/" + std::string(room, 2) + "/mp4"), Strings{}) << room;  // no work folder left
  }
  const std::string out = ReadFile(b.dir / "out.txt");
  EXPECT_NE(out.find("recmux-batch: 2 folders, 0 done, 0 failed, 2 unfinished"), std::string::npos) << out;
}

// On terminals of 40, 60 and 120 columns the batch's progress line fits: it is never as wide
// as the terminal (which would wrap it and leave a line behind at each redraw), and at 120
// columns it reads in full.
TEST(BatchTest, ProgressLineFitsTheTerminal) {
  const std::string script = testing::FindProgram("script");
  if (script.empty()) GTEST_SKIP() << "script(1) from bsdutils is not installed";
  for (int cols : {40, 60, 120}) {
    SCOPED_TRACE(cols);
    Batch b;
    const std::string ok = b.dir / "a folder with a long name", bad = b.dir / "bad";
    MakeDir(ok);
    MakeDir(bad);
    Playlist(ok, "A_cam.m3u8", 0);
    Playlist(bad, "B_cam.m3u8", 0, /*present=*/false);
    b.fake.SleepCall(1, 2);
    RunOptions opts;
    opts.stderrMode = StderrMode::Capture;
    opts.cwd = b.dir.path();
    opts.env = {"TZ=UTC"};
    const std::string command = "stty cols " + std::to_string(cols) + " rows 24; exec " + b.Command({"-j", "1", bad, ok});
    ProcessResult tty = RunProcess({script, "-qec", command, "/dev/null"}, opts);
    EXPECT_TRUE(Exited(tty, 1)) << tty.Reason(script) << tty.errOutput;
    // Each drawing: from "\r\e[K" to the next one, not a whole line (a folder's line or the
    // table, which end in the terminal's "\r\n").
    const std::string clear = "\r\033[K";
    Strings drawn;
    for (size_t at = tty.output.find(clear); at != std::string::npos; at = tty.output.find(clear, at + 1)) {
      const size_t from = at + clear.size(), end = tty.output.find_first_of("\r\n\033", from);
      const std::string piece = tty.output.substr(from, end - from);
      if (!piece.empty() && tty.output.compare(end, 2, "\r\n") != 0) drawn.push_back(piece);
    }
    ASSERT_FALSE(drawn.empty()) << tty.output;
    for (const std::string& p : drawn) EXPECT_LT(p.size(), static_cast<size_t>(cols)) << p;
    if (cols == 120) {
      EXPECT_EQ(drawn.front(), "recmux-batch: 0 of 2 folders: 0 done, 0 failed, 0 running");
      EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const std::string& p) {
        return p.rfind("recmux-batch: 1 of 2 folders: 0 done, 1 failed, 1 running; about ", 0) == 0;
      })) << tty.output;
    } else {
      EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const std::string& p) {
        return p.find("1/2") == 0 && p.find(" 1 failed") != std::string::npos;
      })) << tty.output;
    }
  }
}


// Each class of result, one folder each, run with --one: the folder's line, its exit
// status, its JSON line and the table's count must all say it, so that a class reported as
// another (a failed MP4 taken for nothing, a killed run for a done one) fails here.
TEST(BatchTest, EachResultClassIsReported) {
  struct Row {
    const char* what;
    std::function<void(Batch&, const std::string&)> make;  // fills the folder, scripts ffmpeg
    Strings args;
    int exit;
    std::string details;       // the folder's line after "STATUS  FOLDER/  "
    std::string json;          // in its JSON line
    Strings table;             // the table's counts over the folder in a batch
  } rows[] = {
      {"MP4 made", [](Batch&, const std::string& f) { Playlist(f, "A_cam.m3u8", 0); }, {}, 0, "1 MP4",
       "\"mp4s\":[{\"name\":\"A_cam_0.mp4\",",
       TableOf("1 folder, 1 done, 0 failed, 0 unfinished", 1, 0, 0, 0, 0, 0)},
      {"MP4 failed (one per playlist)",
       [](Batch& b, const std::string& f) {
         Playlist(f, "A_cam.m3u8", 0);
         b.fake.FailCall(2, 1);  // the join, alone and in the batch
         b.fake.FailCall(4, 1);
       },
       {}, 1, "0 MP4s, 1 failed MP4", "\"mp4s_failed\":[\"A_cam_0.mp4\"],\"mp4_failures\":[{\"name\":\"A_cam_0.mp4\",\"kind\":\"tool\",",
       TableOf("1 folder, 0 done, 1 failed, 0 unfinished", 0, 1, 0, 0, 0, 0)},
      {"session failed",
       [](Batch&, const std::string& f) {
         Playlist(f, "E_cam.m3u8", 0);
         Playlist(f, "bak1_E_cam.m3u8", 2000);
       },
       {"-concatM3u8"}, 1, "0 MP4s, 1 failed session",
       "\"sessions_failed\":[{\"id\":\"E\",\"reason\":\"missing m3u8 file\",\"kind\":\"playlists\",\"names\":[\"bak1_E_cam.m3u8\"]}]",
       TableOf("1 folder, 0 done, 1 failed, 0 unfinished", 0, 0, 0, 1, 0, 0)},
      {"session skipped", [](Batch&, const std::string& f) {
         Playlist(f, "A_cam.m3u8", 0);
         Playlist(f, "F_cam.m3u8", 0, /*present=*/false);
       },
       {}, 1, "1 MP4, 1 skipped session", "\"sessions_skipped\":[\"F\"]",
       TableOf("1 folder, 0 done, 1 failed, 0 unfinished", 1, 0, 1, 0, 0, 0)},
      {"playlist left out", [](Batch&, const std::string& f) {
         Playlist(f, "A_cam.m3u8", 0);
         Playlist(f, "1234.m3u8", 0);
       },
       {}, 1, "1 MP4, 1 unread playlist",
       "\"playlists_unread\":[{\"playlist\":\"1234.m3u8\",\"why\":\"invalid m3u8 file name : 1234.m3u8\"}]",
       TableOf("1 folder, 0 done, 1 failed, 0 unfinished", 1, 0, 0, 0, 1, 0)},
      {"fatal stop", [](Batch&, const std::string& f) { Playlist(f, "A_cam.m3u8", 0, /*present=*/false); },
       {}, 1, "0 MP4s, fatal stop: there is no ts file : ", "\"fatal\":\"there is no ts file : ",
       TableOf("1 folder, 0 done, 1 failed, 0 unfinished", 0, 0, 0, 0, 0, 1)},
      {"killed",
       [](Batch& b, const std::string& f) {
         Playlist(f, "A_cam.m3u8", 0);
         WriteFile(b.dir / "killer", "#!/bin/sh\nkill -KILL $PPID\n");  // kills recmux itself
         ASSERT_EQ(::chmod((b.dir / "killer").c_str(), 0755), 0);
       },
       {"--ffmpeg", "killer"}, 1, "0 MP4s, killed by SIGKILL", "\"reason\":{\"kind\":\"killed\",\"signal\":\"SIGKILL\"}",
       TableOf("1 folder, 0 done, 1 failed, 0 unfinished", 0, 0, 0, 0, 0, 1)},
      // A run that ends well but leaves no result (it could not write it) is not done.
      {"no result",
       [](Batch& b, const std::string& f) {
         Playlist(f, "A_cam.m3u8", 0);
         MakeDir(b.dir / "tools");
         WriteFile(b.dir / "tools/recmux", "#!/bin/sh\nexec " + kRecmux + " \"$@\"\n");  // not a link
         ASSERT_EQ(::chmod((b.dir / "tools/recmux").c_str(), 0755), 0);
         // Judges the options over the empty folder as recmux-result does, and leaves no
         // result over a folder with segments.
         WriteFile(b.dir / "tools/recmux-result",
                   "#!/bin/sh\nfor a; do case $a in -result=*) r=${a#-result=} ;; -inputPath=*) i=${a#-inputPath=} ;; esac; done\n"
                   "ls \"$i\" | grep -q '[.]ts$' && exit 0\n"
                   "printf '{\"fatal\":\"there is no ts file : %s\"}' \"$i\" >\"$r\"; exit 2\n");
         ASSERT_EQ(::chmod((b.dir / "tools/recmux-result").c_str(), 0755), 0);
       },
       {"--recmux", "tools"}, 1, "0 MP4s, it left no result (see its log)",
       "\"reason\":{\"kind\":\"no_result\",\"message\":\"it left no result (see its log)\"}",
       TableOf("1 folder, 0 done, 1 failed, 0 unfinished", 0, 0, 0, 0, 0, 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Batch b;
    const std::string f = b.dir / "rec";
    MakeDir(f);
    row.make(b, f);
    Strings args = {"--one"};
    for (const std::string& a : row.args)
      args.push_back(a == "killer" ? b.dir / "killer" : a == "tools" ? b.dir / "tools/recmux" : a);
    args.push_back(f);
    ProcessResult r = b.Run(args);
    EXPECT_TRUE(Exited(r, row.exit)) << r.Reason(kBatch) << r.output << r.errOutput;
    const std::string status = row.exit == 0 ? "done  " : "failed";
    const Strings lines = FolderLines(r.output);
    ASSERT_EQ(lines.size(), 1u) << r.output;
    EXPECT_EQ(lines[0].substr(0, status.size() + 2 + f.size() + 3 + row.details.size()),
              status + "  " + f + "/  " + row.details);
    const std::string json = ResultLine(b.logs, f + "/");
    EXPECT_NE(json.find("\"status\":\"" + std::string(row.exit == 0 ? "done" : "failed") + "\""), std::string::npos) << json;
    EXPECT_NE(json.find(row.json), std::string::npos) << json;
    // The same folder in a batch: the table counts it in its row.
    Strings batchArgs = {"--restart"};
    for (const std::string& a : args) if (a != "--one") batchArgs.push_back(a);
    r = b.Run(batchArgs);
    EXPECT_TRUE(Exited(r, row.exit)) << r.Reason(kBatch) << r.output << r.errOutput;
    const Strings table = Table(r.output);
    EXPECT_EQ(Strings(table.begin(), table.begin() + std::min<size_t>(table.size(), 7)), row.table);
  }
}


// A folder whose MP4 took fillers (one segment missing, one that ffmpeg cannot read) is
// "done, filled": exit status 0, and the line, the table and the JSON give per MP4 the
// seconds filled and the segments lost and unreadable.
TEST(BatchTest, FilledFolderSaysWhatWasFilled) {
  Batch b;
  const std::string f = b.dir / "rec", ok = b.dir / "ok";
  MakeDir(f);
  MakeDir(ok);
  Playlist(ok, "B_cam.m3u8", 0);
  std::string list = "#EXTM3U\n";
  for (int i = 0; i < 4; ++i) list += "#EXTINF:2.000000,\nA_cam_" + Stamp(i * 2000) + ".ts\n";
  WriteFile(f + "/A_cam.m3u8", list + "#EXT-X-ENDLIST\n");
  for (int ms : {0, 4000, 6000}) WriteFile(f + "/A_cam_" + Stamp(ms) + ".ts", "segment\n");  // 2 s lost
  // The first join (probe, filler, join) cannot read the segment at 4 s: joined again with
  // one filler for both.
  b.fake.Unopened(3, 3);
  ProcessResult r = b.Run({"-j", "1", "-ignoreNotExist", f, ok});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.output << r.errOutput;
  EXPECT_EQ(FolderLines(r.output), (Strings{"done    " + ok + "/  1 MP4"})) << r.output;
  EXPECT_NE(r.output.find("done, filled  " + f + "/  1 MP4 (1 filled)  (log "), std::string::npos) << r.output;
  Strings table = TableOf("2 folders, 2 done (1 filled), 0 failed, 0 unfinished", 2, 0, 0, 0, 0, 0);
  table.push_back("  filled in " + f + "/: A_cam_0.mp4: 4.00 s filled for 1 lost segment, 1 unreadable");
  EXPECT_EQ(Table(r.output), table);
  const std::string json = ResultLine(b.logs, f + "/");
  EXPECT_NE(json.find("\"status\":\"done, filled\""), std::string::npos) << json;
  EXPECT_NE(json.find("{\"name\":\"A_cam_0.mp4\",\"duration\":8,\"planned\":8,\"recorded\":8,\"filled_seconds\":4,\"lost\":1,"
                      "\"unreadable\":1,\"other_streams\":0}"),
            std::string::npos) << json;
  // Done all the same: the next run leaves it.
  const int calls = b.fake.CallCount();
  r = b.Run({"-j", "1", "-ignoreNotExist", f, ok});
  EXPECT_TRUE(Exited(r, 0)) << r.Reason(kBatch) << r.output << r.errOutput;
  EXPECT_EQ(b.fake.CallCount(), calls);
  EXPECT_EQ(Table(r.output), table);
}

}  // namespace
}  // namespace recmux
