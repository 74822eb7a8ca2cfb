#include "main/loop.h"

#include <fcntl.h>

#include "base/log.h"
#include "base/stop_signal.h"
#include "base/unique_fd.h"
#include "session/made_files.h"
#include "session/playlist.h"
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

// The one way a run ends after a stop signal: what the session in progress made goes
// (`files`; none between sessions), one line says so, and the work folder goes. Returns
// the signal.
int EndOfStoppedRun(int sig, MadeFiles* files, const std::string& work) {
  LOGF("%s", StopLine(sig, files ? files->RemoveAfterStop() : Removal{}));
  RemoveWork(work);
  return sig;
}

}  // namespace

int SessionLoop(const Config& cfg, MediaTool& media) {
  // The scanned records live until the loop ends, right before the process does; their
  // arena then goes in one piece.
  Result<ScanResult> scan = loadFile(cfg);
  if (int sig = StopSignal()) return EndOfStoppedRun(sig, nullptr, "");  // nothing made yet
  if (!scan.ok()) FATAL(scan.error());
  ScanResult& folder = scan.value();
  const TsSet& tsSet = folder.tsSet;
  if (tsSet.empty()) FATAL("there is no ts file : " + cfg.InputPath);
  // The presence check looks each listed segment up in the folder as listed. Should the
  // folder not open, every lookup fails and every segment counts as missing.
  const UniqueFd inputFolder(::open(cfg.InputPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Everything the run makes but its MP4s goes into a folder of its own in the output
  // folder; the input folder is only read.
  RemoveStaleWorkFolders(cfg.OutputPath);
  Result<std::string> made = MakeWorkFolder(cfg.OutputPath);
  if (!made.ok()) FATAL(made.error());
  const std::string& work = made.value();

  for (auto& [sid, session] : folder.sessionMap) {
    // Between sessions: the last one is cleaned up already.
    if (int sig = StopSignal()) return EndOfStoppedRun(sig, nullptr, work);
    // Every playlist goes through the presence check: the run relies on its marks.
    bool missing = false;
    for (auto& m3u8 : session->m3u8List) {
      if (Error err = Check(*m3u8, tsSet, inputFolder.get())) {
        LOGF("%v\n", *err);
        missing = true;
      }
    }
    if (missing && !cfg.IgnoreNotExist) {
      LOGF("ignore session: %s\n", session->sid);
      continue;
    }

    MadeFiles files(work);
    Result<SessionOutput> out = Run(*session, cfg, media, files);
    if (out.stopped()) return EndOfStoppedRun(StopSignal(), &files, work);
    files.EndSession();  // fillers and cut segments go whether the run succeeded or not
    if (!out.ok()) {
      LOGF("run session %s error: %v\n", session->sid, out.error());
      continue;
    }
    for (const auto& mp4 : out.value().mp4List) {
      LOGF("run session %s output: [mp4Name: %s]\n", session->sid, mp4.fileName);
    }
  }
  if (int sig = StopSignal()) return EndOfStoppedRun(sig, nullptr, work);
  RemoveWork(work);
  return 0;
}

}  // namespace recmux
