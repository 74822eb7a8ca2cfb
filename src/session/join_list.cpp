#include "session/join_list.h"

#include "base/float_text.h"
#include "base/log.h"
#include "session/names.h"

namespace recmux {

Result<std::vector<JoinEntry>> FillLostStretches(const std::vector<TsPtr>& tsList,
                                                 const std::string& mp4Name,
                                                 const SessionContent& session, const Config& cfg,
                                                 MediaTool& media, MadeFiles& files,
                                                 double* duration) {
  using R = Result<std::vector<JoinEntry>>;
  // The run stores the probe's result before any join; should it be absent, the empty
  // layout's fillers fail.
  const VedioInfo& info = LayoutOf(session);
  double pending = 0;  // seconds of lost entries since the last present one
  std::vector<JoinEntry> entries;
  for (const TsPtr& ts : tsList) {
    if (ts->lost) {
      *duration += ts->duration;
      pending += ts->duration;
      continue;
    }
    if (pending != 0) {  // a NaN counts as not zero
      LOGF("add %s second black frame in %s\n", ShortestFixed32(pending), mp4Name);
      Result<TsPtr> filler = media.MakeFiller(FillerName(session.sid, pending), info, pending, cfg, files);
      if (filler.stopped()) return R::Stopped();
      if (filler.ok()) {
        entries.push_back({std::string(filler.value()->fileName), filler.value()->listDuration});
      } else {
        LOGF("failed generate black frame file %v\n", filler.error());
      }
      pending = 0;
    }
    entries.push_back({std::string(ts->fileName), ts->listDuration});
    *duration += ts->duration;
  }
  return entries;
}

}  // namespace recmux
