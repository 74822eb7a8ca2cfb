#include "session/run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "base/log.h"
#include "session/names.h"
#include "session/planner.h"

namespace recmux {

namespace {

constexpr char kMissing[] = "missing m3u8 file ";

// The first segment of the kept playlists that is not lost; none when all are lost.
const TsContent* FirstPresent(const std::vector<M3u8Ptr>& kept) {
  for (const M3u8Ptr& m : kept)
    for (const TsPtr& ts : m->tsList)
      if (!ts->lost) return ts.get();
  return nullptr;
}

}  // namespace

Result<SessionOutput> Run(SessionContent& session, const TsSet& /*tsSet*/, const Config& cfg,
                          MediaTool& media) {
  // Ordering: the main playlist takes slot 0, backup N takes slot N+1; there are as
  // many slots as playlists. Every slot must be filled exactly once. A number that
  // names no slot (past the last one, or below -1) and a playlist that claims a slot
  // already taken (two main playlists, two backups with one number, backup -1 beside
  // the main playlist) fail the run with "missing m3u8 file ": such a clash always
  // leaves some other slot empty. The first failing playlist in list order decides
  // the message.
  const size_t count = session.m3u8List.size();
  std::vector<M3u8Ptr> slots(count);
  for (const M3u8Ptr& m : session.m3u8List) {
    size_t slot = 0;
    if (OrderedAsBackup(m->name)) {
      const std::optional<int64_t> n = BackupNumber(m->name);
      if (!n) return Result<SessionOutput>::Fail(Format("invalid m3u8 file %s ", m->name));
      // n + 1 >= count, written so that n + 1 cannot overflow.
      if (*n < -1 || *n >= static_cast<int64_t>(count) - 1)
        return Result<SessionOutput>::Fail(kMissing);
      slot = static_cast<size_t>(*n + 1);
    }
    if (slots[slot]) return Result<SessionOutput>::Fail(kMissing);
    slots[slot] = m;
  }

  // Every slot is filled now: count playlists went into count distinct slots.
  std::vector<M3u8Ptr> kept;
  for (const M3u8Ptr& m : slots)
    if (!m->empty) kept.push_back(m);

  // Probe the first present segment; with none, the input folder path alone.
  const TsContent* first = FirstPresent(kept);
  Result<std::shared_ptr<VedioInfo>> probe =
      media.paraseTsInfo(cfg.InputPath + (first ? first->fileName : std::string()));
  if (!probe.ok()) {
    session.vedioInfo = nullptr;
    return Result<SessionOutput>::Fail(probe.error());
  }
  session.vedioInfo = probe.value();

  SessionOutput out;
  out.sessionID = session.sid;

  if (!cfg.ConcatM3u8) {
    // One MP4 per kept playlist, numbered by its kept position; a failed join is
    // logged and its number stays unused.
    for (size_t i = 0; i < kept.size(); ++i) {
      const std::string name = Mp4Name(session.sid, session.cname, i);
      Result<Mp4Content> mp4 = media.concatTs(kept[i]->tsList, name, cfg, session);
      if (!mp4.ok()) {
        LOGF("failed generate %s : failed concat ts files :%+v", name, mp4.error());
        continue;
      }
      out.mp4List.push_back(std::move(mp4.value()));
    }
    return out;
  }

  // One MP4 per session. The configuration check lets only 0 and 1 through; anything
  // but 1 is planned as 0.
  const std::string name = Mp4Name(session.sid, session.cname, 0);
  std::vector<TsPtr> joinList;
  if (cfg.ConcatStrategy == 1) {
    for (const M3u8Ptr& m : kept)
      joinList.insert(joinList.end(), m->tsList.begin(), m->tsList.end());
  } else {
    joinList = PlanJoin(kept, session, cfg, name, media);
  }
  Result<Mp4Content> mp4 = media.concatTs(joinList, name, cfg, session);
  if (!mp4.ok())
    return Result<SessionOutput>::Fail(
        Format("failed generate %s : failed concat ts files :%+v", name, mp4.error()));
  out.mp4List.push_back(std::move(mp4.value()));
  return out;
}

}  // namespace recmux
