// Entry point of recmux and recmux-result: register the options, parse the arguments into
// `config`, check the settings, lock the input folder, note stop signals from here on,
// then run the sessions, hand the outcome to the program (main/program.h), and end by the
// stop signal that ended them, if any.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "base/folder_lock.h"
#include "base/local_time.h"
#include "base/log.h"
#include "base/options.h"
#include "base/progress_line.h"
#include "base/stop_signal.h"
#include "ffmpeg/ffmpeg_media.h"
#include "main/loop.h"
#include "main/flags.h"
#include "main/program.h"
#include "session/config_check.h"
#include "session/records.h"

namespace {

// The exit status of a run in which something failed while the log could not be written:
// the status is then all that tells of it.
constexpr int kFailedUnlogged = 3;

// Whether anything of the run failed: a playlist left out, a session skipped or failed, an
// MP4 that failed; what recmux-batch counts against a folder.
bool SomethingFailed(const recmux::RunOutcome& out) {
  using recmux::SessionEnd;
  if (!out.leftOut.empty()) return true;
  for (const recmux::SessionOutcome& s : out.sessions)
    if (s.end == SessionEnd::Skipped || s.end == SessionEnd::Failed || !s.output.failed.empty()) return true;
  return false;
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
  // The run's one settings instance. It changes only here, in the option parser and the
  // configuration check; everything after reads it through a const reference.
  Config config;
  // The log needs no set-up: every line gets its date, time and source position.
  FlagSet flags;
  RegisterFlags(flags, config);
  RegisterProgramFlags(flags);

  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ParseOrExit(flags, argc > 0 ? argv[0] : "", args);

  // A fatal stop before the sessions begin ends the run with nothing but its message.
  RunOutcome early = StartOutcome(config);
  auto fatal = [&](const std::string& message) {
    early.fatal = message;
    early.endedAt = WallClock();
    AtEndOfRun(early);
    return message;
  };
  // Segment names are local times: a TZ that names no zone would have every name read as
  // UTC, an hour or more off, so nothing is made from them.
  if (Error err = TimeZoneProblem()) FATAL(fatal(*err));
  if (Error err = Check(config)) FATAL(fatal(*err));
  early.inputPath = config.InputPath;  // as completed by the check
  early.outputPath = config.OutputPath;

  // One run per input folder, and one writer per output folder: taken before anything is
  // read or written, held until the process ends. The same folder is locked once.
  UniqueFd inputLock, outputLock;
  if (!LockFolder(config.InputPath, &inputLock))
    FATAL(fatal("inputPath is in use by another run: " + config.InputPath));
  if (!SameFolder(config.InputPath, config.OutputPath) && !LockFolder(config.OutputPath, &outputLock))
    FATAL(fatal("outputPath is in use by another run: " + config.OutputPath));
  InstallStopHandler();

  // On a terminal, each join shows its progress on a line of its own; a log file or a pipe
  // gets the log alone.
  std::optional<ProgressLine> progress;
  if (::isatty(STDERR_FILENO)) progress.emplace(STDERR_FILENO);
  // The media tool holds what it needs of the settings; nothing else reaches it.
  FfmpegMedia media({config.InputPath, config.OutputPath, config.DisableTranscoding},
                    progress ? &*progress : nullptr);
  // The one place where a stop signal ends the process, once the loop has cleaned up.
  const RunOutcome out = SessionLoop(config, media, early.startedAt);
  AtEndOfRun(out);
  if (int sig = EndOfRun(out)) EndBySignal(sig);
  return LogLost() && SomethingFailed(out) ? kFailedUnlogged : 0;
}
