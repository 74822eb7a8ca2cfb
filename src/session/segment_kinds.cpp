#include "session/segment_kinds.h"

#include <map>
#include <vector>

#include "base/ts_streams.h"

namespace recmux {

int KindsOfType(int64_t streamType) {
  switch (streamType) {
    case 0: return kAudioKind;
    case 1: return kVideoKind;
    default: return kVideoKind | kAudioKind;
  }
}

std::string KindsText(int kinds) {
  switch (kinds) {
    case kVideoKind | kAudioKind: return "audio and video";
    case kVideoKind: return "video only";
    case kAudioKind: return "audio only";
    default: return "no audio or video";
  }
}

std::vector<int> SegmentKinds(const std::vector<TsPtr>& list, const std::string& inputPath) {
  std::vector<int> kinds;
  kinds.reserve(list.size());
  for (const TsPtr& ts : list) {
    if (ts->lost || ts->made) {
      kinds.push_back(-1);
      continue;
    }
    Result<TsStreams> streams = ReadTsStreams(inputPath + std::string(ts->fileName));
    if (!streams.ok()) {
      kinds.push_back(-1);
      continue;
    }
    ts->clockStart = streams.value().ClockStart();
    kinds.push_back((streams.value().Has(EsKind::Video) ? kVideoKind : 0) |
                    (streams.value().Has(EsKind::Audio) ? kAudioKind : 0));
  }
  return kinds;
}

int MostKinds(const std::vector<int>& kinds) {
  std::map<int, size_t> count;
  std::vector<int> order;  // in the order first met, so that a tie goes to the earliest
  for (int k : kinds)
    if (k >= 0 && count[k]++ == 0) order.push_back(k);
  int most = -1;
  size_t best = 0;
  for (int k : order) {
    if (count[k] > best) {
      best = count[k];
      most = k;
    }
  }
  return most;
}

}  // namespace recmux
