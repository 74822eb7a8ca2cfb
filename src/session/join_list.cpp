#include "session/join_list.h"

#include <cmath>

#include "base/float_text.h"
#include "base/format.h"
#include "base/log.h"
#include "session/names.h"

namespace recmux {

std::string RefusedFiller(double seconds) {
  return Format("refused a filler of %f seconds: no stretch to fill is that long", seconds);
}

Result<JoinFiles> FillLostStretches(const std::vector<TsPtr>& tsList, const std::string& mp4Name,
                                    const SessionContent& session, const VedioInfo& info,
                                    const std::string& inputPath, MediaTool& media, MadeFiles& files) {
  using R = Result<JoinFiles>;
  double pending = 0;   // seconds of lost entries since the last present one
  FilledCounts pendingCounts;  // and how many of each reason
  double measured = 0;  // playlist lengths of the files ffmpeg will measure itself
  double rounding = 0;  // half a second for each rounded #EXTINF
  JoinFiles out;
  // A made file lies in the work folder, a segment in the input folder.
  auto add = [&](const TsContent& ts, double listed, double planned, TsPtr source) {
    const std::string name(ts.fileName);
    out.plan.entries.push_back({name, (ts.made ? files.folder() : inputPath) + name, listed,
                                ts.made ? -1 : ts.clockStart});
    out.sources.push_back(std::move(source));
    if (ListedLength(listed)) {
      out.plan.seconds += listed;
    } else {
      out.plan.seconds += planned;
      measured += std::fabs(planned);
    }
  };
  for (const TsPtr& ts : tsList) {
    if (ts->lost) {
      out.duration += ts->duration;
      pending += ts->duration;
      switch (ts->lostAs) {
        case LostReason::Unreadable: ++pendingCounts.unreadable; break;
        case LostReason::Refused: ++pendingCounts.refused; break;
        default: ++pendingCounts.lost; break;
      }
      continue;
    }
    if (pending != 0) {  // a NaN counts as not zero
      if (!(pending > 0 && pending <= kMaxFillerSeconds)) return R::Fail(RefusedFiller(pending));
      LOGF("add %s second black frame in %s\n", ShortestFixed32(pending), mp4Name);
      Result<TsPtr> filler = media.generateTs(FillerName(session.sid, pending), info, pending, files);
      if (filler.stopped()) return R::Stopped();
      if (!filler.ok()) {
        LOGF("failed generate black frame file %v\n", filler.error());
        return R::Fail(filler.error());
      }
      add(*filler.value(), filler.value()->listDuration, pending, nullptr);
      out.filledSeconds += pending;
      out.filled.lost += pendingCounts.lost;
      out.filled.unreadable += pendingCounts.unreadable;
      out.filled.refused += pendingCounts.refused;
      pending = 0;
      pendingCounts = {};
    }
    add(*ts, ts->listDuration, ts->duration, ts->made ? nullptr : ts);
    if (ts->filler) out.filledSeconds += ts->listDuration;  // a gap's filler
    if (ts->rounded) rounding += kRoundingShare;
    out.duration += ts->duration;
  }
  out.plan.tolerance = kLengthTolerance + kMeasuredShare * measured + rounding;
  return out;
}

}  // namespace recmux
