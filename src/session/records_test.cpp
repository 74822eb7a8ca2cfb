/*
 * Checks that a segment record keeps its own copy of its name, and that a session's layout can be
 * asked for before any probe has stored one.
 */
#include "session/records.h"

#include <gtest/gtest.h>

#include <string>

namespace recmux {
namespace {

// The overwrite keeps the length at 14 characters, so the string's storage is reused: a record
// that merely pointed into `name` would now read 14 x's.
TEST(RecordsTest, MakeTsHoldsItsOwnName) {
  std::string name = "tmp_s1_2.50.ts";
  TsPtr ts = MakeTs(name, 7, 2.5, true);
  name.assign(name.size(), 'x');  // the original changes; the record's name does not
  EXPECT_EQ(ts->fileName, "tmp_s1_2.50.ts");
  EXPECT_EQ(ts->startAt, 7);
  EXPECT_EQ(ts->duration, 2.5);
  EXPECT_TRUE(ts->lost);

  TsPtr cut = MakeTs("cut_a.ts");  // as the cutter makes it
  EXPECT_EQ(cut->fileName, "cut_a.ts");
  EXPECT_EQ(cut->startAt, 0);
  EXPECT_EQ(cut->duration, 0);
  EXPECT_FALSE(cut->lost);
}

// The four strings joined equal "" only when each is empty, so one check covers them all. Once a
// layout is set, comparing addresses shows that the session's own record comes back, not an equal
// copy.
TEST(RecordsTest, LayoutOfASessionWithoutProbe) {
  SessionContent session;
  const VedioInfo& none = LayoutOf(session);
  EXPECT_EQ(none.streamType(), 0);  // audio only
  EXPECT_EQ(none.channel_layout + none.resolution + none.fps + none.sample_rate, "");

  session.vedioInfo = std::make_shared<VedioInfo>(VedioInfo{"mono", "8x8", "5", "8000", kAudioAndVideo});
  EXPECT_EQ(&LayoutOf(session), session.vedioInfo.get());
}

}  // namespace
}  // namespace recmux
