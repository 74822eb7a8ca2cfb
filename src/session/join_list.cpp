#include "session/join_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/errno_text.h"
#include "base/fitting_name.h"
#include "base/float_text.h"
#include "base/format.h"
#include "base/log.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "formats/ts_span.h"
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

// The most of a cut-short segment read to leave out the frame its end cut off; a longer one
// is joined as it is.
constexpr uint64_t kMostTrimmedBytes = 256 << 20;

// The file the join reads for the cut-short last segment `last`: a copy in the work folder
// without what the stop left half written (WithoutCutOffPes), when its end holds a frame cut
// off (copied, a decoder would stop on it at the MP4's very end); else the segment
// itself, as also when the copy cannot be made. The copy goes with the session's other
// temporaries; a join made again reads the same one.
std::string WholeFramesOf(const JoinEntry& last, const std::string& mp4Name, MadeFiles& files) {
  const std::string name = FittingName("trim_" + last.name, NameLimit(files.folder()));
  const std::string copy = files.folder() + name;
  const std::vector<std::string> made = files.Temporaries();
  if (std::find(made.begin(), made.end(), name) != made.end()) return copy;
  Result<std::string> bytes = ReadWholeTs(last.path, kMostTrimmedBytes);
  if (!bytes.ok()) return last.path;
  const std::optional<std::string> whole = WithoutCutOffPes(bytes.value());
  if (!whole || whole->size() >= bytes.value().size()) return last.path;
  UniqueFd fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    LOGF("%v: %s joins %s with its last frame cut off\n", PathError("open", copy, errno), mp4Name, last.name);
    return last.path;
  }
  files.Made(copy);
  if (!WriteAll(fd.get(), *whole)) {
    LOGF("%v: %s joins %s with its last frame cut off\n", PathError("write", copy, errno), mp4Name, last.name);
    fd.reset();
    files.Remove(copy);
    return last.path;
  }
  files.Temporary(copy, name);
  LOGF("%s ends in a frame cut off: %s takes %d of its %d bytes, where every frame is whole\n", last.name, mp4Name,
       whole->size(), bytes.value().size());
  return copy;
}

// A last segment that a recorder's crash cut short plays for less than its #EXTINF, and the
// MP4 ends that much early. When its time stamps show it more than the plain tolerance
// short, the plan takes the length it has (its time stamps' span and one frame), and the
// log names it; the MP4 is then checked against that. The join reads it without the frame
// its end cut off, if any (WholeFramesOf).
void ShortenCutShortEnd(JoinFiles& out, const VedioInfo& info, const std::string& mp4Name, MadeFiles& files) {
  JoinEntry& last = out.plan.entries.back();
  if (!ListedLength(last.seconds)) return;
  Result<double> span = TsSpanSeconds(last.path);
  if (!span.ok()) return;
  const double frame = info.streamType() == 0 ? AudioFrameSeconds(info) : std::min(FrameSeconds(info.fps), 1.0);
  if (!(last.seconds - (span.value() + frame) > kLengthTolerance)) return;
  if (const std::string whole = WholeFramesOf(last, mp4Name, files); whole != last.path) {
    // A copy of only its tables (its first frame cut off) has nothing to join: not used.
    if (Result<double> trimmed = TsSpanSeconds(whole); trimmed.ok()) {
      last.path = whole;
      span = trimmed;
    }
  }
  const double has = span.value() + frame;
  LOGF("%s is cut short: %f of its %f seconds were recorded; %s takes the length it has\n", last.name, has,
       last.seconds, mp4Name);
  out.plan.seconds -= last.seconds - has;
}

}  // namespace

double LateSlack(const VedioInfo& layout) {
  const double frame = layout.streamType() == 0 ? 0 : FrameSeconds(layout.fps);
  const double audio = layout.streamType() == 1 ? 0 : AudioFrameSeconds(layout);
  // A frame lasts at most a second here: a slower rate would make a missing segment pass.
  return 2 * std::min(frame, 1.0) + audio;
}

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
  // A filler of the pending length: fails when it cannot be made; stopped with its run.
  auto fill = [&]() -> Status {
    if (!(pending > 0 && pending <= kMaxFillerSeconds)) return Status::Fail(RefusedFiller(pending));
    LOGF("add %s second black frame in %s\n", ShortestFixed32(pending), mp4Name);
    Result<TsPtr> filler = media.generateTs(FillerName(session.sid, pending), info, pending, files);
    if (filler.stopped()) return Status::Stopped();
    if (!filler.ok()) {
      LOGF("failed generate black frame file %v\n", filler.error());
      return Status::Fail(filler.error());
    }
    add(*filler.value(), filler.value()->listDuration, pending, nullptr);
    out.filledSeconds += pending;
    out.filled.lost += pendingCounts.lost;
    out.filled.unreadable += pendingCounts.unreadable;
    out.filled.refused += pendingCounts.refused;
    pending = 0;
    pendingCounts = {};
    return Done();
  };
  bool trailingDamaged = false;  // a damaged segment among the lost ones since the last present
  for (const TsPtr& ts : tsList) {
    if (ts->lost) {
      out.duration += ts->duration;
      pending += ts->duration;
      switch (ts->lostAs) {
        case LostReason::Unreadable: ++pendingCounts.unreadable; break;
        case LostReason::Refused: ++pendingCounts.refused; break;
        default: ++pendingCounts.lost; break;
      }
      // Present but not to be joined (ffmpeg cannot read it, or it carries other streams):
      // unlike a missing one, filled also at the end of the list.
      trailingDamaged = trailingDamaged || ts->lostAs == LostReason::Unreadable ||
                        ts->lostAs == LostReason::Refused;
      continue;
    }
    trailingDamaged = false;
    if (pending != 0) {  // a NaN counts as not zero
      if (Status filled = fill(); !filled.ok()) return R::From(filled);
    }
    add(*ts, ts->listDuration, ts->duration, ts->made ? nullptr : ts);
    if (ts->filler) out.filledSeconds += ts->listDuration;  // a gap's filler
    if (ts->rounded) rounding += kRoundingShare;
    out.duration += ts->duration;
  }
  // Missing segments at the end get no filler; a damaged one there does.
  if (pending != 0 && trailingDamaged) {
    if (Status filled = fill(); !filled.ok()) return R::From(filled);
  } else if (!out.sources.empty() && out.sources.back()) {
    ShortenCutShortEnd(out, info, mp4Name, files);
  }
  out.plan.tolerance = kLengthTolerance + kMeasuredShare * measured + rounding;
  out.plan.late = LateSlack(info);
  return out;
}

}  // namespace recmux
