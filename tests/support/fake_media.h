#pragma once
// Test support: a MediaTool for unit tests that records every call and answers without
// running ffmpeg. Failures are chosen by name; every other call succeeds.

#include <map>
#include <memory>
#include <optional>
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
  };
  struct Filler {
    std::string name;
    const VedioInfo* info;
    double seconds;
  };
  struct Concat {
    JoinPlan plan;
    std::string mp4Name;
    const VedioInfo* layout;
  };

  // What the probe returns; a layout by default. A path in `probeByPath` gets its own.
  Result<std::shared_ptr<VedioInfo>> probeResult =
      std::make_shared<VedioInfo>(VedioInfo{"mono", "640x360", "15", "48000", kAudioAndVideo});
  std::map<std::string, std::shared_ptr<VedioInfo>> probeByPath;
  std::set<std::string> failCut, failFiller, failConcat;  // names that fail with "boom"
  // Files that a join cannot read, by name: as ffmpeg does, the join stops at the first
  // of them and names its position.
  std::set<std::string> unreadable;
  // Names (a cut's segment, a filler, an MP4) whose operation ends as stopped by a signal.
  std::set<std::string> stopOn;
  // The length a join measures in the MP4 it makes: the plan's unless set.
  std::optional<double> measure;

  std::vector<std::string> probed;
  std::vector<Cut> cuts;
  std::vector<Filler> fillers;
  std::vector<Concat> concats;

  Result<std::shared_ptr<VedioInfo>> paraseTsInfo(const std::string& path, MadeFiles&) override {
    probed.push_back(path);
    if (auto it = probeByPath.find(path); it != probeByPath.end()) return it->second;
    return probeResult;
  }

  Result<TsPtr> generateTs(const std::string& name, const VedioInfo& info, double seconds,
                           MadeFiles&) override {
    fillers.push_back({name, &info, seconds});
    if (stopOn.count(name)) return Result<TsPtr>::Stopped();
    if (failFiller.count(name)) return Result<TsPtr>::Fail("boom");
    TsPtr ts = Ts(name, 0, seconds);
    ts->listDuration = seconds;  // as the real generator
    ts->made = true;
    ts->filler = true;
    return ts;
  }

  Result<TsPtr> CutTs(const std::string& name, float start, float length, MadeFiles&) override {
    cuts.push_back({name, start, length});
    if (stopOn.count(name)) return Result<TsPtr>::Stopped();
    if (failCut.count(name)) return Result<TsPtr>::Fail("boom");
    TsPtr ts = Ts("cut_" + name, 0, 0);
    ts->listDuration = length;  // as the real cutter
    ts->made = true;
    return ts;
  }

  Status concatTs(const JoinPlan& plan, const std::string& mp4Name, const VedioInfo& layout,
                  MadeFiles&, JoinCheck* check) override {
    concats.push_back({plan, mp4Name, &layout});
    if (stopOn.count(mp4Name)) return Status::Stopped();
    if (failConcat.count(mp4Name)) return Status::Fail("boom");
    for (size_t i = 0; i < plan.entries.size(); ++i) {
      if (!unreadable.count(plan.entries[i].name)) continue;
      check->unreadable.push_back(i);
      check->fault = FailureKind::Unreadable;
      return Status::Fail("cannot read");
    }
    check->measured = measure ? *measure : plan.seconds;
    return Done();
  }

  // The names of the files joined by call `i`, in order.
  std::vector<std::string> JoinedNames(size_t i) const {
    std::vector<std::string> names;
    for (const JoinEntry& e : concats.at(i).plan.entries) names.push_back(e.name);
    return names;
  }
};

}  // namespace recmux::testing
