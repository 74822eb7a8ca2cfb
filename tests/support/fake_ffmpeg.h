#pragma once
// Test support: a scripted stand-in for ffmpeg.
//
// FakeFfmpeg writes a small /bin/sh program named "ffmpeg" into a folder; put it in the
// working folder of the code under test, which then runs it as "./ffmpeg". Every run of
// the fake is one numbered call (1, 2, ...). For each call the fake
//   - records its argument vector (without the program name),
//   - copies the concat list file aside when its arguments hold "-f concat" followed
//     later by "-i LIST" (the join deletes that file), as it is and with each entry
//     shown as the path it names, less the working folder's path and unquoted,
//   - copies aside the run files it reads (an input "concatf:FILE", or list entries so
//     named), and takes a join of a run read directly as 2 s a file,
//   - deletes the scripted file, if any (to make a later deletion by the caller fail),
//   - writes the scripted standard output, then, for a join scripted so, what ffmpeg
//     says of an entry of its list that it cannot open, then the scripted standard error,
//   - kills itself with the scripted signal, if any,
//   - when scripted to sleep: notes that it started (its pid), then waits until released
//     or the time is up; a SIGINT or SIGTERM meanwhile is noted, and the fake then acts
//     like ffmpeg stopped by a signal: it writes "interrupted output\n" to its last
//     argument (under the same conditions as below) and exits 255,
//   - when scripted to fail after writing part of its output: writes "partial output\n"
//     to its last argument and exits with the scripted status,
//   - creates its last argument (a "file:" in front taken off) when it is about to exit 0, its first argument is "-y"
//     (every output-writing list starts so) and output was not turned off for the call:
//     for a join, an MP4 movie header (FakeMp4) of the length its concat list plans (each
//     file without a duration line counted as 2 s) or of the length scripted for it;
//     for any other run the text "fake output\n",
//   - exits with the scripted status (0 unless scripted).
// Each setting is made for one call number, or for kEveryCall; a call's own setting
// wins over the one for every call. Settings may be changed between runs.
//
// The state lives in a control folder (by default FOLDER/.fake-ffmpeg), so it also works
// when the fake is run by the built program in another process. Example:
//
//   TempDir dir;
//   FakeFfmpeg fake(dir.path());
//   fake.FailCall(2, 1);                   // the second run ends with "exit status 1"
//   fake.PrintStderr(1, "  Stream #0:0: Video: h264, yuv420p, 640x360, 25 fps\n");
//   ... run the code with dir as working folder ...
//   fake.Calls()    -> {{"-i", "in/a.ts"}, {"-y", ...}}
//   fake.ConcatList(3) -> "file 'a.ts'\n"

#include <sys/types.h>

#include <string>
#include <vector>

namespace recmux::testing {

// What the fake writes for a join whose MP4 is `seconds` long: a movie header alone.
std::string FakeMp4(double seconds);

class FakeFfmpeg {
 public:
  // The call number that stands for every call without a setting of its own.
  static constexpr int kEveryCall = 0;

  // Writes the fake as `dir`/ffmpeg (mode 0755) and makes an empty control folder
  // (`controlDir`, or `dir`/.fake-ffmpeg when empty). Aborts on failure.
  explicit FakeFfmpeg(const std::string& dir, const std::string& controlDir = "");

  // The fake's path: `dir`/ffmpeg.
  const std::string& path() const { return path_; }

  // Call `call` exits with `status` (and creates no output when it is not 0).
  void FailCall(int call, int status);
  // Call `call` kills itself with `signal`, a name as kill -s takes it ("KILL", "TERM").
  void KillCall(int call, const std::string& signal);
  // Call `call` writes `text` to standard output / standard error.
  void PrintStdout(int call, const std::string& text);
  void PrintStderr(int call, const std::string& text);
  // Call `call` does not create its last argument even when it succeeds.
  void NoOutput(int call);
  // Call `call` deletes the file `path` (relative to its working folder; "*" may stand
  // for the work folder's random letters) when it runs.
  void DeleteFile(int call, const std::string& path);
  // Call `call` sleeps up to `seconds`, until Release(call), noting SIGINT and SIGTERM.
  void SleepCall(int call, int seconds);
  // Sleeping call `call` ignores SIGINT and SIGTERM, as an ffmpeg blocked in opening a
  // FIFO does; only SIGKILL ends it.
  void IgnoreStops(int call);
  // Ends the sleep of call `call` (it then goes on as scripted).
  void Release(int call);
  // Call `call` writes part of its output (its last argument), then exits with `status`.
  void PartialOutputThenFail(int call, int status);
  // Call `call`, a join, writes an MP4 of `seconds` whatever its list plans.
  void Mp4Length(int call, double seconds);
  // Call `call`, a join, says that it cannot open entry `entry` (from 1) of its list.
  void Unopened(int call, int entry);

  // The number of runs so far.
  int CallCount() const;
  // The argument vectors of every run so far, in order (call 1 first). Here and in the
  // concat lists, work folders are named as WithWorkFolder (support/testutil.h) does.
  std::vector<std::vector<std::string>> Calls() const;
  // The pid of sleeping call `call` once it has started, else 0.
  pid_t StartedPid(int call) const;
  // The signals that sleeping call `call` noted, one name per line ("INT\nTERM\n").
  std::string Signalled(int call) const;
  // Whether call `call` was handed a concat list file that existed, and its content then.
  bool HasConcatList(int call) const;
  std::string ConcatList(int call) const;  // its entries shown as the paths they name
  std::string RawConcatList(int call) const;  // as it was
  // The lines of the run files (concatf) the call read, its list's or its input's, in order.
  std::string RunFiles(int call) const;

 private:
  // The control file `what` of `call`: "status.3", "stdout.all", ...
  std::string ControlFile(const std::string& what, int call) const;

  std::string path_;
  std::string control_;
};

}  // namespace recmux::testing
