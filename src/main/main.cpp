// Entry point: register the options, parse the arguments into `config`, check the
// settings, lock the input folder, note stop signals from here on, then run the sessions,
// and end by the stop signal that ended them, if any.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "base/folder_lock.h"
#include "base/log.h"
#include "base/options.h"
#include "base/progress_line.h"
#include "base/stop_signal.h"
#include "ffmpeg/ffmpeg_media.h"
#include "main/loop.h"
#include "main/flags.h"
#include "session/config_check.h"
#include "session/records.h"

namespace {

// The exit status of a run in which something failed while the log could not be written:
// the status is then all that tells of it.
constexpr int kFailedUnlogged = 3;

// Whether any log message reported a failure: a skipped or failed session, a failed MP4 or
// filler, a playlist left unread; the lines that recmux-batch counts against a folder.
bool g_failed = false;
void NoteFailure(std::string_view m) {
  if ((m.starts_with("run session ") && m.find(" error: ") != std::string_view::npos) ||
      m.starts_with("ignore session: ") || m.starts_with("failed generate ") ||
      m.starts_with("error: ") || m.starts_with("invalid m3u8 file name : "))
    g_failed = true;
}

// Each closed standard stream is held by /dev/null: a file opened later would take its
// number otherwise, and log lines would be written into a concat list or an MP4. A
// closed standard error loses the log.
void HoldClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);  // the lowest: fd
    if (held > fd) {
      ::dup2(held, fd);
      ::close(held);
    }
    if (fd == STDERR_FILENO) recmux::NoteLogLost();
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace recmux;
  HoldClosedStandardStreams();
  ObserveLog(NoteFailure);
  // The run's one settings instance. It changes only here, in the option parser and the
  // configuration check; everything after reads it through a const reference.
  Config config;
  // The log needs no set-up: every line gets its date, time and source position.
  FlagSet flags;
  RegisterFlags(flags, config);

  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ParseOrExit(flags, argc > 0 ? argv[0] : "", args);

  if (Error err = Check(config)) FATAL(*err);

  // One run per input folder, and one writer per output folder: taken before anything is
  // read or written, held until the process ends. The same folder is locked once.
  UniqueFd inputLock, outputLock;
  if (!LockFolder(config.InputPath, &inputLock))
    FATAL("inputPath is in use by another run: " + config.InputPath);
  if (!SameFolder(config.InputPath, config.OutputPath) && !LockFolder(config.OutputPath, &outputLock))
    FATAL("outputPath is in use by another run: " + config.OutputPath);
  InstallStopHandler();

  // On a terminal, each join shows its progress on a line of its own; a log file or a pipe
  // gets the log alone.
  std::optional<ProgressLine> progress;
  if (::isatty(STDERR_FILENO)) progress.emplace(STDERR_FILENO);
  FfmpegMedia media(progress ? &*progress : nullptr);
  // The one place where a stop signal ends the process, once the loop has cleaned up.
  if (int sig = SessionLoop(config, media)) EndBySignal(sig);
  return LogLost() && g_failed ? kFailedUnlogged : 0;
}
