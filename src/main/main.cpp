// Entry point of recmux and recmux-result: register the options, parse the arguments into
// `config`, check the settings, lock the input folder, note stop signals from here on,
// then run the sessions, hand the outcome to the program (main/program.h), and end by the
// stop signal that ended them, if any.

#include <unistd.h>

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

int main(int argc, char** argv) {
  using namespace recmux;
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
  return 0;
}
