#pragma once
// A MediaTool for unit tests: records every call and answers without running ffmpeg.
// Failures are chosen by name; every other call succeeds.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "session/media.h"
#include "session/records.h"
#include "support/testutil.h"

namespace recmux::testing {

// A segment record.
inline TsPtr Ts(std::string name, int64_t startAt, double duration, bool lost = false) {
  return std::make_shared<TsContent>(TsContent{std::move(name), startAt, duration, lost});
}

// A playlist record; `empty` as the presence check would set it.
inline M3u8Ptr Playlist(std::string name, std::vector<TsPtr> ts) {
  auto m = std::make_shared<M3u8Content>();
  m->name = std::move(name);
  m->empty = ts.empty();
  m->tsList = std::move(ts);
  return m;
}

// The file names of `list`, in order.
inline std::vector<std::string> Names(const std::vector<TsPtr>& list) {
  std::vector<std::string> out;
  for (const TsPtr& ts : list) out.push_back(ts->fileName);
  return out;
}

class FakeMedia : public MediaTool {
 public:
  struct Cut {
    std::string name;
    float start, length;
  };
  struct Filler {
    std::string name;
    const VedioInfo* info;
    double seconds;
    Config* cfg;
  };
  struct Concat {
    std::vector<TsPtr> list;
    std::string mp4Name;
    Config* cfg;
    SessionContent* session;
  };

  // What the probe returns; a layout by default.
  Result<std::shared_ptr<VedioInfo>> probeResult =
      std::make_shared<VedioInfo>(VedioInfo{"mono", "640x360", "15", "48000", 2});
  std::set<std::string> failCut, failFiller, failConcat;  // names that fail with "boom"

  std::vector<std::string> probed;
  std::vector<Cut> cuts;
  std::vector<Filler> fillers;
  std::vector<Concat> concats;

  Result<std::shared_ptr<VedioInfo>> paraseTsInfo(const std::string& path) override {
    probed.push_back(path);
    return probeResult;
  }

  Result<TsPtr> generateTs(const std::string& name, const VedioInfo& info, double seconds,
                           Config& cfg) override {
    fillers.push_back({name, &info, seconds, &cfg});
    if (failFiller.count(name)) return Result<TsPtr>::Fail("boom");
    TsPtr ts = Ts(name, 0, seconds);
    ts->listDuration = seconds;  // as the real generator
    return ts;
  }

  Result<TsPtr> CutTs(const std::string& name, float start, float length) override {
    cuts.push_back({name, start, length});
    if (failCut.count(name)) return Result<TsPtr>::Fail("boom");
    TsPtr ts = Ts("cut_" + name, 0, 0);
    ts->listDuration = length;  // as the real cutter
    return ts;
  }

  Result<Mp4Content> concatTs(const std::vector<TsPtr>& tsList, const std::string& mp4Name,
                              Config& cfg, SessionContent& session) override {
    concats.push_back({tsList, mp4Name, &cfg, &session});
    if (failConcat.count(mp4Name)) return Result<Mp4Content>::Fail("boom");
    return Mp4Content{mp4Name, tsList.empty() ? 0 : tsList.front()->startAt, 0};
  }
};

}  // namespace recmux::testing
