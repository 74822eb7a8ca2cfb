#include "session/planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "base/log.h"
#include "session/names.h"
#include "support/fake_media.h"
#include "support/recording.h"
#include "support/testutil.h"

namespace recmux {
namespace {

using testing::FakeMedia;
using testing::kOrigin;
using testing::kSecond;
using testing::LogMessages;
using testing::Names;
using testing::Playlist;
using testing::Ts;
using Strings = std::vector<std::string>;
// The start time of a segment whose name held no readable timestamp.
constexpr int64_t kInvalid = -6795364578871345152;

// kOrigin plus seconds.
constexpr auto& At = testing::OriginPlus;

class PlannerTest : public ::testing::Test {
 protected:
  PlannerTest() : capture_(&log) {
    session.sid = "S1";
    session.cname = "cam";
    session.vedioInfo = std::make_shared<VedioInfo>(VedioInfo{"mono", "640x360", "15", "48000", kAudioAndVideo});
  }

  // The plan of `kept`; an empty one when the planner did not finish.
  std::vector<TsPtr> Plan(const std::vector<M3u8Ptr>& kept) {
    Result<std::vector<TsPtr>> plan = PlanJoin(kept, session, "S1_cam_0.mp4", media, files);
    EXPECT_TRUE(plan.ok()) << plan.error();
    return plan.ok() ? plan.value() : std::vector<TsPtr>{};
  }

  // Three playlists of 4 s segments: the main playlist A1..A3 at 0, 4 and 8 s (ending at
  // 12 s), backup 0 B1, B2 at `b1` and `b1`+4 s, backup 1 C1 at 17 s.
  std::vector<M3u8Ptr> ThreePlaylists(double b1, bool a2Lost = false) {
    return {Playlist("S1_cam.m3u8",
                     {Ts("A1", At(0), 4), Ts("A2", At(4), 4, a2Lost), Ts("A3", At(8), 4)}),
            Playlist("bak0_S1_cam.m3u8", {Ts("B1", At(b1), 4), Ts("B2", At(b1 + 4), 4)}),
            Playlist("bak1_S1_cam.m3u8", {Ts("C1", At(17), 4)})};
  }

  Config cfg{"/in/", "/out/", true, 0, false, false};
  SessionContent session;
  FakeMedia media;
  MadeFiles files;
  std::string log;

