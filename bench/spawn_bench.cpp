// Times starting and reaping /bin/true while the scanned folder is held in memory.
// Usage: spawn_bench FOLDER/ COUNT

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/process.h"
#include "session/scan.h"
#include "session/records.h"

// Loads the folder once, counts the segment entries in its playlists, then runs the child COUNT
// times in sequence and prints the median and 90th percentile.
int main(int argc, char** argv) {
  using namespace recmux;
  if (argc != 3) {
    std::fprintf(stderr, "usage: spawn_bench FOLDER/ COUNT\n");
    return 2;
  }
  Config cfg;
  cfg.InputPath = argv[1];
  // Stays in scope until main returns, so the records are still held during every timed run.
  Result<ScanResult> scan = loadFile(cfg);
  if (!scan.ok()) {
    std::fprintf(stderr, "%s\n", scan.error().c_str());
    return 1;
  }
  size_t entries = 0;
  for (const auto& [sid, s] : scan.value().sessionMap)
    for (const auto& m : s->m3u8List) entries += m->tsList.size();

  const int count = std::atoi(argv[2]);
  std::vector<double> us;
  for (int i = 0; i < count; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    ProcessResult r = RunProcess({"/bin/true"});
    auto t1 = std::chrono::steady_clock::now();
    // One failed run ends the benchmark with no figures printed.
    if (!r.ok()) return 1;
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  // Indexes into the sorted times: 100 runs give us[50] and us[90].
  std::printf("%-40s %7zu segment entries held: spawn+reap median %7.1f us (p90 %7.1f us)\n",
              argv[1], entries, us[us.size() / 2], us[us.size() * 9 / 10]);
  return 0;
}
