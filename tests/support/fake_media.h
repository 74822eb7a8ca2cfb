#pragma once
// Test support: a MediaTool for unit tests that records every call and answers without
// running ffmpeg. Failures are chosen by name; every other call succeeds.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "session/media.h"
#include "session/records.h"
#include "support/recording.h"

namespace recmux::testing {

class FakeMedia : public MediaTool {
 public:
  struct Cut {
    std::string name;
    float start, length;
    const Config* cfg;
  };
  struct Filler {
    std::string name;
    const VedioInfo* info;
    double seconds;
    const Config* cfg;
  };
  struct Concat {
    std::vector<TsPtr> list;
    std::string mp4Name;
    const Config* cfg;
    const SessionContent* session;
  };

  // What the probe returns; a layout by default.
  Result<std::shared_ptr<VedioInfo>> probeResult =
      std::make_shared<VedioInfo>(VedioInfo{"mono", "640x360", "15", "48000", 2});
  std::set<std::string> failCut, failFiller, failConcat;  // names that fail with "boom"

  std::vector<std::string> probed;
  std::vector<Cut> cuts;
  std::vector<Filler> fillers;
  std::vector<Concat> concats;

  Result<std::shared_ptr<VedioInfo>> Probe(const std::string& path, const Config&) override {
    probed.push_back(path);
    return probeResult;
  }

  Result<TsPtr> MakeFiller(const std::string& name, const VedioInfo& info, double seconds,
                           const Config& cfg) override {
    fillers.push_back({name, &info, seconds, &cfg});
    if (failFiller.count(name)) return Result<TsPtr>::Fail("boom");
    TsPtr ts = Ts(name, 0, seconds);
    ts->listDuration = seconds;  // as the real generator
    return ts;
  }

  Result<TsPtr> Cut(const std::string& name, float start, float length,
                    const Config& cfg) override {
    cuts.push_back({name, start, length, &cfg});
    if (failCut.count(name)) return Result<TsPtr>::Fail("boom");
    TsPtr ts = Ts("cut_" + name, 0, 0);
    ts->listDuration = length;  // as the real cutter
    return ts;
  }

  Result<Mp4Content> Join(const std::vector<TsPtr>& tsList, const std::string& mp4Name,
                          const Config& cfg, const SessionContent& session) override {
    concats.push_back({tsList, mp4Name, &cfg, &session});
    if (failConcat.count(mp4Name)) return Result<Mp4Content>::Fail("boom");
    return Mp4Content{mp4Name, tsList.empty() ? 0 : tsList.front()->startAt, 0};
  }
};

}  // namespace recmux::testing
