#include "session/join_list.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/log.h"
#include "support/fake_media.h"
#include "support/recording.h"
#include "support/testutil.h"

namespace recmux {
namespace {

using testing::FakeMedia;
using testing::LogMessages;
using testing::Ts;
using Strings = std::vector<std::string>;

class JoinListTest : public ::testing::Test {
 protected:
  JoinListTest() : capture_(&log) {
    session.sid = "s1";
    session.vedioInfo = std::make_shared<VedioInfo>(VedioInfo{"mono", "640x360", "15", "48000", kAudioAndVideo});
  }

  Result<JoinFiles> Fill(const std::vector<TsPtr>& list) {
    return FillLostStretches(list, "x_0.mp4", session, LayoutOf(session), cfg.InputPath, media, files);
  }

  static Strings NamesOf(const JoinFiles& join) {
    Strings names;
    for (const JoinEntry& e : join.plan.entries) names.push_back(e.name);
    return names;
  }

  Config cfg{"in/", "out/", false, 0, false, false};
  SessionContent session;
  FakeMedia media;
  MadeFiles files;
  std::string log;

 private:
  LogCapture capture_;
};

// A lost, B lost, C present, D lost: one filler for A and B in front of C, none for D;
// every entry is counted in the record's duration, and the plan is the filler and C.
TEST_F(JoinListTest, FillsLostStretchAndCountsEveryEntry) {
  Result<JoinFiles> join =
      Fill({Ts("A.ts", 1000, 2.0, true), Ts("B.ts", 2000, 2.004, true), Ts("C.ts", 3000, 2.0, false, 2),
            Ts("D.ts", 4000, 1.0, true)});
  ASSERT_TRUE(join.ok()) << join.error();

  EXPECT_EQ(NamesOf(join.value()), (Strings{"tmp_s1_4.00.ts", "C.ts"}));
  // The filler is given the length it was made for, the segment its #EXTINF.
  EXPECT_EQ(join.value().plan.entries[0].seconds, 4.004);
  EXPECT_EQ(join.value().plan.entries[1].seconds, 2);
  EXPECT_DOUBLE_EQ(join.value().plan.seconds, 6.004);
  EXPECT_EQ(join.value().plan.tolerance, kLengthTolerance);
  EXPECT_DOUBLE_EQ(join.value().duration, 7.004);
  EXPECT_EQ(join.value().sources[0], nullptr);  // the filler
  EXPECT_EQ(join.value().sources[1]->fileName, "C.ts");
  ASSERT_EQ(media.fillers.size(), 1u);
  EXPECT_EQ(media.fillers[0].name, "tmp_s1_4.00.ts");
  EXPECT_EQ(media.fillers[0].seconds, 4.004);
  EXPECT_EQ(media.fillers[0].info, session.vedioInfo.get());
  EXPECT_EQ(LogMessages(log), Strings{"add 4.004 second black frame in x_0.mp4"});
}

// A file the join gives no length (an #EXTINF of 0 or above a day) is placed by what
// ffmpeg measures: its playlist length counts in the plan, and a share of it in the
// tolerance. A joined segment whose #EXTINF is rounded adds half a second.
TEST_F(JoinListTest, UncertainLengthsWidenTheTolerance) {
  TsPtr rounded = Ts("C.ts", 0, 0, false, 0);
  rounded->rounded = true;  // a last piece written "0,"
  TsPtr roundedLost = Ts("D.ts", 0, 2, true, 2);
  roundedLost->rounded = true;  // lost: its filler is made for its #EXTINF, no rounding
  Result<JoinFiles> join = Fill({Ts("A.ts", 0, 2, false, 2), Ts("B.ts", 0, 10, false, 0), rounded,
                                 roundedLost});
  ASSERT_TRUE(join.ok());
  EXPECT_DOUBLE_EQ(join.value().plan.seconds, 12);
  EXPECT_DOUBLE_EQ(join.value().plan.tolerance,
                   kLengthTolerance + kMeasuredShare * 10 + kRoundingShare);
}

TEST_F(JoinListTest, PendingLength) {
  struct Case {
    const char* what;
    std::vector<double> lost;  // lengths of the lost entries before the present one
    std::string logged;        // the "add" line, empty for none
    std::string filler;        // the filler's name, empty for none
  } cases[] = {
      {"none lost", {}, "", ""},
      {"lengths adding up to exactly 0", {1.5, -1.5}, "", ""},
      {"a zero-length entry", {0}, "", ""},
      {"whole seconds print without a point", {2, 4}, "add 6 second black frame in x_0.mp4",
       "tmp_s1_6.00.ts"},
      {"the sum at 32 bits", {0.1, 0.2}, "add 0.3 second black frame in x_0.mp4", "tmp_s1_0.30.ts"},
      {"a day", {86400}, "add 86400 second black frame in x_0.mp4", "tmp_s1_86400.00.ts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    log.clear();
    std::vector<TsPtr> list;
    for (double d : c.lost) list.push_back(Ts("lost.ts", 0, d, true));
    list.push_back(Ts("P.ts", 0, 1));

    Result<JoinFiles> join = Fill(list);
    ASSERT_TRUE(join.ok());
    if (c.filler.empty()) {
      EXPECT_TRUE(media.fillers.empty());
      EXPECT_EQ(NamesOf(join.value()), Strings{"P.ts"});
      EXPECT_EQ(LogMessages(log), Strings{});
    } else {
      EXPECT_EQ(NamesOf(join.value()), (Strings{c.filler, "P.ts"}));
      EXPECT_EQ(LogMessages(log), Strings{c.logged});
    }
  }
}

// Without its filler the MP4 would not keep the recording's timeline: a filler that
// cannot be made, or that no stretch could need, fails the list.
TEST_F(JoinListTest, FillerThatCannotBeMadeFailsTheList) {
  struct Case {
    const char* what;
    std::vector<double> lost;
    bool fails;  // the filler's run fails
    std::string want;
    Strings logged;
  } cases[] = {
      {"a failed run", {1}, true, "boom",
       {"add 1 second black frame in x_0.mp4", "failed generate black frame file boom"}},
      {"more than a day", {86400, 1}, false,
       "refused a filler of 86401.000000 seconds: no stretch to fill is that long", {}},
      {"a negative sum", {-3}, false,
       "refused a filler of -3.000000 seconds: no stretch to fill is that long", {}},
      {"not a number", {std::nan("")}, false,
       "refused a filler of NaN seconds: no stretch to fill is that long", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    log.clear();
    if (c.fails) media.failFiller.insert("tmp_s1_1.00.ts");
    std::vector<TsPtr> list = {Ts("P0.ts", 0, 2)};
    for (double d : c.lost) list.push_back(Ts("lost.ts", 0, d, true));
    list.push_back(Ts("P1.ts", 0, 2));

    Result<JoinFiles> join = Fill(list);
    EXPECT_FALSE(join.ok());
    EXPECT_EQ(join.error(), c.want);
    EXPECT_EQ(LogMessages(log), c.logged);
    EXPECT_EQ(media.fillers.size(), c.fails ? 1u : 0u);
  }
}

TEST_F(JoinListTest, OnlyLostEntriesGiveNoFile) {
  Result<JoinFiles> join = Fill({Ts("A.ts", 5, 2, true), Ts("B.ts", 0, 2.5, true)});
  ASSERT_TRUE(join.ok());
  EXPECT_TRUE(join.value().plan.entries.empty());
  EXPECT_DOUBLE_EQ(join.value().duration, 4.5);
  EXPECT_TRUE(media.fillers.empty());
}

// A filler whose run was stopped ends the list at once: the stop is passed up.
TEST_F(JoinListTest, StoppedFillerStopsTheList) {
  media.stopOn.insert("tmp_s1_2.00.ts");
  Result<JoinFiles> join =
      Fill({Ts("L.ts", 0, 2, true), Ts("P.ts", 0, 2), Ts("M.ts", 0, 1, true), Ts("Q.ts", 0, 2)});
  EXPECT_TRUE(join.stopped());
  EXPECT_EQ(join.error(), "");
  EXPECT_EQ(media.fillers.size(), 1u);  // nothing asked for after it
}

}  // namespace
}  // namespace recmux
