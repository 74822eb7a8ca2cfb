#include "main/loop.h"

#include <fcntl.h>

#include "base/log.h"
#include "base/stop_signal.h"
#include "base/unique_fd.h"
#include "session/made_files.h"
#include "session/run.h"
#include "session/scan.h"
#include "session/work_folder.h"

namespace recmux {

namespace {

// The end of the run: its work folder goes (when made), with whatever is left in it.
void RemoveWork(const std::string& work) {
  if (work.empty()) return;
  if (Error err = RemoveWorkFolder(work)) LOGF("failed remove the work folder: %v", *err);
}

// The one way a run ends after a stop signal: the work folder goes with all it holds, and
// one line names what the session in progress had made there (`files`; none between
// sessions).
RunOutcome& EndOfStoppedRun(RunOutcome& out, int sig, MadeFiles* files, const std::string& work) {
  out.stopSignal = sig;
  Error failure;
  out.removed = RemoveAfterStop(work, files ? files->LeftAfterStop() : std::vector<std::string>{},
                                &failure);
  LOGF("%s", StopLine(sig, out.removed));
  if (failure) LOGF("failed remove the work folder: %v", *failure);
  out.endedAt = WallClock();
  return out;
}

// A fatal outcome with `message`, logged by EndOfRun.
RunOutcome& Fatal(RunOutcome& out, std::string message) {
  out.fatal = std::move(message);
  out.endedAt = WallClock();
  return out;
}

// Logs the end of one session from its outcome.
void Report(const SessionOutcome& s) {
  switch (s.end) {
    case SessionEnd::Skipped:
      LOGF("ignore session: %s\n", s.sid);
      return;
    case SessionEnd::Failed:
      LOGF("run session %s error: %v\n", s.sid, s.failure ? s.failure->message : "");
      return;
    case SessionEnd::Ran:
      for (const auto& mp4 : s.output.mp4List)
        LOGF("run session %s output: [mp4Name: %s]\n", s.sid, mp4.fileName);
      return;
    case SessionEnd::Stopped:
      return;  // the stop line says it
  }
}

}  // namespace

RunOutcome SessionLoop(const Config& cfg, MediaTool& media, int64_t startedAt) {
  RunOutcome out = StartOutcome(cfg);
  if (startedAt != 0) out.startedAt = startedAt;
  // The scanned records live until the loop ends, right before the process does; their
  // arena then goes in one piece.
  Result<ScanResult> scan = loadFile(cfg);
  if (int sig = StopSignal()) return EndOfStoppedRun(out, sig, nullptr, "");  // nothing made yet
  if (!scan.ok()) return Fatal(out, scan.error());
  ScanResult& folder = scan.value();
  out.leftOut = folder.leftOut;
  const TsSet& tsSet = folder.tsSet;
  if (tsSet.empty()) return Fatal(out, "there is no ts file : " + cfg.InputPath);
  // The presence check looks each listed segment up in the folder as listed. Should the
  // folder not open, every lookup fails and every segment counts as missing.
  const UniqueFd inputFolder(::open(cfg.InputPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Everything the run makes but its MP4s goes into a folder of its own in the output
  // folder; the input folder is only read.
  RemoveStaleWorkFolders(cfg.OutputPath);
  Result<std::string> made = MakeWorkFolder(cfg.OutputPath);
  if (!made.ok()) return Fatal(out, made.error());
  const std::string& work = made.value();

  for (auto& [sid, session] : folder.sessionMap) {
    // Between sessions: the last one is cleaned up already.
    if (int sig = StopSignal()) return EndOfStoppedRun(out, sig, nullptr, work);
    MadeFiles files(work);
    out.sessions.push_back(RunSession(*session, tsSet, inputFolder.get(), cfg, media, files));
    const SessionOutcome& done = out.sessions.back();
    if (done.end == SessionEnd::Stopped) return EndOfStoppedRun(out, StopSignal(), &files, work);
    files.EndSession();  // fillers and cut segments go whether the run succeeded or not
    Report(done);
  }
  if (int sig = StopSignal()) return EndOfStoppedRun(out, sig, nullptr, work);
  RemoveWork(work);
  out.endedAt = WallClock();
  return out;
}

int EndOfRun(const RunOutcome& out) {
  if (out.fatal) FATAL(*out.fatal);
  return out.stopSignal;
}

}  // namespace recmux
