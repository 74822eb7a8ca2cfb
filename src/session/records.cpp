/*
 * Makes segment records that own their names, marks records lost, and compares or words stream
 * layouts. MarkLost changes a record in place, so each list sharing its TsPtr sees the mark. The
 * layout functions only read, and LayoutOf spares callers a null check before the probe.
 */
#include "session/records.h"

#include <cmath>

#include "base/format.h"

namespace recmux {

bool ListedLength(double seconds) {
  // 0.0000004 is above 0 but prints as 0.000000, so it is refused; 86400 itself passes.
  return std::isfinite(seconds) && seconds > 0 && seconds <= 86400 &&
         FixedSix(seconds) != "0.000000";
}

TsPtr MakeTs(std::string_view fileName, int64_t startAt, double duration, bool lost) {
  // The record and the string that holds its name share one owner; the view is taken once
  // the string sits at its final place.
  struct Holder {
    TsContent ts;
    std::string name;
  };
  auto holder = std::make_shared<Holder>();
  holder->name.assign(fileName);
  holder->ts = TsContent{holder->name, startAt, duration, lost};
  // Set directly, since MarkLost keeps the old reason once `lost` is true.
  if (lost) holder->ts.lostAs = LostReason::Missing;
  TsContent* ts = &holder->ts;
  // Shares the Holder's ownership but points at `ts`, so the name lives until the last TsPtr goes.
  return TsPtr(std::move(holder), ts);
}

void MarkLost(TsContent& ts, LostReason why) {
  // Must test `lost` before setting it: Missing followed by Unreadable stays Missing.
  if (!ts.lost) ts.lostAs = why;
  ts.lost = true;
}

const char* FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::Playlists: return "playlists";
    case FailureKind::OddSegment: return "odd_segment";
    case FailureKind::Probe: return "probe";
    case FailureKind::Filler: return "filler";
    case FailureKind::NothingToJoin: return "nothing_to_join";
    case FailureKind::JoinList: return "join_list";
    case FailureKind::Tool: return "tool";
    case FailureKind::Unreadable: return "unreadable";
    case FailureKind::NotWhole: return "not_whole";
    case FailureKind::Length: return "length";
    case FailureKind::Output: return "output";
  }
  // Reached only by a value outside the enumerators.
  return "tool";
}

bool SameShape(const VedioInfo& a, const VedioInfo& b) {
  // The video profile is not compared, so High and Constrained Baseline can match.
  return a.streams.Joined() == b.streams.Joined() && a.videoCodec == b.videoCodec && a.resolution == b.resolution &&
         a.fps == b.fps && a.pixelFormat == b.pixelFormat && a.audioCodec == b.audioCodec &&
         a.sample_rate == b.sample_rate && a.channel_layout == b.channel_layout;
}

std::string ShapeText(const VedioInfo& info) {
  std::string video = Format("%s %s %s fps %s", info.videoCodec, info.resolution, info.fps, info.pixelFormat);
  std::string audio = Format("%s %s Hz %s", info.audioCodec, info.sample_rate, info.channel_layout);
  if (info.streamType() == 0) return audio;
  if (info.streamType() == 1) return video;
  return video + ", " + audio;
}

const VedioInfo& LayoutOf(const SessionContent& session) {
  // Static, so the returned reference outlives the call.
  static const VedioInfo kNone;
  return session.vedioInfo ? *session.vedioInfo : kNone;
}

}  // namespace recmux
