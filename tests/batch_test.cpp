// The batch runner (build/recmux-batch, beside the built recmux that it runs) over generated
// recording folders with the scripted ffmpeg: its lines and table, its exit status, the
// per-folder logs, resuming from the job log, a folder list on standard input, usage errors,
// a Ctrl-C, and a run on "another machine" through a stand-in for ssh.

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

// The log files in the log folder whose name begins with `prefix`.
Strings LogsOf(const std::string& logs, const std::string& prefix) {
  Strings out;
  for (const std::string& n : ListDir(logs))
    if (n.rfind(prefix, 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".log") out.push_back(n);
  return out;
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

// Three folders with awkward names; "bad" holds a failing session (backup 1 beside a main
// playlist: "missing m3u8 file "), a skipped one (a segment file missing) and a playlist
// whose name the scan refuses. Then the same command again, before and after mending "bad".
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
  Playlist(bad, "D_cam.m3u8", 0);
  Playlist(bad, "E_cam.m3u8", 0);
  Playlist(bad, "bak1_E_cam.m3u8", 2000);
  Playlist(bad, "F_cam.m3u8", 0, /*present=*/false);
  Playlist(bad, "1234.m3u8", 0, /*present=*/false);
  const Strings args = {"-j", "2", "-concatM3u8", room, odd + "/", bad};

  ProcessResult r = b.Run(args);
  EXPECT_TRUE(Exited(r, 1)) << r.Reason(kBatch) << r.errOutput;
  EXPECT_EQ(r.errOutput, "");  // no citation notice, no warning
  EXPECT_EQ(FolderLines(r.output),
            (Strings{"done    " + odd + "/  1 MP4", "done    " + room + "/  2 MP4s",
                     "failed  " + bad + "/  1 MP4, 1 skipped session, 1 failed session, 1 unread playlist"}));
  Strings table = TableOf("3 folders, 2 done, 1 failed, 0 unfinished", 4, 0, 1, 1, 1, 0);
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
  const std::string folder = b.dir / "rec";
  MakeDir(folder);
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

}  // namespace
}  // namespace recmux
