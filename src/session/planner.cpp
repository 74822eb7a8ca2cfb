#include "session/planner.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/float_text.h"
#include "base/format.h"
#include "base/log.h"
#include "session/join_list.h"
#include "session/names.h"

namespace recmux {

namespace {

// A length in seconds as whole nanoseconds: the 64-bit product truncated toward zero.
// The conversion saturates: a product beyond the int64 range gives the nearest limit
// and NaN gives 0, since converting such values directly would be undefined.
int64_t Nanos(double seconds) {
  const double ns = seconds * 1e9;
  if (std::isnan(ns)) return 0;
  if (ns >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();  // 2^63
  if (ns < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(ns);
}

// a + b and a - b of timestamps, wrapping instead of overflowing: an unparsed
// timestamp lies far in the past and differences with it may leave the int64 range.
int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Seconds of a nanosecond difference, in 32-bit float arithmetic throughout; the
// thresholds below compare this value with 1.0f.
float Seconds(int64_t ns) { return static_cast<float>(ns) / 1e9f; }

// Where a segment ends on the timeline: after the length the join gives it (its #EXTINF,
// or the one its name tells for a rounded #EXTINF), or, when the join gives it none, its
// #EXTINF. A rounded #EXTINF would put every playlist's end short, and a gap filler after
// it as much too long.
int64_t EndOf(const TsContent& ts) {
  return WrapAdd(ts.startAt, Nanos(ListedLength(ts.listDuration) ? ts.listDuration : ts.duration));
}

}  // namespace

Result<std::vector<TsPtr>> PlanJoin(const std::vector<M3u8Ptr>& kept,
                                    const SessionContent& session,
                                    const std::string& mp4Name, MediaTool& media,
                                    MadeFiles& files) {
  using R = Result<std::vector<TsPtr>>;
  // Kept playlists list at least one segment; one that does not is passed over here so
  // that the next start is always taken from a real segment.
  std::vector<const M3u8Content*> pieces;
  for (const M3u8Ptr& m : kept)
    if (!m->tsList.empty()) pieces.push_back(m.get());

  // The run stores the probed layout before planning.
  const VedioInfo& info = LayoutOf(session);

  std::vector<TsPtr> join;
  for (size_t p = 0; p < pieces.size(); ++p) {
    const std::vector<TsPtr>& list = pieces[p]->tsList;
    if (p + 1 == pieces.size()) {
      join.insert(join.end(), list.begin(), list.end());
      break;
    }
    const int64_t next = pieces[p + 1]->tsList.front()->startAt;

    for (size_t i = 0; i < list.size(); ++i) {
      const TsPtr& ts = list[i];
      const int64_t end = EndOf(*ts);

      if (end > next) {
        // Overlaps the next playlist; up to one second is kept as it is.
        if (Seconds(WrapSub(end, next)) <= 1.0f) {
          join.push_back(ts);
          continue;
        }
        // Cut the part before the next start, or leave the segment out when it starts
        // at or after it; the rest of this playlist is dropped either way.
        if (ts->startAt < next) {
          Result<TsPtr> cut = media.CutTs(std::string(ts->fileName), 0.0f,
                                          Seconds(WrapSub(next, ts->startAt)), files);
          if (cut.stopped()) return R::Stopped();
          if (cut.ok()) {
            join.push_back(cut.value());
          } else {
            LOGF("failed cut %s : %v\n", ts->fileName, cut.error());
            LOGF("%s may overlap", mp4Name);
            join.push_back(ts);
          }
        }
        break;
      }

      // A gap of more than one second after the playlist's last segment gets a filler.
      const float gap = Seconds(WrapSub(next, end));
      if (i + 1 == list.size() && gap > 1.0f) {
        const double v = gap;  // widened exactly: 1.7f gives 1.7000000476837158
        const std::string t = TwoDecimals(v);
        // Without its filler the MP4 would not keep the session's timeline: the session
        // fails instead.
        if (v > kMaxFillerSeconds) return R::Fail(RefusedFiller(v));
        Result<TsPtr> filler = media.generateTs(FillerName(session.sid, v), info, v, files);
        if (filler.stopped()) return R::Stopped();
        if (!filler.ok()) {
          LOGF("%v generate balck frame ts file faild\n", filler.error());
          return R::Fail(filler.error());
        }
        LOGF("would add %s second black frame between two m3u8s\n", t);
        join.push_back(ts);
        join.push_back(filler.value());
        continue;
      }
      join.push_back(ts);
    }
  }
  return join;
}

}  // namespace recmux
