/*
 * Builds the segment records, file names and playlist text that tests describe recordings with,
 * SegName giving At and Lost the same stamped names.
 */
#include "support/recording.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "support/testutil.h"

namespace recmux::testing {

// The offset is rounded first and added as an integer, because a double near 1.7e18 can only step
// by 256 ns.
int64_t OriginPlus(double seconds) { return kOrigin + std::llround(seconds * 1e9); }

TsPtr Ts(std::string name, int64_t startAt, double duration, bool lost, double listDuration) {
  TsPtr ts = MakeTs(name, startAt, duration, lost);
  ts->listDuration = listDuration;
  return ts;
}

M3u8Ptr Playlist(std::string name, std::vector<TsPtr> ts) {
  auto m = std::make_shared<M3u8Content>();
  m->name = std::move(name);
  // Must be read before the list is moved from on the next line.
  m->empty = ts.empty();
  m->tsList = std::move(ts);
  return m;
}

std::vector<std::string> Names(const std::vector<TsPtr>& list) {
  std::vector<std::string> out;
  for (const TsPtr& ts : list) out.emplace_back(ts->fileName);
  return out;
}

std::string SegName(const std::string& prefix, int ms) { return prefix + "_" + Stamp(ms) + ".ts"; }

Seg At(const std::string& prefix, int ms) { return {SegName(prefix, ms), 2, true}; }

Seg Lost(const std::string& prefix, int ms) { return {SegName(prefix, ms), 2, false}; }

std::string PlaylistText(const std::vector<Seg>& segs) {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n";
  for (const Seg& s : segs) {
    char extinf[64];
    // Two seconds gives "#EXTINF:2.000000,".
    std::snprintf(extinf, sizeof extinf, "#EXTINF:%f,\n", s.seconds);
    text += extinf + s.name + "\n";
  }
  return text + "#EXT-X-ENDLIST\n";
}

}  // namespace recmux::testing
