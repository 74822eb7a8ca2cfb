#include "session/planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "base/log.h"
#include "session/names.h"
#include "session/playlist.h"
#include "support/scoped_tz.h"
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
      // Starting at N with more than a second past it: left out, nothing cut.
      {"starts at N", n, 4, {"Y"}, {}, ""},
      // Starting after N, X comes second by time: Y is cut where X begins.
      {"starts after N", n + kSecond / 2, 4, {"cut_Y", "X"}, 0.5f, ""},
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

// Playlists are taken by time, and one cut short where a later one began goes on where
// that one ends: the join holds every stretch that some playlist recorded.
TEST_F(PlannerTest, TakenByTimeWithNothingRecordedLeftOut) {
  struct Cut {
    std::string name;
    float start, length;
    bool operator==(const Cut&) const = default;
  };
  struct Case {
    const char* what;
    std::vector<M3u8Ptr> kept;  // in slot order
    Strings wantJoin;
    std::vector<Cut> wantCuts;
    double wantSeconds;  // the join list's time: the union of what was recorded
    Strings wantLog;
  } cases[] = {
      // Main 0-8 s, backup 0 from -0.5 s for 6 s: the backup comes first and is cut where
      // the main begins. Taken in slot order, the whole main playlist was dropped (6 s).
      {"a backup that begins before its main",
       {Playlist("S1_cam.m3u8", {Ts("A1", At(0), 2), Ts("A2", At(2), 2), Ts("A3", At(4), 2),
                                 Ts("A4", At(6), 2)}),
        Playlist("bak0_S1_cam.m3u8",
                 {Ts("B1", At(-0.5), 2), Ts("B2", At(1.5), 2), Ts("B3", At(3.5), 2)})},
       {"cut_B1", "A1", "A2", "A3", "A4"},
       {{"B1", 0, 0.5f}},
       8.5,
       {}},
      // Backup 0 lies inside the main's span (5-9.5 s of 0-12 s): the main is cut where it
      // begins and goes on after it, from 1.5 s into A3. Before, A3 was dropped (2.5 s).
      {"the outer playlist goes on after one inside it",
       {Playlist("S1_cam.m3u8", {Ts("A1", At(0), 4), Ts("A2", At(4), 4), Ts("A3", At(8), 4)}),
        Playlist("bak0_S1_cam.m3u8", {Ts("B1", At(5), 2), Ts("B2", At(7), 2.5)})},
       {"A1", "cut_A2", "B1", "B2", "cut_A3"},
       {{"A2", 0, 1}, {"A3", 1.5f, 2.5f}},
       12,
       {}},
      // Taken up again after a hole of its own: the gap after the backup is filled.
      {"taken up again after a gap",
       {Playlist("S1_cam.m3u8", {Ts("A1", At(0), 4), Ts("A2", At(4), 4), Ts("A3", At(14), 4)}),
        Playlist("bak0_S1_cam.m3u8", {Ts("B1", At(6), 4)})},
       {"A1", "cut_A2", "B1", "tmp_S1_4.00.ts", "A3"},
       {{"A2", 0, 2}},
       18,
       {"would add 4.00 second black frame between two m3u8s"}},
      // Two that begin together keep their slot order: the main is cut at once (nothing
      // of it before the backup) and goes on after it.
      {"two that begin together",
       {Playlist("S1_cam.m3u8", {Ts("A1", At(0), 2), Ts("A2", At(2), 2), Ts("A3", At(4), 2)}),
        Playlist("bak0_S1_cam.m3u8", {Ts("B1", At(0), 2), Ts("B2", At(2), 2)})},
       {"B1", "B2", "A3"},
       {},
       6,
       {}},
      // A backup wholly inside one present segment adds nothing, and is said to be left out.
      {"a backup inside one segment",
       {Playlist("S1_cam.m3u8", {Ts("A1", At(0), 4), Ts("A2", At(4), 4)}),
        Playlist("bak0_S1_cam.m3u8", {Ts("B1", At(5), 1)})},
       {"A1", "A2"},
       {},
       8,
       {"S1_cam_0.mp4 leaves out bak0_S1_cam.m3u8: A2 holds all of its time"}},
      // A backup that begins with lost segments begins at its first present one: the
      // main's recording is kept up to there, and the lost ones are not joined.
      {"a backup whose first segments are lost",
       {Playlist("S1_cam.m3u8", {Ts("A1", At(0), 4), Ts("A2", At(4), 4)}),
        Playlist("bak0_S1_cam.m3u8",
                 {Ts("B1", At(2), 2, true), Ts("B2", At(4), 2, true), Ts("B3", At(6), 4)})},
       {"A1", "cut_A2", "B3"},
       {{"A2", 0, 2}},
       10,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    log.clear();
    std::vector<TsPtr> join = Plan(c.kept);

    EXPECT_EQ(Names(join), c.wantJoin);
    std::vector<Cut> cuts;
    for (const auto& cut : media.cuts) cuts.push_back({cut.name, cut.start, cut.length});
    EXPECT_EQ(cuts, c.wantCuts);
    double seconds = 0;
    for (const TsPtr& ts : join) seconds += ts->listDuration > 0 ? ts->listDuration : ts->duration;
    EXPECT_NEAR(seconds, c.wantSeconds, 1e-6);
    EXPECT_EQ(LogMessages(log), c.wantLog);
  }
}

// A lost segment is no recording: a backup inside it is joined, after the failed cut that
// the missing file brings, and the segment is not cut a second time.
TEST_F(PlannerTest, BackupInsideALostSegmentIsJoined) {
  media.failCut.insert("A2");
  std::vector<TsPtr> join =
      Plan({Playlist("S1_cam.m3u8", {Ts("A1", At(0), 4), Ts("A2", At(4), 4, true)}),
            Playlist("bak0_S1_cam.m3u8", {Ts("B1", At(5), 1)})});
  EXPECT_EQ(Names(join), (Strings{"A1", "A2", "B1"}));
  EXPECT_EQ(media.cuts.size(), 1u);
  EXPECT_EQ(LogMessages(log), (Strings{"failed cut A2 : boom", "S1_cam_0.mp4 may overlap"}));
}

// The playlist `name` read from 2 s segments named `prefix` + each local clock time of
// `clocks` ("YYYYMMDDhhmmss"), as the folder scan reads it.
M3u8Ptr ReadClockPlaylist(const std::string& name, const std::string& prefix,
                          const std::vector<std::string>& clocks) {
  std::string text = "#EXTM3U\n";
  for (const std::string& c : clocks) text += "#EXTINF:2.000,\n" + prefix + c + "000.ts\n";
  M3u8Ptr m = std::make_shared<M3u8Content>();
  m->name = name;
  LineReader lines{std::string_view(text)};
  EXPECT_EQ(ParseM3u8Lines(lines, *m, *RecordArena::Make()), std::nullopt);
  return m;
}

// Sessions across the autumn change, read as the scan reads them: a main playlist ending
// in the first pass of the repeated hour and backups from the second pass follow each
// other, gaps filled, nothing dropped. Read with the offset of the name before, the
// backup seemed to begin an hour before the main ended, and the main was dropped.
TEST_F(PlannerTest, SessionsAcrossTheAutumnChange) {
  struct Case {
    const char* what;
    std::string tz;
    std::vector<std::string> main, bak0, bak1;
    Strings wantJoin;
    Strings wantLog;
  } cases[] = {
      {"Berlin: main ends 02:59:50 CEST, the backup begins 02:00:05 CET",
       testing::BerlinZone(),
       {"20261025025944", "20261025025946", "20261025025948"},
       {"20261025020005", "20261025020007", "20261025020009"},
       {},
       {"A_20261025025944000.ts", "A_20261025025946000.ts", "A_20261025025948000.ts",
        "tmp_S1_15.00.ts", "B_20261025020005000.ts", "B_20261025020007000.ts",
        "B_20261025020009000.ts"},
       {"would add 15.00 second black frame between two m3u8s"}},
      {"New York: main across the change, two backups in the second pass",
       testing::NewYorkZone(),
       {"20261101015956", "20261101015958", "20261101010000", "20261101010002"},
       {"20261101010004", "20261101010006"},
       {"20261101010008", "20261101010010"},
       {"A_20261101015956000.ts", "A_20261101015958000.ts", "A_20261101010000000.ts",
        "A_20261101010002000.ts", "B_20261101010004000.ts", "B_20261101010006000.ts",
        "C_20261101010008000.ts", "C_20261101010010000.ts"},
       {}},
      {"Berlin: main in the first pass, backups in the second",
       testing::BerlinZone(),
       {"20261025025954", "20261025025956", "20261025025958"},
       {"20261025020000", "20261025020002"},
       {"20261025020004", "20261025020006"},
       {"A_20261025025954000.ts", "A_20261025025956000.ts", "A_20261025025958000.ts",
        "B_20261025020000000.ts", "B_20261025020002000.ts", "C_20261025020004000.ts",
        "C_20261025020006000.ts"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedTimeZone tz(c.tz);
    media = FakeMedia();
    log.clear();
    std::vector<M3u8Ptr> kept = {ReadClockPlaylist("S1_cam.m3u8", "A_", c.main),
                                 ReadClockPlaylist("bak0_S1_cam.m3u8", "B_", c.bak0)};
    if (!c.bak1.empty()) kept.push_back(ReadClockPlaylist("bak1_S1_cam.m3u8", "C_", c.bak1));
    EXPECT_EQ(Names(Plan(kept)), c.wantJoin);
    EXPECT_TRUE(media.cuts.empty());
    EXPECT_EQ(LogMessages(log), c.wantLog);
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
      // Y begins first by time; the gap to X leaves the int64 range and wraps negative:
      // nothing to fill.
      {"difference wraps", 9'000'000'000'000'000'000, 4, kInvalid, {"Y", "X"}},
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
  // filler is asked for; the plan fails, whichever slot the earlier playlist has.
  for (bool invalidFirst : {true, false}) {
    SCOPED_TRACE(invalidFirst);
    media = FakeMedia();
    Result<std::vector<TsPtr>> plan =
        PlanJoin({Playlist("S1_cam.m3u8", {Ts("X", invalidFirst ? kInvalid : kOrigin, 4)}),
                  Playlist("bak0_S1_cam.m3u8", {Ts("Y", invalidFirst ? kOrigin : kInvalid, 4)})},
                 session, "S1_cam_0.mp4", media, files);
    EXPECT_EQ(plan.error(),
              "refused a filler of 8495364608.000000 seconds: no stretch to fill is that long");
    EXPECT_TRUE(media.fillers.empty());
  }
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
