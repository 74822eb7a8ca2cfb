#include "main/loop.h"

#include <unistd.h>

#include <cerrno>

#include "base/errno_text.h"
#include "base/log.h"
#include "helper/scan.h"
#include "helper/stop_run.h"
#include "session/playlist.h"
#include "session/run.h"

namespace recmux {

namespace {

// Deletes every file of `waitToDel` from cfg.InputPath, logging each failure, and empties it.
void DeleteTempFiles(const Config& cfg) {
  for (const auto& name : waitToDel) {
    std::string path = cfg.InputPath + name;
    if (::unlink(path.c_str()) != 0) {
      LOGF("failed delete temp file %s : %v\n", name, PathError("remove", path, errno));
    }
  }
  waitToDel.clear();
}

}  // namespace

void SessionLoop(const Config& cfg, MediaTool& media) {
  // The scanned records live until the loop ends, right before the process does; their
  // arena then goes in one piece.
  Result<ScanResult> scan = loadFile(cfg);
  StopIfSignalled(cfg.InputPath);  // a stop during the scan: nothing made yet
  if (!scan.ok()) FATAL(scan.error());
  ScanResult& folder = scan.value();
  const TsSet& tsSet = folder.tsSet;
  if (tsSet.empty()) FATAL("there is no ts file : " + cfg.InputPath);

  for (auto& [sid, session] : folder.sessionMap) {
    StopIfSignalled(cfg.InputPath);  // between sessions: the last one is cleaned up already
    // Every playlist goes through the presence check: the run relies on its marks.
    bool missing = false;
    for (auto& m3u8 : session->m3u8List) {
      if (Error err = Check(*m3u8, tsSet)) {
        LOGF("%v\n", *err);
        missing = true;
      }
    }
    if (missing && !cfg.IgnoreNotExist) {
      LOGF("ignore session: %s\n", session->sid);
      continue;
    }

    Result<SessionOutput> out = Run(*session, cfg, media);
    DeleteTempFiles(cfg);  // fillers and cut segments go whether the run succeeded or not
    if (!out.ok()) {
      LOGF("run session %s error: %v\n", session->sid, out.error());
      continue;
    }
    for (const auto& mp4 : out.value().mp4List) {
      LOGF("run session %s output: [mp4Name: %s]\n", session->sid, mp4.fileName);
    }
  }
  StopIfSignalled(cfg.InputPath);
}

}  // namespace recmux
