#include "session/segment_kinds.h"

#include "formats/ts_streams.h"

namespace recmux {

namespace {

// The codecs of audio and video that `streams` lists, in PMT order: "h264 aac".
std::string TableCodecs(const TsStreams& streams) {
  std::string codecs;
  for (const TsStream& s : streams.streams)
    if (s.kind != EsKind::Other) codecs += (codecs.empty() ? "" : " ") + std::string(s.codec);
  return codecs;
}

}  // namespace

std::vector<std::optional<StreamSet>> SegmentKinds(const std::vector<TsPtr>& list,
                                                   const std::string& inputPath,
                                                   std::vector<std::string>* codecs) {
  std::vector<std::optional<StreamSet>> kinds;
  kinds.reserve(list.size());
  if (codecs) codecs->assign(list.size(), "");
  for (const TsPtr& ts : list) {
    if (ts->lost || ts->made) {
      kinds.emplace_back();
      continue;
    }
    Result<TsStreams> streams = ReadTsStreams(inputPath + std::string(ts->fileName));
    if (!streams.ok()) {
      kinds.emplace_back();
      continue;
    }
    ts->clockStart = streams.value().ClockStart();
    if (codecs) (*codecs)[kinds.size()] = TableCodecs(streams.value());
    kinds.emplace_back(streams.value().Kinds().Joined());
  }
  return kinds;
}

std::optional<StreamSet> MostKinds(const std::vector<std::optional<StreamSet>>& kinds) {
  // Counted in the order first met, so that a tie goes to the earliest.
  std::vector<std::pair<StreamSet, size_t>> counts;
  for (const std::optional<StreamSet>& k : kinds) {
    if (!k) continue;
    auto it = counts.begin();
    while (it != counts.end() && !(it->first == *k)) ++it;
    if (it == counts.end())
      counts.emplace_back(*k, 1);
    else
      ++it->second;
  }
  std::optional<StreamSet> most;
  size_t best = 0;
  for (const auto& [k, n] : counts) {
    if (n > best) {
      best = n;
      most = k;
    }
  }
  return most;
}

}  // namespace recmux
