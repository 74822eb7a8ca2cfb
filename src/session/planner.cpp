#include "session/planner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "base/float_text.h"
#include "base/format.h"
#include "base/log.h"
#include "session/join_list.h"
#include "session/names.h"
#include "session/playlist.h"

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

// The first present segment of `list`, or its first when all are lost.
size_t FirstPresent(const std::vector<TsPtr>& list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i]->lost) return i;
  return 0;
}

// Where a playlist begins on the session's timeline: at its first present segment (lost
// ones before it hold nothing recorded; where no other playlist covers their time, the
// gap before it is filled all the same).
int64_t StartOf(const M3u8Content& m) { return m.tsList[FirstPresent(m.tsList)]->startAt; }

// Where a playlist that begins after the join's time `covered` enters: at its first
// segment, but past the lost ones before its first present segment that begin more than
// a second before `covered` (what is joined there was recorded; they were not).
size_t EntryOf(const M3u8Content& m, int64_t covered) {
  const size_t present = FirstPresent(m.tsList);
  size_t i = 0;
  while (i < present && m.tsList[i]->startAt < covered &&
         Seconds(WrapSub(covered, m.tsList[i]->startAt)) > 1.0f)
    ++i;
  return i;
}

// Whether `ts` adds time after `covered` that is worth placing: some, and more than a
// second where only a cut of it would add it (overlaps of up to a second are not cut).
bool AddsTime(const TsContent& ts, int64_t covered) {
  const int64_t end = EndOf(ts);
  if (end <= covered) return false;
  if (ts.startAt >= covered || Seconds(WrapSub(covered, ts.startAt)) <= 1.0f) return true;
  return Seconds(WrapSub(end, covered)) > 1.0f;
}

// Where a playlist's last segment ends.
int64_t LastEndOf(const M3u8Content& m) { return EndOf(*m.tsList.back()); }

// A playlist on its way into the join list: the next of its segments to place, and the
// instant before which that segment's time is in the join already (a playlist taken up
// again after a later one ended).
struct Piece {
  const M3u8Content* m = nullptr;
  size_t next = 0;
  int64_t from = std::numeric_limits<int64_t>::min();
};

}  // namespace

