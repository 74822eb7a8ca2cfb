#include "session/run.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/log.h"
#include "formats/ts_streams.h"
#include "session/join_list.h"
#include "session/names.h"
#include "session/planner.h"
#include "session/segment_kinds.h"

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
// The playlist that decided a failure goes in *named.
Result<std::vector<M3u8Ptr>> OrderSlots(const std::vector<M3u8Ptr>& m3u8List, std::string* named) {
  using R = Result<std::vector<M3u8Ptr>>;
  const size_t count = m3u8List.size();
  std::vector<M3u8Ptr> slots(count);
  for (const M3u8Ptr& m : m3u8List) {
    size_t slot = 0;
    *named = m->name;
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

// Sets aside the segments of `kept` that carry other kinds of stream (video, audio) than
// their recording: the kinds most segments of the playlist carry, or, when the playlists
// are joined into one MP4, of the first playlist. The join takes each file's streams by
// their order, so the sound of a segment without video would land in the video track.
// Such a segment is taken for lost, and filled, when missing segments are to be filled;
// otherwise the session fails naming it.
// The odd segment that fails the session goes in *named; the codecs each segment's tables
// name go in (*codecs)[playlist][segment], read in the same pass (SegmentKinds).
using PlaylistCodecs = std::vector<std::vector<std::string>>;
Status SetAsideOddSegments(const std::vector<M3u8Ptr>& kept, const Config& cfg, std::string* named,
                           PlaylistCodecs* codecs) {
  std::optional<StreamSet> sessionKinds;
  codecs->assign(kept.size(), {});
  for (size_t k = 0; k < kept.size(); ++k) {
    const M3u8Ptr& m = kept[k];
    const std::vector<std::optional<StreamSet>> kinds = SegmentKinds(m->tsList, cfg.InputPath, &(*codecs)[k]);
    std::optional<StreamSet> expected = MostKinds(kinds);
    if (cfg.ConcatM3u8) {
      if (!sessionKinds) sessionKinds = expected;
      expected = sessionKinds;
    }
    if (!expected) continue;
    for (size_t i = 0; i < kinds.size(); ++i) {
      if (!kinds[i] || *kinds[i] == *expected) continue;
      const std::string odd = Format("%s carries %s where the recording carries %s",
                                     m->tsList[i]->fileName, JoinedText(*kinds[i]),
                                     JoinedText(*expected));
      if (!cfg.IgnoreNotExist) {
        *named = std::string(m->tsList[i]->fileName);
        return Status::Fail(odd);
      }
      LOGF("%s: a filler takes its place\n", odd);
      MarkLost(*m->tsList[i], LostReason::Refused);
    }
  }
  return Done();
}

// The probed layouts of a session: the session's own (the first playlist's with a present
// segment) and each kept playlist's.
struct Layouts {
  std::shared_ptr<VedioInfo> session;
  std::vector<std::shared_ptr<VedioInfo>> each;
};

// The layout of `m`, probed from its first present segment; none when every segment is
// lost. When missing segments are to be filled, a segment the probe cannot read is taken
// for lost like one that ffmpeg cannot read in the join (logged, filled wherever it
// stands), and the next present one is probed; otherwise its failure fails the run. The
// path of the last probe goes in *named.
Result<std::shared_ptr<VedioInfo>> ProbePlaylist(const M3u8Ptr& m, const Config& cfg, MediaTool& media,
                                                 MadeFiles& files, std::string* named) {
  using R = Result<std::shared_ptr<VedioInfo>>;
  std::optional<R> incomplete;  // the first probe that lacked a value, when no later one has it
  std::string incompleteNamed;
  for (const TsPtr& ts : m->tsList) {
    if (ts->lost) continue;
    *named = cfg.InputPath + std::string(ts->fileName);
    Result<std::shared_ptr<VedioInfo>> probe = media.paraseTsInfo(*named, files);
    // A segment that does not show a stream's size or rate (its picture starts late) is
    // whole: the next one is probed, and the session fails only when none shows them.
    if (!probe.ok() && !probe.stopped() && ProbeIncomplete(probe.error())) {
      LOGF("%s; probing the next segment\n", probe.error());
      if (!incomplete) {
        incomplete = probe;
        incompleteNamed = *named;
      }
      continue;
    }
    if (probe.ok() || probe.stopped() || !cfg.IgnoreNotExist || probe.error() == "error exec ffmpeg")
      return probe;
    LOGF("%s cannot be read: %s; a filler takes its place\n", ts->fileName, probe.error());
    MarkLost(*ts, LostReason::Unreadable);
  }
  if (incomplete) {
    *named = incompleteNamed;
    return *incomplete;
  }
  return R(std::shared_ptr<VedioInfo>());
}

// The layout of each of `kept` (ProbePlaylist); a playlist with none takes the session's.
// When no playlist has a present segment, the input folder path alone is probed, as the
// layout of all. The path of a failed probe goes in *named.
Result<Layouts> ProbeLayouts(const std::vector<M3u8Ptr>& kept, const Config& cfg,
                             MediaTool& media, MadeFiles& files, std::string* named) {
  using R = Result<Layouts>;
  Layouts out;
  out.each.resize(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    Result<std::shared_ptr<VedioInfo>> probe = ProbePlaylist(kept[i], cfg, media, files, named);
    if (!probe.ok()) return R::From(probe);
    if (!probe.value()) continue;
    out.each[i] = probe.value();
    if (!out.session) out.session = out.each[i];
  }
  if (!out.session) {
    *named = cfg.InputPath;
    Result<std::shared_ptr<VedioInfo>> probe = media.paraseTsInfo(cfg.InputPath, files);
    if (!probe.ok()) return R::From(probe);
    out.session = probe.value();
  }
  for (std::shared_ptr<VedioInfo>& l : out.each)
    if (!l) l = out.session;
  return out;
}

// Logs, once for the session `sid`, the streams of other kinds than video and audio that
// its recording carries (timed metadata, subtitles): the MP4s take its video and every
// audio track, and leave these out.
void LogOtherStreams(const std::string& sid, const Layouts& layouts) {
  std::vector<std::string> others;
  for (const std::shared_ptr<VedioInfo>& l : layouts.each)
    for (const std::string& o : l->otherStreams)
      if (std::find(others.begin(), others.end(), o) == others.end()) others.push_back(o);
  if (others.empty()) return;
  std::string names;
  for (const std::string& o : others) names += (names.empty() ? "" : ", ") + o;
  LOGF("session %s carries %s: left out of its MP4s, which take its video and audio\n", sid, names);
}

// The message of a failed join of the MP4 `name`.
std::string JoinFailed(const std::string& name, const std::string& error) {
  return Format("failed generate %s : failed concat ts files :%+v", name, error);
}

// Joins `tsList` into the MP4 `name` in the shape `layout` (re-encoded to it when `conform`
// is set): the lost stretches filled, then the files joined.
// The record's start is that of the first entry, lost or not, and its duration the sum
// of every entry's; *mp4 holds it with what the join planned and measured, made or not,
// and *why the reason of a failure. A segment that ffmpeg could not read in the join
// fails the MP4, or, when missing segments are to be filled, is taken for lost and the
// join made again with a filler in its place.
Status JoinInto(const std::vector<TsPtr>& tsList, const std::string& name,
                const SessionContent& session, const VedioInfo& layout, bool conform,
                const Config& cfg, MediaTool& media, MadeFiles& files, Mp4Content* mp4,
                Failure* why) {
  *mp4 = Mp4Content{name, tsList.empty() ? 0 : tsList.front()->startAt, 0};
  if (tsList.empty()) {
    *why = {FailureKind::NothingToJoin, "concat tsList is null"};
    return Status::Fail(why->message);
  }
  for (;;) {
    Result<JoinFiles> listed =
        FillLostStretches(tsList, name, session, layout, cfg.InputPath, media, files);
    if (!listed.ok()) {
      *why = {FailureKind::Filler, listed.error()};
      return Status::From(listed);
    }
    JoinFiles& join = listed.value();
    join.plan.conform = conform;
    join.plan.session = session.sid;
    mp4->duration = join.duration;
    mp4->planned = join.plan.seconds;
    mp4->filledSeconds = join.filledSeconds;
    mp4->filled = join.filled;
    JoinCheck check;
    Status joined = media.concatTs(join.plan, name, layout, files, &check);
    mp4->measured = check.measured;
    if (joined.ok()) return joined;
    *why = {check.fault, joined.error()};
    for (size_t i : check.unreadable) why->names.push_back(join.plan.entries.at(i).name);
    if (joined.stopped() || !cfg.IgnoreNotExist) return joined;
    // Each round takes at least one more segment for lost, so the rounds end.
    bool more = false;
    for (size_t i : check.unreadable) {
      const TsPtr& source = join.sources.at(i);
      if (source && !source->lost) {
        MarkLost(*source, LostReason::Unreadable);
        more = true;
      }
    }
    if (!more) return joined;
    LOGF("%s; joining %s again with black frames in place of what could not be read",
         joined.error(), name);
  }
}

// Whether the segments of `m` change shape inside it, so that they cannot be copied into one
// track: the first present segment after each discontinuity tag, and each whose codecs in
// its transport tables (`tableCodecs`, one per segment) differ from the playlist's first, is
// probed and compared with the playlist's layout `layout`. Logs the first change found, for
// the MP4 `name`; fails where the codec changes. A probe that fails here changes nothing:
// the join's own checks stand.
Result<bool> ShapeChangesInside(const M3u8Ptr& m, const std::vector<std::string>& tableCodecs,
                                const VedioInfo& layout, const std::string& name,
                                const Config& cfg, MediaTool& media, MadeFiles& files) {
  std::string first;
  bool tagged = false;
  for (size_t i = 0; i < m->tsList.size(); ++i) {
    const TsPtr& ts = m->tsList[i];
    tagged = tagged || ts->discontinuity;
    if (ts->lost || ts->made) continue;
    const std::string path = cfg.InputPath + std::string(ts->fileName);
    const std::string& codecs = tableCodecs.at(i);
    if (first.empty()) first = codecs;
    const bool other = !codecs.empty() && codecs != first;
    if (!tagged && !other) continue;
    tagged = false;
    Result<std::shared_ptr<VedioInfo>> probe = media.paraseTsInfo(path, files);
    if (probe.stopped()) return Result<bool>::Stopped();
    if (!probe.ok() || SameShape(*probe.value(), layout)) continue;
    // ffmpeg's join decodes a stream with the codec of its first file: packets of another
    // codec later in it are lost, re-encoded or not. Such an MP4 would not be the recording.
    const VedioInfo& later = *probe.value();
    if ((layout.streamType() != 0 && later.streamType() != 0 && later.videoCodec != layout.videoCodec) ||
        (layout.streamType() != 1 && later.streamType() != 1 && later.audioCodec != layout.audioCodec)) {
      return Result<bool>::Fail(Format("the segments of %s change codec (%s; %s from %s on): one join cannot "
                                       "decode both",
                                       name, ShapeText(layout), ShapeText(later), ts->fileName));
    }
    LOGF("the segments of %s differ in shape (%s; %s from %s on): all is re-encoded to %s\n", name,
         ShapeText(layout), ShapeText(*probe.value()), ts->fileName, ShapeText(layout));
    return true;
  }
  return false;
}

// One MP4 per kept playlist, numbered by its kept position and in its own layout; a failed
// join is logged and its number stays unused.
Result<SessionOutput> JoinEachPlaylist(const std::vector<M3u8Ptr>& kept, const PlaylistCodecs& codecs,
                                       const std::vector<std::shared_ptr<VedioInfo>>& layouts,
                                       const SessionContent& session, const Config& cfg,
                                       MediaTool& media, MadeFiles& files) {
  SessionOutput out;
  out.sessionID = session.sid;
  for (size_t i = 0; i < kept.size(); ++i) {
    const std::string name = Mp4Name(session.sid, session.cname, i);
    Result<bool> changes = ShapeChangesInside(kept[i], codecs.at(i), *layouts[i], name, cfg, media, files);
    if (changes.stopped()) return Result<SessionOutput>::Stopped();
    if (!changes.ok()) {
      Failure why{FailureKind::OddSegment, JoinFailed(name, changes.error())};
      LOGF("%s", why.message);
      out.failed.push_back({Mp4Content{name, 0, 0}, std::move(why)});
      continue;
    }
    Mp4Content mp4;
    Failure why;
    Status joined = JoinInto(kept[i]->tsList, name, session, *layouts[i], changes.value(), cfg, media, files,
                             &mp4, &why);
    if (joined.stopped()) return Result<SessionOutput>::Stopped();
    if (!joined.ok()) {
      why.message = JoinFailed(name, joined.error());
      LOGF("%s", why.message);
      out.failed.push_back({std::move(mp4), std::move(why)});
      continue;
    }
    out.mp4List.push_back(std::move(mp4));
  }
  return out;
}

// Strategy 1's join list: every segment of the kept playlists, as they are.
std::vector<TsPtr> JoinAsTheyAre(const std::vector<M3u8Ptr>& kept) {
  std::vector<TsPtr> list;
  for (const M3u8Ptr& m : kept) list.insert(list.end(), m->tsList.begin(), m->tsList.end());
  return list;
}

// Whether the playlists' layouts differ in shape, so that their files cannot be copied into
// one MP4; logs both shapes when they do.
bool ShapesDiffer(const std::vector<std::shared_ptr<VedioInfo>>& layouts, const std::string& name) {
  for (const std::shared_ptr<VedioInfo>& l : layouts) {
    if (SameShape(*l, *layouts.front())) continue;
    LOGF("the playlists of %s differ in shape (%s; %s): all is re-encoded to %s\n", name,
         ShapeText(*layouts.front()), ShapeText(*l), ShapeText(*layouts.front()));
    return true;
  }
  return false;
}

// One MP4 for the whole session, in the first playlist's layout, re-encoded to it when
// the playlists differ in shape. The configuration check lets only strategies 0 and 1
// through; anything but 1 is planned as 0. A failed join fails the session; its MP4 is
// in the output's failed list all the same.
Result<SessionOutput> JoinSession(const std::vector<M3u8Ptr>& kept, const PlaylistCodecs& codecs,
                                  const std::vector<std::shared_ptr<VedioInfo>>& layouts,
                                  const SessionContent& session, const Config& cfg,
                                  MediaTool& media, MadeFiles& files, SessionOutput* out,
                                  Failure* failure) {
  using R = Result<SessionOutput>;
  const std::string name = Mp4Name(session.sid, session.cname, 0);
  out->sessionID = session.sid;
  bool conform = !layouts.empty() && ShapesDiffer(layouts, name);
  for (size_t i = 0; !conform && i < kept.size(); ++i) {
    Result<bool> changes = ShapeChangesInside(kept[i], codecs.at(i), *layouts.front(), name, cfg, media, files);
    if (changes.stopped()) return R::Stopped();
    if (!changes.ok()) {
      *failure = {FailureKind::OddSegment, JoinFailed(name, changes.error())};
      out->failed.push_back({Mp4Content{name, 0, 0}, *failure});
      return R::Fail(failure->message);
    }
    conform = changes.value();
  }
  Result<std::vector<TsPtr>> list = cfg.ConcatStrategy == 1
                                        ? JoinAsTheyAre(kept)
                                        : PlanJoin(kept, session, name, media, files);
  if (list.stopped()) return R::Stopped();
  if (!list.ok()) {
    *failure = {FailureKind::Filler, JoinFailed(name, list.error())};
    out->failed.push_back({Mp4Content{name, 0, 0}, *failure});
    return R::Fail(failure->message);
  }
  Mp4Content mp4;
  Status joined = JoinInto(list.value(), name, session, LayoutOf(session), conform, cfg, media,
                           files, &mp4, failure);
  if (joined.stopped()) return R::Stopped();
  if (!joined.ok()) {
    failure->message = JoinFailed(name, joined.error());
    out->failed.push_back({std::move(mp4), *failure});
    return R::Fail(failure->message);
  }
  out->mp4List.push_back(std::move(mp4));
  return *out;
}

}  // namespace

Result<SessionOutput> Run(SessionContent& session, const Config& cfg, MediaTool& media,
                          MadeFiles& files, Failure* failure, SessionOutput* partial) {
  using R = Result<SessionOutput>;
  Failure unused;
  if (!failure) failure = &unused;
  std::string named;
  Result<std::vector<M3u8Ptr>> slots = OrderSlots(session.m3u8List, &named);
  if (!slots.ok()) {
    *failure = {FailureKind::Playlists, slots.error(), {named}};
    return R::Fail(slots.error());
  }
  std::vector<M3u8Ptr> kept;
  for (const M3u8Ptr& m : slots.value())
    if (!m->empty) kept.push_back(m);

  PlaylistCodecs codecs;
  if (Status odd = SetAsideOddSegments(kept, cfg, &named, &codecs); !odd.ok()) {
    *failure = {FailureKind::OddSegment, odd.error(), {named}};
    return R::From(odd);
  }
  Result<Layouts> layouts = ProbeLayouts(kept, cfg, media, files, &named);
  if (!layouts.ok()) {
    session.vedioInfo = nullptr;
    *failure = {FailureKind::Probe, layouts.error(), {named}};
    return R::From(layouts);
  }
  session.vedioInfo = layouts.value().session;
  LogOtherStreams(session.sid, layouts.value());

  const std::vector<std::shared_ptr<VedioInfo>>& each = layouts.value().each;
  if (!cfg.ConcatM3u8) return JoinEachPlaylist(kept, codecs, each, session, cfg, media, files);
  SessionOutput local;
  return JoinSession(kept, codecs, each, session, cfg, media, files, partial ? partial : &local, failure);
}

SessionOutcome RunSession(SessionContent& session, const TsSet& tsSet, int folderFd,
                          const Config& cfg, MediaTool& media, MadeFiles& files) {
  SessionOutcome out;
  out.sid = session.sid;
  // Every playlist goes through the presence check: the run relies on its marks.
  for (const M3u8Ptr& m3u8 : session.m3u8List) {
    MissingPlaylist missing{m3u8->name, "", {}};
    if (Error err = Check(*m3u8, tsSet, folderFd, &missing.segments)) {
      LOGF("%v\n", *err);
      missing.message = *err;
      out.missing.push_back(std::move(missing));
    }
  }
  if (!out.missing.empty() && !cfg.IgnoreNotExist) {
    out.end = SessionEnd::Skipped;
    return out;
  }
  Failure failure;
  Result<SessionOutput> run = Run(session, cfg, media, files, &failure, &out.output);
  if (run.stopped()) {
    out.end = SessionEnd::Stopped;
  } else if (!run.ok()) {
    out.end = SessionEnd::Failed;
    out.failure = std::move(failure);
    out.output.sessionID = session.sid;
  } else {
    out.end = SessionEnd::Ran;
    out.output = std::move(run.value());
  }
  return out;
}

}  // namespace recmux
