#include "session/segment_kinds.h"

#include <gtest/gtest.h>

#include "support/recording.h"
#include "support/testutil.h"
#include "support/ts_tables.h"

namespace recmux {
namespace {

using testing::Ts;
using testing::ts::SegmentWithTypes;

using Kinds = std::vector<std::optional<StreamSet>>;
constexpr StreamSet kBoth = kAudioAndVideo, kAudioKind = kAudioOnly, kVideoKind = kVideoOnly;
constexpr std::nullopt_t kUnknown = std::nullopt;

// The kinds are read from each segment's own tables; lost and made ones, and files whose
// tables cannot be read, say nothing.
TEST(SegmentKindsTest, ReadFromTheTables) {
  testing::TempDir dir;
  testing::WriteFile(dir / "av.ts", SegmentWithTypes({0x1b, 0x0f}));      // H.264 + AAC
  testing::WriteFile(dir / "hevc_ac3.ts", SegmentWithTypes({0x24, 0x81}));  // HEVC + AC-3
  testing::WriteFile(dir / "a.ts", SegmentWithTypes({0x0f}));
  testing::WriteFile(dir / "v.ts", SegmentWithTypes({0x1b}));
  testing::WriteFile(dir / "data.ts", SegmentWithTypes({0x15}));  // metadata alone
  testing::WriteFile(dir / "junk.ts", std::string(4096, 'x'));
  std::vector<TsPtr> list = {Ts("av.ts", 0, 2),   Ts("hevc_ac3.ts", 0, 2), Ts("a.ts", 0, 2),
                             Ts("v.ts", 0, 2),    Ts("data.ts", 0, 2),     Ts("junk.ts", 0, 2),
                             Ts("gone.ts", 0, 2), Ts("av.ts", 0, 2, /*lost=*/true),
                             Ts("av.ts", 0, 2)};
  list.back()->made = true;  // a filler: not the recording's

  std::vector<std::string> codecs;
  EXPECT_EQ(SegmentKinds(list, dir.path() + "/", &codecs),
            (Kinds{kBoth, kBoth, kAudioKind, kVideoKind, StreamSet{}, kUnknown, kUnknown, kUnknown, kUnknown}));
  // The same read names the codecs, for the check of a change of shape inside a playlist.
  EXPECT_EQ(codecs, (std::vector<std::string>{"h264 aac", "hevc ac3", "aac", "h264", "", "", "", "", ""}));
}

TEST(SegmentKindsTest, MostKinds) {
  struct Case {
    const char* what;
    Kinds kinds;
    std::optional<StreamSet> want;
  } cases[] = {
      {"one odd segment", {kBoth, kAudioKind, kBoth}, kBoth},
      {"unknown ones do not count", {kUnknown, kUnknown, kAudioKind, kBoth, kAudioKind}, kAudioKind},
      {"a tie goes to the earliest", {kVideoKind, kBoth, kBoth, kVideoKind}, kVideoKind},
      {"none known", {kUnknown, kUnknown}, kUnknown},
      {"empty", {}, kUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(MostKinds(c.kinds), c.want) << c.what;
}

}  // namespace
}  // namespace recmux