Result<std::vector<TsPtr>> PlanJoin(const std::vector<M3u8Ptr>& kept,
                                    const SessionContent& session,
                                    const std::string& mp4Name, MediaTool& media,
                                    MadeFiles& files) {
  using R = Result<std::vector<TsPtr>>;
  // Names in a repeated hour are read as the session's order of playlists says.
  SettleRepeatedHours(kept);
  // Kept playlists list at least one segment; one that does not is passed over here so
  // that every start is taken from a real segment. Then they go by time: a backup may
  // begin before the main playlist. Two that begin together keep their slot order.
  std::vector<const M3u8Content*> pieces;
  for (const M3u8Ptr& m : kept)
    if (!m->tsList.empty()) pieces.push_back(m.get());
  std::stable_sort(pieces.begin(), pieces.end(), [](const M3u8Content* a, const M3u8Content* b) {
    return StartOf(*a) < StartOf(*b);
  });

  // The run stores the probed layout before planning.
  const VedioInfo& info = LayoutOf(session);

  std::vector<TsPtr> join;
  if (pieces.empty()) return join;
  // Where the recorded time in the join list ends so far.
  int64_t covered = std::numeric_limits<int64_t>::min();
  // Playlists cut short where a later one began; the last one is taken up again where
  // what followed it ends, so that the MP4 holds every stretch that some playlist
  // recorded.
  std::vector<Piece> paused;
  // A cut is written to "cut_" + the segment's name: a segment is cut once per session.
  std::set<const TsContent*> cutOnce;
  size_t pending = 1;  // the next playlist to begin, in time order
  Piece cur{pieces[0], 0};

  // Appends the stretch [from, to) of `ts` (when it is less than the whole segment, a
  // cut of it); a failed cut is logged and the segment goes in whole.
  auto place = [&](const TsPtr& ts, int64_t from, int64_t to) -> Status {
    if (from == ts->startAt && to == EndOf(*ts)) {
      join.push_back(ts);
      covered = std::max(covered, to);
      return Done();
    }
    if (cutOnce.count(ts.get())) {
      LOGF("%s leaves out %s seconds of %s: the segment is cut once already\n", mp4Name,
           TwoDecimals(Seconds(WrapSub(to, from))), ts->fileName);
      return Done();
    }
    Result<TsPtr> cut = media.CutTs(std::string(ts->fileName), Seconds(WrapSub(from, ts->startAt)),
                                    Seconds(WrapSub(to, from)), files);
    if (cut.stopped()) return Status::Stopped();
    if (cut.ok()) {
      cutOnce.insert(ts.get());
      join.push_back(cut.value());
      covered = std::max(covered, to);
    } else {
      LOGF("failed cut %s : %v\n", ts->fileName, cut.error());
      LOGF("%s may overlap", mp4Name);
      join.push_back(ts);
      covered = std::max(covered, EndOf(*ts));
    }
    return Done();
  };

  for (;;) {
    const std::vector<TsPtr>& list = cur.m->tsList;
    bool ranOut = true;
    while (cur.next < list.size()) {
      const TsPtr& ts = list[cur.next];
      const int64_t end = EndOf(*ts);
      // A playlist taken up again begins inside the segment unless up to a second
      // before it: that much overlap is kept, as between two playlists.
      const int64_t from =
          cur.from > ts->startAt && Seconds(WrapSub(cur.from, ts->startAt)) > 1.0f ? cur.from
                                                                                 : ts->startAt;
      const M3u8Content* next = pending < pieces.size() ? pieces[pending] : nullptr;
      if (next && end > StartOf(*next) && Seconds(WrapSub(end, StartOf(*next))) > 1.0f) {
        const int64_t n = StartOf(*next);
        // A later playlist that lies wholly inside this present segment adds nothing.
        if (!ts->lost && n >= from && Seconds(WrapSub(end, LastEndOf(*next))) > 1.0f) {
          LOGF("%s leaves out %s: %s holds all of its time\n", mp4Name, next->name, ts->fileName);
          ++pending;
          continue;
        }
        // Overlaps the next playlist by more than a second: the part before its start
        // goes in (none when the segment begins at or after it), and this playlist
        // waits until the next one has ended.
        if (from < n) {
          Status placed = place(ts, from, n);
          if (placed.stopped()) return R::Stopped();
        }
        paused.push_back(cur);
        cur = Piece{next, EntryOf(*next, covered)};
        ++pending;
        ranOut = false;
        break;
      }
      Status placed = place(ts, from, end);
      if (placed.stopped()) return R::Stopped();
      ++cur.next;
    }
    if (!ranOut) continue;

    // This playlist has ended: a paused one goes on where the join's time ends, unless
    // the next playlist begins first.
    while (!paused.empty()) {
      Piece& top = paused.back();
      const std::vector<TsPtr>& l = top.m->tsList;
      while (top.next < l.size() && !AddsTime(*l[top.next], covered)) ++top.next;
      if (top.next < l.size()) break;
      paused.pop_back();
    }
    const M3u8Content* next = pending < pieces.size() ? pieces[pending] : nullptr;
    if (paused.empty() && !next) break;
    const int64_t resumeAt =
        paused.empty() ? 0 : std::max(paused.back().m->tsList[paused.back().next]->startAt, covered);
    const bool resume =
        !paused.empty() && (!next || resumeAt < next->tsList[EntryOf(*next, covered)]->startAt);
    const size_t entry = next ? EntryOf(*next, covered) : 0;
    const int64_t at = resume ? resumeAt : next->tsList[entry]->startAt;

    // A gap of more than one second after a playlist's end gets a filler.
    const float gap = Seconds(WrapSub(at, covered));
    if (gap > 1.0f) {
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
      join.push_back(filler.value());
    }
    if (resume) {
      cur = paused.back();
      paused.pop_back();
      cur.from = covered;
    } else {
      cur = Piece{next, entry};
      ++pending;
    }
  }
  return join;
}

}  // namespace recmux
