#include "session/run.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <set>

#include "base/log.h"
#include "base/unique_fd.h"
#include "support/fake_media.h"
#include "support/recording.h"
#include "support/testutil.h"
#include "support/ts_tables.h"

namespace recmux {
namespace {

using testing::FakeMedia;
using testing::kOrigin;
using testing::LogMessages;
using testing::Playlist;
using testing::Ts;
using Strings = std::vector<std::string>;

// kOrigin plus seconds.
constexpr auto& At = testing::OriginPlus;

class RunTest : public ::testing::Test {
 protected:
  RunTest() : capture_(&log) {
    session.sid = "S1";
    session.cname = "cam";
  }

  // Playlists NAME.m3u8, each listing one present segment NAME.ts.
  void SetPlaylists(const Strings& names) {
    session.m3u8List.clear();
    for (const std::string& n : names)
      session.m3u8List.push_back(Playlist(n + ".m3u8", {Ts(n + ".ts", kOrigin, 4)}));
  }

  Result<SessionOutput> RunIt() { return recmux::Run(session, cfg, media, files); }

  static Strings Mp4Names(const SessionOutput& out) {
    Strings names;
    for (const Mp4Content& m : out.mp4List) names.push_back(m.fileName);
    return names;
  }

  Config cfg{"/in/", "/out/", false, 0, false, false};
  SessionContent session;
  FakeMedia media;
  MadeFiles files;
  std::string log;

