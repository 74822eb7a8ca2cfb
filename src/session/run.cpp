#include "session/run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/log.h"
#include "session/join_list.h"
#include "session/names.h"
#include "session/planner.h"

namespace recmux {

namespace {

constexpr char kMissing[] = "missing m3u8 file ";

// The session's playlists in slot order: the main playlist takes slot 0, backup N takes
// slot N+1; there are as many slots as playlists, and every slot must be filled exactly
// once. A number that names no slot (past the last one, or below -1) and a playlist that
// claims a slot already taken (two main playlists, two backups with one number, backup
// -1 beside the main playlist) fail with "missing m3u8 file ": such a clash always
// leaves some other slot empty. The first failing playlist in list order decides the
// message.
Result<std::vector<M3u8Ptr>> OrderSlots(const std::vector<M3u8Ptr>& m3u8List) {
  using R = Result<std::vector<M3u8Ptr>>;
  const size_t count = m3u8List.size();
  std::vector<M3u8Ptr> slots(count);
  for (const M3u8Ptr& m : m3u8List) {
    size_t slot = 0;
    if (OrderedAsBackup(m->name)) {
      const std::optional<int64_t> n = BackupNumber(m->name);
      if (!n) return R::Fail(Format("invalid m3u8 file %s ", m->name));
      // n + 1 >= count, written so that n + 1 cannot overflow.
      if (*n < -1 || *n >= static_cast<int64_t>(count) - 1) return R::Fail(kMissing);
      slot = static_cast<size_t>(*n + 1);
    }
    if (slots[slot]) return R::Fail(kMissing);
    slots[slot] = m;
  }
  // Every slot is filled now: count playlists went into count distinct slots.
  return slots;
}

// The first segment of the kept playlists that is not lost; none when all are lost.
const TsContent* FirstPresent(const std::vector<M3u8Ptr>& kept) {
  for (const M3u8Ptr& m : kept)
    for (const TsPtr& ts : m->tsList)
      if (!ts->lost) return ts.get();
  return nullptr;
}

// The message of a failed join of the MP4 `name`.
std::string JoinFailed(const std::string& name, const std::string& error) {
  return Format("failed generate %s : failed concat ts files :%+v", name, error);
}

// Joins `tsList` into the MP4 `name`: the lost stretches filled, then the files joined.
// The record's start is that of the first entry, lost or not, and its duration the sum
// of every entry's. A segment that ffmpeg could not read in the join fails the MP4, or,
// when missing segments are to be filled, is taken for lost and the join made again with
// a filler in its place.
Result<Mp4Content> JoinInto(const std::vector<TsPtr>& tsList, const std::string& name,
                            const SessionContent& session, const Config& cfg, MediaTool& media,
                            MadeFiles& files) {
  using R = Result<Mp4Content>;
  if (tsList.empty()) return R::Fail("concat tsList is null");
  for (;;) {
    Result<JoinFiles> listed = FillLostStretches(tsList, name, session, cfg, media, files);
    if (!listed.ok()) return R::From(listed);
    const JoinFiles& join = listed.value();
    std::vector<size_t> unreadable;
    Status joined = media.Join(join.plan, name, LayoutOf(session), cfg, files, &unreadable);
    if (joined.ok()) return Mp4Content{name, tsList.front()->startAt, join.duration};
    if (joined.stopped() || !cfg.IgnoreNotExist) return R::From(joined);
    // Each round takes at least one more segment for lost, so the rounds end.
    bool more = false;
    for (size_t i : unreadable) {
      const TsPtr& source = join.sources.at(i);
      if (source && !source->lost) {
        source->lost = true;
        more = true;
      }
    }
    if (!more) return R::From(joined);
    LOGF("%s; joining %s again with black frames in place of what could not be read",
         joined.error(), name);
  }
}

// One MP4 per kept playlist, numbered by its kept position; a failed join is logged and
// its number stays unused.
Result<SessionOutput> JoinEachPlaylist(const std::vector<M3u8Ptr>& kept,
                                       const SessionContent& session, const Config& cfg,
                                       MediaTool& media, MadeFiles& files) {
  SessionOutput out;
  out.sessionID = session.sid;
  for (size_t i = 0; i < kept.size(); ++i) {
    const std::string name = Mp4Name(session.sid, session.cname, i);
    Result<Mp4Content> mp4 = JoinInto(kept[i]->tsList, name, session, cfg, media, files);
    if (mp4.stopped()) return Result<SessionOutput>::Stopped();
    if (!mp4.ok()) {
      LOGF("%s", JoinFailed(name, mp4.error()));
      continue;
    }
    out.mp4List.push_back(std::move(mp4.value()));
  }
  return out;
}

// Strategy 1's join list: every segment of the kept playlists, as they are.
std::vector<TsPtr> JoinAsTheyAre(const std::vector<M3u8Ptr>& kept) {
  std::vector<TsPtr> list;
  for (const M3u8Ptr& m : kept) list.insert(list.end(), m->tsList.begin(), m->tsList.end());
  return list;
}

// One MP4 for the whole session. The configuration check lets only strategies 0 and 1
// through; anything but 1 is planned as 0.
Result<SessionOutput> JoinSession(const std::vector<M3u8Ptr>& kept, const SessionContent& session,
                                  const Config& cfg, MediaTool& media, MadeFiles& files) {
  using R = Result<SessionOutput>;
  const std::string name = Mp4Name(session.sid, session.cname, 0);
  Result<std::vector<TsPtr>> list = cfg.ConcatStrategy == 1
                                        ? JoinAsTheyAre(kept)
                                        : PlanJoin(kept, session, cfg, name, media, files);
  if (list.stopped()) return R::Stopped();
  if (!list.ok()) return R::Fail(JoinFailed(name, list.error()));
  Result<Mp4Content> mp4 = JoinInto(list.value(), name, session, cfg, media, files);
  if (mp4.stopped()) return R::Stopped();
  if (!mp4.ok()) return R::Fail(JoinFailed(name, mp4.error()));
  SessionOutput out;
  out.sessionID = session.sid;
  out.mp4List.push_back(std::move(mp4.value()));
  return out;
}

}  // namespace

Result<SessionOutput> Run(SessionContent& session, const Config& cfg, MediaTool& media,
                          MadeFiles& files) {
  Result<std::vector<M3u8Ptr>> slots = OrderSlots(session.m3u8List);
  if (!slots.ok()) return Result<SessionOutput>::Fail(slots.error());
  std::vector<M3u8Ptr> kept;
  for (const M3u8Ptr& m : slots.value())
    if (!m->empty) kept.push_back(m);

  // Probe the first present segment; with none, the input folder path alone.
  const TsContent* first = FirstPresent(kept);
  Result<std::shared_ptr<VedioInfo>> probe =
      media.Probe(cfg.InputPath + std::string(first ? first->fileName : std::string_view()), files);
  if (!probe.ok()) {
    session.vedioInfo = nullptr;
    return Result<SessionOutput>::From(probe);
  }
  session.vedioInfo = probe.value();

  if (!cfg.ConcatM3u8) return JoinEachPlaylist(kept, session, cfg, media, files);
  return JoinSession(kept, session, cfg, media, files);
}

}  // namespace recmux
