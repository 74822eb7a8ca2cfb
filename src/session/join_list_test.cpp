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
    session.config = &cfg;
    session.vedioInfo = std::make_shared<VedioInfo>(VedioInfo{"mono", "640x360", "15", "48000", 2});
  }

  Result<std::vector<JoinEntry>> Fill(const std::vector<TsPtr>& list) {
    duration = 0;
    return FillLostStretches(list, "x_0.mp4", session, cfg, media, files, &duration);
  }

  static Strings NamesOf(const std::vector<JoinEntry>& entries) {
    Strings names;
    for (const JoinEntry& e : entries) names.push_back(e.name);
    return names;
  }

  Config cfg{"in/", "out/", false, 0, false, false};
  SessionContent session;
  FakeMedia media;
  MadeFiles files;
  double duration = 0;
  std::string log;

 private:
  LogCapture capture_;
};

// A lost, B lost, C present, D lost: one filler for A and B in front of C, none for D;
// every entry is counted.
TEST_F(JoinListTest, FillsLostStretchAndCountsEveryEntry) {
  Result<std::vector<JoinEntry>> entries =
      Fill({Ts("A.ts", 1000, 2.0, true), Ts("B.ts", 2000, 2.004, true), Ts("C.ts", 3000, 2.0, false, 2),
            Ts("D.ts", 4000, 1.0, true)});
  ASSERT_TRUE(entries.ok()) << entries.error();

  EXPECT_EQ(NamesOf(entries.value()), (Strings{"tmp_s1_4.00.ts", "C.ts"}));
  // The filler is given the length it was made for, the segment its #EXTINF.
  EXPECT_EQ(entries.value()[0].seconds, 4.004);
  EXPECT_EQ(entries.value()[1].seconds, 2);
  EXPECT_DOUBLE_EQ(duration, 7.004);
  ASSERT_EQ(media.fillers.size(), 1u);
  EXPECT_EQ(media.fillers[0].name, "tmp_s1_4.00.ts");
  EXPECT_EQ(media.fillers[0].seconds, 4.004);
  EXPECT_EQ(media.fillers[0].info, session.vedioInfo.get());
  EXPECT_EQ(media.fillers[0].cfg, &cfg);
  EXPECT_EQ(LogMessages(log), Strings{"add 4.004 second black frame in x_0.mp4"});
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
      // A filler of NaN seconds is asked for (the join then gives it no length).
      {"not a number counts as not zero", {std::nan("")}, "add NaN second black frame in x_0.mp4",
       "tmp_s1_nan.ts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    log.clear();
    std::vector<TsPtr> list;
    for (double d : c.lost) list.push_back(Ts("lost.ts", 0, d, true));
    list.push_back(Ts("P.ts", 0, 1));

    Result<std::vector<JoinEntry>> entries = Fill(list);
    ASSERT_TRUE(entries.ok());
    if (c.filler.empty()) {
      EXPECT_TRUE(media.fillers.empty());
      EXPECT_EQ(NamesOf(entries.value()), Strings{"P.ts"});
      EXPECT_EQ(LogMessages(log), Strings{});
    } else {
      EXPECT_EQ(NamesOf(entries.value()), (Strings{c.filler, "P.ts"}));
      EXPECT_EQ(LogMessages(log), Strings{c.logged});
    }
  }
}

TEST_F(JoinListTest, FailedFillerIsLeftOutAndTheCountRestarts) {
  media.failFiller.insert("tmp_s1_1.00.ts");
  Result<std::vector<JoinEntry>> entries = Fill(
      {Ts("L1.ts", 0, 1, true), Ts("P1.ts", 0, 2), Ts("L2.ts", 0, 3, true), Ts("P2.ts", 0, 2)});
  ASSERT_TRUE(entries.ok());
  EXPECT_DOUBLE_EQ(duration, 8);
  EXPECT_EQ(NamesOf(entries.value()), (Strings{"P1.ts", "tmp_s1_3.00.ts", "P2.ts"}));
  ASSERT_EQ(media.fillers.size(), 2u);
  EXPECT_EQ(media.fillers[1].seconds, 3);  // the second filler stands for L2 alone
  EXPECT_EQ(LogMessages(log), (Strings{"add 1 second black frame in x_0.mp4",
                                       "failed generate black frame file boom",
                                       "add 3 second black frame in x_0.mp4"}));
}

TEST_F(JoinListTest, OnlyLostEntriesGiveNoFile) {
  Result<std::vector<JoinEntry>> entries = Fill({Ts("A.ts", 5, 2, true), Ts("B.ts", 0, 2.5, true)});
  ASSERT_TRUE(entries.ok());
  EXPECT_TRUE(entries.value().empty());
  EXPECT_DOUBLE_EQ(duration, 4.5);
  EXPECT_TRUE(media.fillers.empty());
}

// A filler whose run was stopped ends the list at once: the stop is passed up.
TEST_F(JoinListTest, StoppedFillerStopsTheList) {
  media.stopOn.insert("tmp_s1_2.00.ts");
  Result<std::vector<JoinEntry>> entries =
      Fill({Ts("L.ts", 0, 2, true), Ts("P.ts", 0, 2), Ts("M.ts", 0, 1, true), Ts("Q.ts", 0, 2)});
  EXPECT_TRUE(entries.stopped());
  EXPECT_EQ(entries.error(), "");
  EXPECT_EQ(media.fillers.size(), 1u);  // nothing asked for after it
}

}  // namespace
}  // namespace recmux
