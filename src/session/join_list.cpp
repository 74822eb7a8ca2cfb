#include "session/join_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/float_text.h"
#include "base/format.h"
#include "base/log.h"
#include "session/names.h"

namespace recmux {

namespace {

// Seconds a frame lasts at the rate `fps` ("25", "29.97", "30000/1001"); 0 when unknown.
double FrameSeconds(const std::string& fps) {
  char* end = nullptr;
  const double num = std::strtod(fps.c_str(), &end);
  double den = 1;
  if (end && *end == '/') den = std::strtod(end + 1, nullptr);
  if (!(num > 0 && den > 0) || !std::isfinite(num / den)) return 0;
  return den / num;
}

// Seconds one audio frame lasts: the codec's samples per frame at its sample rate; 0 when
// unknown.
double AudioFrameSeconds(const VedioInfo& layout) {
  const double rate = std::strtod(layout.sample_rate.c_str(), nullptr);
  if (!(rate > 0)) return 0;
  const std::string& c = layout.audioCodec;
  const double samples = c == "ac3" || c == "eac3" ? 1536 : c == "mp2" || c == "mp3" ? 1152 : 1024;
  return samples / rate;
}

}  // namespace

double LateSlack(const VedioInfo& layout) {
  const double frame = layout.streamType == 0 ? 0 : FrameSeconds(layout.fps);
  const double audio = layout.streamType == 1 ? 0 : AudioFrameSeconds(layout);
  // A frame lasts at most a second here: a slower rate would make a missing segment pass.
  return 2 * std::min(frame, 1.0) + audio;
}

std::string RefusedFiller(double seconds) {
  return Format("refused a filler of %f seconds: no stretch to fill is that long", seconds);
}

Result<JoinFiles> FillLostStretches(const std::vector<TsPtr>& tsList, const std::string& mp4Name,
                                    const SessionContent& session, const VedioInfo& info,
                                    const Config& cfg, MediaTool& media, MadeFiles& files) {
  using R = Result<JoinFiles>;
  double pending = 0;   // seconds of lost entries since the last present one
  double measured = 0;  // playlist lengths of the files ffmpeg will measure itself
  double rounding = 0;  // half a second for each rounded #EXTINF
  JoinFiles out;
  // A made file lies in the work folder, a segment in the input folder.
  auto add = [&](const TsContent& ts, double listed, double planned, TsPtr source) {
    const std::string name(ts.fileName);
    out.plan.entries.push_back({name, (ts.made ? files.folder() : cfg.InputPath) + name, listed});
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
      continue;
    }
    if (pending != 0) {  // a NaN counts as not zero
      if (!(pending > 0 && pending <= kMaxFillerSeconds)) return R::Fail(RefusedFiller(pending));
      LOGF("add %s second black frame in %s\n", ShortestFixed32(pending), mp4Name);
      Result<TsPtr> filler = media.MakeFiller(FillerName(session.sid, pending), info, pending, cfg, files);
      if (filler.stopped()) return R::Stopped();
      if (!filler.ok()) {
        LOGF("failed generate black frame file %v\n", filler.error());
        return R::Fail(filler.error());
      }
      add(*filler.value(), filler.value()->listDuration, pending, nullptr);
      pending = 0;
    }
    add(*ts, ts->listDuration, ts->duration, ts->made ? nullptr : ts);
    if (ts->rounded) rounding += kRoundingShare;
    out.duration += ts->duration;
  }
  out.plan.tolerance = kLengthTolerance + kMeasuredShare * measured + rounding;
  out.plan.late = LateSlack(info);
  return out;
}

}  // namespace recmux