 private:
  LogCapture capture_;
};

// Backup 0 at 6.5 s: A2 (4-8 s) overlaps B1 by 1.5 s, A3 starts after 6.5 s, and 2.5 s lie
// between B2's end (14.5 s) and C1.
TEST_F(PlannerTest, OverlapCutAndGapFilledAndAFailedCut) {
  struct Case {
    const char* what;
    bool cutFails;
    Strings wantJoin, wantLog;
  } cases[] = {
      // A2 overlaps B1 by 1.5 s and is cut to 2.5 s, A3 dropped; 2.5 s gap after B2 filled.
      {"as planned",
       false,
       {"A1", "cut_A2", "B1", "B2", "tmp_S1_2.50.ts", "C1"},
       {"would add 2.50 second black frame between two m3u8s"}},
      // A lost A2 reaches the cutter like a present one; it fails and A2 stays whole, A3 still
      // goes.
      {"cut fails",
       true,
       {"A1", "A2", "B1", "B2", "tmp_S1_2.50.ts", "C1"},
       {"failed cut A2 : boom", "S1_cam_0.mp4 may overlap",
        "would add 2.50 second black frame between two m3u8s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    log.clear();
    if (c.cutFails) media.failCut.insert("A2");
    std::vector<M3u8Ptr> kept = ThreePlaylists(6.5, /*a2Lost=*/c.cutFails);

    std::vector<TsPtr> join = Plan(kept);

    EXPECT_EQ(Names(join), c.wantJoin);
    EXPECT_EQ(join.front(), kept[0]->tsList[0]);  // the playlist's own record, not a copy
    ASSERT_EQ(media.cuts.size(), 1u);
    EXPECT_EQ(media.cuts[0].name, "A2");
    EXPECT_EQ(media.cuts[0].start, 0.0f);
    EXPECT_EQ(media.cuts[0].length, 2.5f);
    ASSERT_EQ(media.fillers.size(), 1u);
    EXPECT_EQ(media.fillers[0].name, "tmp_S1_2.50.ts");
    EXPECT_EQ(media.fillers[0].seconds, 2.5);
    EXPECT_EQ(media.fillers[0].info, session.vedioInfo.get());
    EXPECT_EQ(LogMessages(log), c.wantLog);
    if (c.cutFails) {
      EXPECT_TRUE(kept[0]->tsList[1]->lost);
    }
  }
}

TEST_F(PlannerTest, ShortOverlapKeptWithBackupAt7_2) {
  // A2 overlaps by 0.8 s and stays whole; A3 overlaps by 4.8 s but starts after 7.2: dropped.
  std::vector<TsPtr> join = Plan(ThreePlaylists(7.2));

  EXPECT_EQ(Names(join), (Strings{"A1", "A2", "B1", "B2", "tmp_S1_1.80.ts", "C1"}));
  EXPECT_TRUE(media.cuts.empty());
  ASSERT_EQ(media.fillers.size(), 1u);
  EXPECT_EQ(media.fillers[0].seconds, static_cast<double>(1.8f));
}

// One playlist X of one segment before a playlist Y that starts at N.
TEST_F(PlannerTest, OneSecondThresholds) {
  const int64_t n = At(100);
  struct Case {
    const char* what;
    int64_t start;  // of X
    double duration;
    Strings wantJoin;
    std::optional<float> wantCut;  // the length asked of the cutter
    std::string wantFiller;
  } cases[] = {
      // 1,000,000,032 ns rounds to 1e9 in float: exactly one second, kept whole.
      {"overlap 1.000000032 s", n + 1'000'000'032 - 4 * kSecond, 4, {"X", "Y"}, {}, ""},
      {"overlap 1.000000033 s", n + 1'000'000'033 - 4 * kSecond, 4, {"cut_X", "Y"}, 3.0f, ""},
      // 4.004 s is 4,003,999,999 ns truncated; rounded it would overlap by 1,000,000,033.
      {"4.004 s truncates", n + 1'000'000'032 - 4'003'999'999, 4.004, {"X", "Y"}, {}, ""},
      {"gap 1.000000032 s", n - 1'000'000'032 - 4 * kSecond, 4, {"X", "Y"}, {}, ""},
      {"gap 1.000000033 s",
       n - 1'000'000'033 - 4 * kSecond,
       4,
       {"X", "tmp_S1_1.00.ts", "Y"},
       {},
       "tmp_S1_1.00.ts"},
      {"ends exactly at N", n - 4 * kSecond, 4, {"X", "Y"}, {}, ""},
      {"4.004 s ends 1 ns before N", n - 4'004'000'000, 4.004, {"X", "Y"}, {}, ""},
      // Starting at or after N with more than a second past it: left out, nothing cut.
      {"starts at N", n, 4, {"Y"}, {}, ""},
      {"starts after N", n + kSecond / 2, 4, {"Y"}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    std::vector<TsPtr> join = Plan({Playlist("S1_cam.m3u8", {Ts("X", c.start, c.duration)}),
                                    Playlist("bak0_S1_cam.m3u8", {Ts("Y", n, 4)})});

    EXPECT_EQ(Names(join), c.wantJoin);
    ASSERT_EQ(media.cuts.size(), c.wantCut ? 1u : 0u);
    if (c.wantCut) {
      EXPECT_EQ(media.cuts[0].length, *c.wantCut);
    }
    ASSERT_EQ(media.fillers.size(), c.wantFiller.empty() ? 0u : 1u);
    if (!c.wantFiller.empty()) {
      EXPECT_EQ(media.fillers[0].name, c.wantFiller);
    }
  }
}

TEST_F(PlannerTest, GapOf1_7SecondsIsTheWidenedFloat) {
  std::vector<TsPtr> join = Plan({Playlist("S1_cam.m3u8", {Ts("X", At(0), 4)}),
                                  Playlist("bak0_S1_cam.m3u8", {Ts("Y", At(5.7), 4)})});

  EXPECT_EQ(Names(join), (Strings{"X", "tmp_S1_1.70.ts", "Y"}));
  ASSERT_EQ(media.fillers.size(), 1u);
  EXPECT_EQ(media.fillers[0].name, "tmp_S1_1.70.ts");
  EXPECT_EQ(media.fillers[0].seconds, 1.7000000476837158);
  EXPECT_EQ(LogMessages(log), Strings{"would add 1.70 second black frame between two m3u8s"});
}

TEST_F(PlannerTest, GapsInsideAPlaylistAndBeforeTheLastAreNotFilled) {
  // 10 s between X1 and X2 inside one playlist; the last playlist is passed whole.
  std::vector<TsPtr> join =
      Plan({Playlist("S1_cam.m3u8", {Ts("X1", At(0), 4), Ts("X2", At(14), 4)}),
            Playlist("bak0_S1_cam.m3u8", {Ts("Y1", At(18), 4), Ts("Y2", At(40), 4)})});

  EXPECT_EQ(Names(join), (Strings{"X1", "X2", "Y1", "Y2"}));
  EXPECT_TRUE(media.fillers.empty());
}

// Timestamps far apart and odd durations are computed without overflow or undefined
// behaviour; the results are those of wrapping 64-bit arithmetic.
TEST_F(PlannerTest, ExtremeTimesAndDurations) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* what;
    int64_t xStart;
    double xDuration;
    int64_t yStart;
    Strings wantJoin;
  } cases[] = {
      // Overlap of 8.5e9 s from a segment that starts after N: left out.
      {"normal start before an invalid one", kOrigin, 4, kInvalid, {"Y"}},
      // end - N leaves the int64 range and wraps negative: no overlap to act on.
      {"difference wraps", 9'000'000'000'000'000'000, 4, kInvalid, {"X", "Y"}},
      // The length saturates at the int64 maximum: the end lands 1,000,000,033 ns before N,
      // one more second than the gap limit (an end one nanosecond later would not be filled).
      {"huge duration", kOrigin - 1'000'000'033 - max, 1e300, kOrigin, {"X", "filler", "Y"}},
      // A length that is not a number counts as 0: the 2 s gap from X's start is filled.
      {"NaN duration", kOrigin, std::nan(""), kOrigin + 2 * kSecond, {"X", "filler", "Y"}},
      {"end at the int64 maximum", max - 4 * kSecond, 4, max - kSecond, {"X", "Y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    std::vector<TsPtr> join = Plan({Playlist("S1_cam.m3u8", {Ts("X", c.xStart, c.xDuration)}),
                                    Playlist("bak0_S1_cam.m3u8", {Ts("Y", c.yStart, 4)})});
    Strings names = Names(join);
    if (names.size() == 3 && names[1].starts_with("tmp_S1_")) names[1] = "filler";
    EXPECT_EQ(names, c.wantJoin);
    EXPECT_TRUE(media.cuts.empty());
  }

  // A gap of kOrigin - kInvalid - 4 s = 8,495,364,574.871345152 s (some 269 years): no
  // filler is asked for; the plan fails.
  media = FakeMedia();
  Result<std::vector<TsPtr>> plan =
      PlanJoin({Playlist("S1_cam.m3u8", {Ts("X", kInvalid, 4)}),
                Playlist("bak0_S1_cam.m3u8", {Ts("Y", kOrigin, 4)})},
               session, "S1_cam_0.mp4", media, files);
  EXPECT_EQ(plan.error(),
            "refused a filler of 8495364608.000000 seconds: no stretch to fill is that long");
  EXPECT_TRUE(media.fillers.empty());
}

TEST_F(PlannerTest, SinglePlaylistPassesWhole) {
  std::vector<M3u8Ptr> kept = {
      Playlist("S1_cam.m3u8", {Ts("X1", At(0), 4), Ts("X2", At(2), 4, true)})};
  EXPECT_EQ(Plan(kept), kept[0]->tsList);
  EXPECT_TRUE(media.cuts.empty());
  EXPECT_TRUE(media.fillers.empty());
  EXPECT_TRUE(Plan({}).empty());
}

// Without its gap filler the MP4 would not keep the session's timeline: a filler that
// cannot be made fails the plan, with its error logged.
TEST_F(PlannerTest, FailedGapFillerFailsThePlan) {
  media.failFiller.insert("tmp_S1_2.50.ts");
  Result<std::vector<TsPtr>> plan =
      PlanJoin(ThreePlaylists(6.5), session, "S1_cam_0.mp4", media, files);
  EXPECT_EQ(plan.error(), "boom");
  EXPECT_EQ(LogMessages(log), Strings{"boom generate balck frame ts file faild"});
}

// A cut or a filler whose run was stopped ends the plan at once, with nothing asked for
// after it.
TEST_F(PlannerTest, StoppedRunEndsThePlan) {
  for (const char* stopped : {"A2", "tmp_S1_2.50.ts"}) {
    SCOPED_TRACE(stopped);
    media = FakeMedia();
    media.stopOn.insert(stopped);
    Result<std::vector<TsPtr>> plan =
        PlanJoin(ThreePlaylists(6.5), session, "S1_cam_0.mp4", media, files);
    EXPECT_TRUE(plan.stopped());
    EXPECT_EQ(media.cuts.size(), 1u);
    EXPECT_EQ(media.fillers.size(), std::string(stopped) == "A2" ? 0u : 1u);
  }
}

}  // namespace
}  // namespace recmux