 private:
  LogCapture capture_;
};

// How backup numbers are read is tested with the naming rules (session/names_test.cpp);
// here, where each playlist goes.
TEST_F(RunTest, SlotOrder) {
  struct Case {
    const char* what;
    Strings names;  // in the order of m3u8List
    Strings want;   // in slot order
  } cases[] = {
      {"in order",
       {"S1_cam", "bak0_S1_cam", "bak1_S1_cam"},
       {"S1_cam", "bak0_S1_cam", "bak1_S1_cam"}},
      {"shuffled",
       {"bak1_S1_cam", "S1_cam", "bak0_S1_cam"},
       {"S1_cam", "bak0_S1_cam", "bak1_S1_cam"}},
      {"main last",
       {"bak0_S1_cam", "bak1_S1_cam", "S1_cam"},
       {"S1_cam", "bak0_S1_cam", "bak1_S1_cam"}},
      // Read as 2 and 1: slots 3 and 2.
      {"numbers with more after them",
       {"bak2x_S1_cam", "S1_cam", "bak+1_S1_cam", "bak0_S1_cam"},
       {"S1_cam", "bak0_S1_cam", "bak+1_S1_cam", "bak2x_S1_cam"}},
      // Backup -1 takes the main playlist's slot.
      {"bak-1", {"bak0_S1_cam", "bak-1_S1_cam"}, {"bak-1_S1_cam", "bak0_S1_cam"}},
      // Leading zeros: backup 7 in slot 8.
      {"bak007",
       {"bak007_S1_cam", "S1_cam", "bak0_S1_cam", "bak1_S1_cam", "bak2_S1_cam", "bak3_S1_cam",
        "bak4_S1_cam", "bak5_S1_cam", "bak6_S1_cam"},
       {"S1_cam", "bak0_S1_cam", "bak1_S1_cam", "bak2_S1_cam", "bak3_S1_cam", "bak4_S1_cam",
        "bak5_S1_cam", "bak6_S1_cam", "bak007_S1_cam"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    SetPlaylists(c.names);

    Result<SessionOutput> r = RunIt();

    ASSERT_TRUE(r.ok()) << r.error();
    Strings order, mp4s;
    for (const auto& call : media.concats) order.push_back(call.plan.entries.at(0).name);
    for (std::string& s : order) s.resize(s.size() - 3);  // drop ".ts"
    EXPECT_EQ(order, c.want);
    for (size_t i = 0; i < c.want.size(); ++i)
      mp4s.push_back("S1_cam_" + std::to_string(i) + ".mp4");
    EXPECT_EQ(Mp4Names(r.value()), mp4s);
    EXPECT_EQ(r.value().sessionID, "S1");
  }
}

TEST_F(RunTest, OrderingFailures) {
  const std::string missing = "missing m3u8 file ";
  struct Case {
    const char* what;
    Strings names;
    std::string want;
  } cases[] = {
      {"backup 1 of two", {"S1_cam", "bak1_S1_cam"}, missing},
      {"backups only", {"bak0_S1_cam", "bak1_S1_cam"}, missing},
      {"bak12345", {"S1_cam", "bak12345_cam"}, missing},
      {"no number", {"S1_cam", "bakup_S1_cam"}, "invalid m3u8 file bakup_S1_cam.m3u8 "},
      // A main playlist for the scan (first field of 8 bytes), a backup without a number here.
      {"long id beginning with bak", {"bakery01_cam"}, "invalid m3u8 file bakery01_cam.m3u8 "},
      {"past int64 max",
       {"S1_cam", "bak9223372036854775808_S1_cam"},
       "invalid m3u8 file bak9223372036854775808_S1_cam.m3u8 "},
      // The 64-bit limits name no slot; the slot is computed without overflow.
      {"int64 max", {"S1_cam", "bak9223372036854775807_S1_cam"}, missing},
      {"int64 min", {"S1_cam", "bak-9223372036854775808_S1_cam"}, missing},
      // Clashes: a slot claimed twice leaves another empty.
      {"two main playlists", {"S1_cam", "S1_mic"}, missing},
      {"one backup number twice", {"S1_cam", "bak1_S1_cam", "bak1_S1_cam"}, missing},
      {"bak-1 beside the main playlist", {"S1_cam", "bak-1_S1_cam"}, missing},
      {"bak-2 names no slot", {"bak-2_S1_cam", "S1_cam", "bak0_S1_cam"}, missing},
      // The first failing playlist in list order decides.
      {"invalid first", {"bakup_S1_cam", "bak5_S1_cam"}, "invalid m3u8 file bakup_S1_cam.m3u8 "},
      {"missing first", {"bak5_S1_cam", "bakup_S1_cam"}, missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    SetPlaylists(c.names);

    Result<SessionOutput> r = RunIt();

    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.want);
    EXPECT_TRUE(media.probed.empty());
    EXPECT_TRUE(media.concats.empty());
    EXPECT_EQ(session.vedioInfo, nullptr);
  }
}

// Each kept playlist's first present segment is probed, in slot order; the session's
// layout is the first of them.
TEST_F(RunTest, ProbesTheFirstPresentSegmentOfEachPlaylist) {
  struct Case {
    const char* what;
    std::vector<M3u8Ptr> playlists;
    Strings want;
  } cases[] = {
      {"first segment lost",
       {Playlist("S1_cam.m3u8", {Ts("a1.ts", 0, 4, true), Ts("a2.ts", 0, 4)})},
       {"/in/a2.ts"}},
      {"two playlists, backup listed first",
       {Playlist("bak0_S1_cam.m3u8", {Ts("b1.ts", 0, 4)}),
        Playlist("S1_cam.m3u8", {Ts("a1.ts", 0, 4, true), Ts("a2.ts", 0, 4)})},
       {"/in/a2.ts", "/in/b1.ts"}},
      {"main playlist all lost",
       {Playlist("bak0_S1_cam.m3u8", {Ts("b1.ts", 0, 4)}),
        Playlist("S1_cam.m3u8", {Ts("a1.ts", 0, 4, true)})},
       {"/in/b1.ts"}},
      {"empty main playlist",
       {Playlist("S1_cam.m3u8", {}), Playlist("bak0_S1_cam.m3u8", {Ts("b1.ts", 0, 4)})},
       {"/in/b1.ts"}},
      // No present segment: the input folder alone.
      {"all lost",
       {Playlist("S1_cam.m3u8", {Ts("a1.ts", 0, 4, true)}),
        Playlist("bak0_S1_cam.m3u8", {Ts("b1.ts", 0, 4, true)})},
       {"/in/"}},
      {"nothing kept", {Playlist("S1_cam.m3u8", {})}, {"/in/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    auto first = std::make_shared<VedioInfo>(VedioInfo{"stereo", "8x8", "5", "8000", kAudioAndVideo});
    media.probeByPath[c.want.front()] = first;
    session.m3u8List = c.playlists;

    Result<SessionOutput> r = RunIt();

    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(media.probed, c.want);
    EXPECT_EQ(session.vedioInfo, first);  // the first probe's record, kept
  }
}

// Playlists of different shapes: joined each into its own MP4, each in its own layout;
// joined into one, re-encoded to the first playlist's shape, said in one line. Playlists
// of one shape are copied as they are.
TEST_F(RunTest, PlaylistsOfDifferentShapes) {
  const auto big = std::make_shared<VedioInfo>(
      VedioInfo{"stereo", "640x360", "25", "48000", kAudioAndVideo, "h264", "High", "yuv420p", "aac"});
  const auto small = std::make_shared<VedioInfo>(
      VedioInfo{"mono", "320x240", "15", "44100", kAudioAndVideo, "h264", "High", "yuv420p", "aac"});
  const std::string differ =
      "the playlists of S1_cam_0.mp4 differ in shape (h264 640x360 25 fps yuv420p, aac 48000 "
      "Hz stereo; h264 320x240 15 fps yuv420p, aac 44100 Hz mono): all is re-encoded to h264 "
      "640x360 25 fps yuv420p, aac 48000 Hz stereo";
  struct Case {
    const char* what;
    bool concat;
    std::shared_ptr<VedioInfo> backup;
    std::vector<const VedioInfo*> wantLayouts;  // of each join
    bool wantConform;
    Strings wantLog;
  } cases[] = {
      {"one MP4 per playlist", false, small, {big.get(), small.get()}, false, {}},
      {"one MP4, shapes differ", true, small, {big.get()}, true, {differ}},
      {"one MP4, one shape", true, std::make_shared<VedioInfo>(*big), {big.get()}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    log.clear();
    media.probeByPath = {{"/in/A1", big}, {"/in/B1", c.backup}};
    cfg.ConcatM3u8 = c.concat;
    cfg.ConcatStrategy = 1;
    cfg.IgnoreNotExist = true;
    session.m3u8List = {
        Playlist("S1_cam.m3u8", {Ts("A1", At(0), 4), Ts("A2", At(4), 4, true), Ts("A3", At(8), 4)}),
        Playlist("bak0_S1_cam.m3u8", {Ts("B1", At(12), 4), Ts("B2", At(16), 4, true), Ts("B3", At(20), 4)})};

    Result<SessionOutput> r = RunIt();

    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(media.concats.size(), c.wantLayouts.size());
    ASSERT_EQ(media.fillers.size(), 2u);
    for (size_t i = 0; i < media.concats.size(); ++i) {
      EXPECT_EQ(media.concats[i].layout, c.wantLayouts[i]);
      EXPECT_EQ(media.concats[i].plan.conform, c.wantConform);
      // The fillers of a join are made in its layout.
      EXPECT_EQ(media.fillers[i].info, c.wantLayouts[i]);
    }
    EXPECT_EQ(media.fillers.back().info, c.wantLayouts.back());
    Strings said;
    for (const std::string& line : LogMessages(log))
      if (line.find("differ in shape") != std::string::npos) said.push_back(line);
    EXPECT_EQ(said, c.wantLog);
  }
}

TEST_F(RunTest, FailedProbeFailsTheRun) {
  session.vedioInfo = std::make_shared<VedioInfo>();  // left from nowhere: must be cleared
  session.m3u8List = {Playlist("S1_cam.m3u8", {Ts("a1.ts", 0, 4, true)})};
  media.probeResult =
      Result<std::shared_ptr<VedioInfo>>::Fail("failed parase ts file stream info: /in/");
  cfg.IgnoreNotExist = true;

  Result<SessionOutput> r = RunIt();

  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "failed parase ts file stream info: /in/");  // unchanged
  EXPECT_EQ(media.probed, Strings{"/in/"});
  EXPECT_EQ(session.vedioInfo, nullptr);
  EXPECT_TRUE(media.concats.empty());
}

TEST_F(RunTest, EmptyMainPlaylistGivesNoNumber) {
  session.m3u8List = {Playlist("S1_cam.m3u8", {}),
                      Playlist("bak0_S1_cam.m3u8", {Ts("b1.ts", 0, 4), Ts("b2.ts", 0, 4)})};

  Result<SessionOutput> r = RunIt();

  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(Mp4Names(r.value()), Strings{"S1_cam_0.mp4"});
  ASSERT_EQ(media.concats.size(), 1u);
  EXPECT_EQ(media.JoinedNames(0), (Strings{"b1.ts", "b2.ts"}));
}

TEST_F(RunTest, PerPlaylistFailureIsLoggedAndSkipped) {
  SetPlaylists({"S1_cam", "bak0_S1_cam", "bak1_S1_cam"});
  media.failConcat.insert("S1_cam_1.mp4");

  Result<SessionOutput> r = RunIt();

  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(Mp4Names(r.value()), (Strings{"S1_cam_0.mp4", "S1_cam_2.mp4"}));
  EXPECT_EQ(media.concats.size(), 3u);
  EXPECT_EQ(LogMessages(log),
            Strings{"failed generate S1_cam_1.mp4 : failed concat ts files :boom"});
  for (const auto& call : media.concats) {
    EXPECT_EQ(call.layout, session.vedioInfo.get());
  }
}

// Three playlists listed out of slot order: the main playlist A1..A3 at 0, 4 and 8 s (A3
// lost), backup 0 B1, B2 at 6.5 and 10.5 s (overlapping A2 by 1.5 s), backup 1 C1 at 17 s
// (2.5 s after B2 ends); every segment 4 s long.
TEST_F(RunTest, OneMp4PerSession) {
  const std::string failed = "failed generate S1_cam_0.mp4 : failed concat ts files :boom";
  struct Case {
    const char* what;
    int64_t strategy;
    bool concatFails;
    Strings wantJoin;
    std::string wantError;
    double wantDuration = 0;
  } cases[] = {
      // Overlapping playlists joined as they are, the lost segment filled and counted.
      {"strategy 1", 1, false, {"A1", "A2", "tmp_S1_4.00.ts", "B1", "B2", "C1"}, "", 24},
      // The planner's list: A2 cut, A3 dropped, the gap after B2 filled.
      // The cut counts nothing, the gap filler its length.
      {"strategy 0", 0, false, {"A1", "cut_A2", "B1", "B2", "tmp_S1_2.50.ts", "C1"}, "", 18.5},
      {"strategy 1, join fails", 1, true, {"A1", "A2", "tmp_S1_4.00.ts", "B1", "B2", "C1"}, failed},
      {"strategy 0, join fails",
       0,
       true,
       {"A1", "cut_A2", "B1", "B2", "tmp_S1_2.50.ts", "C1"},
       failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    if (c.concatFails) media.failConcat.insert("S1_cam_0.mp4");
    cfg.ConcatM3u8 = true;
    cfg.ConcatStrategy = c.strategy;
    session.m3u8List = {
        Playlist("bak1_S1_cam.m3u8", {Ts("C1", At(17), 4)}),
        Playlist("S1_cam.m3u8", {Ts("A1", At(0), 4), Ts("A2", At(4), 4), Ts("A3", At(8), 4, true)}),
        Playlist("bak0_S1_cam.m3u8", {Ts("B1", At(6.5), 4), Ts("B2", At(10.5), 4)})};

    Result<SessionOutput> r = RunIt();

    ASSERT_EQ(media.concats.size(), 1u);
    EXPECT_EQ(media.JoinedNames(0), c.wantJoin);
    EXPECT_EQ(media.concats[0].mp4Name, "S1_cam_0.mp4");
    EXPECT_EQ(media.cuts.size(), c.strategy == 0 ? 1u : 0u);
    if (c.wantError.empty()) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(Mp4Names(r.value()), Strings{"S1_cam_0.mp4"});
      EXPECT_EQ(r.value().mp4List[0].startAt, At(0));
      EXPECT_DOUBLE_EQ(r.value().mp4List[0].duration, c.wantDuration);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.wantError);
    }
  }
}

// A stopped operation ends the run at once and is passed up as a stop, not an error:
// the probe, a filler, or one join of several (the later playlists are not joined).
TEST_F(RunTest, StopIsPassedUp) {
  struct Case {
    const char* what;
    bool stopProbe;
    std::string stopOn;
    size_t wantJoins;
  } cases[] = {
      {"probe", true, "", 0},
      {"a lost stretch's filler", false, "tmp_S1_4.00.ts", 0},
      {"the second join", false, "S1_cam_1.mp4", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    log.clear();
    if (c.stopProbe) media.probeResult = Result<std::shared_ptr<VedioInfo>>::Stopped();
    if (!c.stopOn.empty()) media.stopOn.insert(c.stopOn);
    session.m3u8List = {
        Playlist("S1_cam.m3u8", {Ts("A1", At(0), 4), Ts("A2", At(4), 4, true), Ts("A3", At(8), 4)}),
        Playlist("bak0_S1_cam.m3u8", {Ts("B1", At(12), 4)}),
        Playlist("bak1_S1_cam.m3u8", {Ts("C1", At(16), 4)})};
    if (c.stopOn == "S1_cam_1.mp4") session.m3u8List[0]->tsList[1]->lost = false;

    Result<SessionOutput> r = RunIt();
    EXPECT_TRUE(r.stopped());
    EXPECT_EQ(r.error(), "");
    EXPECT_EQ(media.concats.size(), c.wantJoins);
    for (const std::string& line : LogMessages(log))  // nothing reported as failed
      EXPECT_EQ(line.find("fail"), std::string::npos) << line;
  }
}

// A segment that carries other kinds of stream than its recording never reaches the join:
// taken for lost and filled when missing segments are filled, otherwise the session
// fails naming it. One MP4 per playlist: each playlist is its own recording; one MP4 for
// the session: the first playlist's kinds are the recording's.
TEST_F(RunTest, SegmentsOfOtherKindsOfStream) {
  testing::TempDir dir;
  const std::string av = testing::ts::SegmentWithTypes({0x1b, 0x0f});
  const std::string audio = testing::ts::SegmentWithTypes({0x0f});
  for (const char* n : {"A1", "A3", "B3"}) testing::WriteFile(dir / n, av);
  for (const char* n : {"A2", "B1", "B2"}) testing::WriteFile(dir / n, audio);
  const std::string odd = "A2 carries audio only where the recording carries audio and video";
  struct Case {
    const char* what;
    bool concat, ignoreNotExist;
    std::vector<Strings> wantJoins;
    std::string wantError;
    Strings wantLog;
  } cases[] = {
      {"each playlist, filled", false, true,
       // B3, lost at the end, gets no filler: nothing follows it.
       {{"A1", "tmp_S1_2.00.ts", "A3"}, {"B1", "B2"}}, "",
       {odd + ": a filler takes its place",
        "B3 carries audio and video where the recording carries audio only: a filler takes its place",
        "add 2 second black frame in S1_cam_0.mp4"}},
      {"one MP4, filled", true, true,
       {{"A1", "tmp_S1_2.00.ts", "A3", "tmp_S1_4.00.ts", "B3"}}, "",
       {odd + ": a filler takes its place",
        "B1 carries audio only where the recording carries audio and video: a filler takes its place",
        "B2 carries audio only where the recording carries audio and video: a filler takes its place",
        "add 2 second black frame in S1_cam_0.mp4", "add 4 second black frame in S1_cam_0.mp4"}},
      {"not filled", true, false, {}, odd, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    log.clear();
    cfg.InputPath = dir.path() + "/";
    cfg.ConcatM3u8 = c.concat;
    cfg.ConcatStrategy = 1;
    cfg.IgnoreNotExist = c.ignoreNotExist;
    session.m3u8List = {
        Playlist("S1_cam.m3u8", {Ts("A1", At(0), 2), Ts("A2", At(2), 2), Ts("A3", At(4), 2)}),
        Playlist("bak0_S1_cam.m3u8", {Ts("B1", At(6), 2), Ts("B2", At(8), 2), Ts("B3", At(10), 2)})};

    Result<SessionOutput> r = RunIt();

    EXPECT_EQ(r.error(), c.wantError);
    ASSERT_EQ(media.concats.size(), c.wantJoins.size());
    for (size_t i = 0; i < c.wantJoins.size(); ++i) EXPECT_EQ(media.JoinedNames(i), c.wantJoins[i]);
    EXPECT_EQ(LogMessages(log), c.wantLog);
  }
}

// A segment that ffmpeg could not read in the join: without -ignoreNotExist the MP4
// fails naming it; with it, the segment is taken for lost and the join made again with a
// filler in its place (and again, for one found only then).
TEST_F(RunTest, SegmentThatCannotBeReadInTheJoin) {
  struct Case {
    const char* what;
    bool ignoreNotExist;
    std::set<std::string> unreadable;
    std::vector<Strings> wantJoins;
    Strings wantMp4s;
    Strings wantLog;
  } cases[] = {
      {"failed", false, {"A2"}, {{"A1", "A2", "A3"}}, {},
       {"failed generate S1_cam_0.mp4 : failed concat ts files :cannot read"}},
      {"filled",
       true,
       {"A2", "A3"},
       {{"A1", "A2", "A3"}, {"A1", "tmp_S1_4.00.ts", "A3"}, {"A1"}},
       {"S1_cam_0.mp4"},
       {"cannot read; joining S1_cam_0.mp4 again with black frames in place of what could not be read",
        "add 4 second black frame in S1_cam_0.mp4",
        "cannot read; joining S1_cam_0.mp4 again with black frames in place of what could not be read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media = FakeMedia();
    log.clear();
    media.unreadable = c.unreadable;
    cfg.IgnoreNotExist = c.ignoreNotExist;
    session.m3u8List = {
        Playlist("S1_cam.m3u8", {Ts("A1", At(0), 4), Ts("A2", At(4), 4), Ts("A3", At(8), 4)})};
    // A3, last, gets no filler once lost: lost entries at the end are only counted.
    Result<SessionOutput> r = RunIt();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(Mp4Names(r.value()), c.wantMp4s);
    std::vector<Strings> joins;
    for (size_t i = 0; i < media.concats.size(); ++i) joins.push_back(media.JoinedNames(i));
    EXPECT_EQ(joins, c.wantJoins);
    EXPECT_EQ(LogMessages(log), c.wantLog);
    if (!c.wantMp4s.empty()) {
      EXPECT_DOUBLE_EQ(r.value().mp4List[0].duration, 12);
    }
  }
}

// The session's road as a record: each class of outcome says what happened in fields,
// the log lines aside. Playlist S1_cam lists a.ts, b.ts and c.ts, of which b.ts is not in
// the folder unless `bPresent`; bak0 (when given) lists d.ts.
TEST_F(RunTest, OutcomeRecords) {
  struct Case {
    const char* what;
    bool ignore = true, concat = false, bPresent = false, backup = false;
    std::set<std::string> failConcat = {}, unreadable = {};
    bool failProbe = false;
    SessionEnd end;
    size_t missingPlaylists;
    Strings made;
    FilledCounts filled = {};
    double filledSeconds = 0;
    Strings failedMp4 = {};
    std::optional<FailureKind> failedKind = {};  // of the first failed MP4, or the session
    Strings failureNames = {};
  } cases[] = {
      {.what = "skipped", .ignore = false, .end = SessionEnd::Skipped, .missingPlaylists = 1, .made = {}},
      {.what = "made, a lost segment filled", .end = SessionEnd::Ran, .missingPlaylists = 1,
       .made = {"S1_cam_0.mp4"}, .filled = {1, 0, 0}, .filledSeconds = 4},
      {.what = "made, an unreadable segment filled", .bPresent = true, .unreadable = {"b.ts"},
       .end = SessionEnd::Ran, .missingPlaylists = 0, .made = {"S1_cam_0.mp4"},
       .filled = {0, 1, 0}, .filledSeconds = 4},
      {.what = "one MP4 of two failed", .bPresent = true, .backup = true,
       .failConcat = {"S1_cam_0.mp4"}, .end = SessionEnd::Ran, .missingPlaylists = 0,
       .made = {"S1_cam_1.mp4"}, .failedMp4 = {"S1_cam_0.mp4"}, .failedKind = FailureKind::Tool},
      {.what = "unreadable without filling", .ignore = false, .bPresent = true,
       .unreadable = {"b.ts"}, .end = SessionEnd::Ran, .missingPlaylists = 0, .made = {},
       .failedMp4 = {"S1_cam_0.mp4"}, .failedKind = FailureKind::Unreadable,
       .failureNames = {"b.ts"}},
      {.what = "the session's MP4 failed", .concat = true, .bPresent = true,
       .failConcat = {"S1_cam_0.mp4"}, .end = SessionEnd::Failed, .missingPlaylists = 0,
       .made = {}, .failedMp4 = {"S1_cam_0.mp4"}, .failedKind = FailureKind::Tool},
      {.what = "probe failed", .bPresent = true, .failProbe = true, .end = SessionEnd::Failed,
       .missingPlaylists = 0, .made = {}, .failedKind = FailureKind::Probe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    for (const char* name : {"a.ts", "b.ts", "c.ts", "d.ts"})
      if (std::string(name) != "b.ts" || c.bPresent) testing::WriteFile(dir / name, "segment\n");
    const TsSet present = c.bPresent ? TsSet{"a.ts", "b.ts", "c.ts", "d.ts"} : TsSet{"a.ts", "c.ts", "d.ts"};
    UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    session.m3u8List = {Playlist("S1_cam.m3u8", {Ts("a.ts", At(0), 4, false, 4), Ts("b.ts", At(4), 4, false, 4),
                                                 Ts("c.ts", At(8), 4, false, 4)})};
    if (c.backup) session.m3u8List.push_back(Playlist("bak0_S1_cam.m3u8", {Ts("d.ts", At(12), 4, false, 4)}));
    media = FakeMedia();
    media.failConcat = c.failConcat;
    media.unreadable = c.unreadable;
    if (c.failProbe) media.probeResult = Result<std::shared_ptr<VedioInfo>>::Fail("no streams");
    cfg.InputPath = dir.path() + "/";
    cfg.IgnoreNotExist = c.ignore;
    cfg.ConcatM3u8 = c.concat;

    const SessionOutcome out = RunSession(session, present, folder.get(), cfg, media, files);
    EXPECT_EQ(out.sid, "S1");
    EXPECT_EQ(out.end, c.end);
    ASSERT_EQ(out.missing.size(), c.missingPlaylists);
    if (c.missingPlaylists) {
      EXPECT_EQ(out.missing[0].message, "S1_cam.m3u8 missing 1 ts files");
      ASSERT_EQ(out.missing[0].segments.size(), 1u);
      EXPECT_EQ(out.missing[0].segments[0].name, "b.ts");
      EXPECT_EQ(out.missing[0].segments[0].why, "not in the folder");
    }
    Strings made, failed;
    for (const Mp4Content& m : out.output.mp4List) {
      made.push_back(m.fileName);
      EXPECT_EQ(m.filled, c.filled);
      EXPECT_DOUBLE_EQ(m.filledSeconds, c.filledSeconds);
      EXPECT_DOUBLE_EQ(m.planned, m.fileName == "S1_cam_1.mp4" ? 4 : 12);
      ASSERT_TRUE(m.measured.has_value());
      EXPECT_DOUBLE_EQ(*m.measured, m.planned);
    }
    for (const FailedMp4& f : out.output.failed) failed.push_back(f.mp4.fileName);
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(failed, c.failedMp4);
    const Failure* why = out.failure ? &*out.failure
                         : out.output.failed.empty() ? nullptr : &out.output.failed[0].why;
    EXPECT_EQ(why ? std::optional(why->kind) : std::nullopt, c.failedKind);
    if (why && !c.failureNames.empty()) {
      EXPECT_EQ(why->names, c.failureNames);
    }
    if (why) {
      EXPECT_NE(why->message, "");
    }
  }
}

}  // namespace
}  // namespace recmux
