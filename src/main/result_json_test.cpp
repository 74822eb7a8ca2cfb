/*
 * Pins down the exact text of the result file by comparing whole strings, so a change in key
 * order, spacing or number of decimals fails here as surely as a wrong value. The string, time and
 * number writers are checked on their own first, then put to use together in complete run outcomes
 * built by hand, with no session run and no ffmpeg. Last comes the writing to disk, in a temporary
 * folder, on both its success and its failure path.
 */
#include "main/result_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include "support/testutil.h"

namespace recmux {
namespace {

TEST(JsonStringTest, Escapes) {
  struct Case {
    const char* what;
    // A plain literal converts only up to its first NUL, so the row that ends in one passes its
    // length, 4; without it the \0 would drop out of the test.
    std::string bytes;
    // Mostly raw literals, so the backslashes stand as they do in the JSON. The valid UTF-8 row
    // needs an ordinary literal, since \xc3 in a raw one would be four characters and not a byte.
    std::string want;
  } cases[] = {
      {"plain", "S1_cam_0.mp4", R"("S1_cam_0.mp4")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"line feed, tab, return", "a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {"other control characters and DEL", std::string("\x01\x1f\x7f\0", 4), R"("\u0001\u001f\u007f\u0000")"},
      {"valid UTF-8 as it is", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa5", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa5\""},
      {"byte 0xff", "a\xff.mp4", R"("a\udcff.mp4")"},
      {"a lone continuation byte", "\x80", R"("\udc80")"},
      {"an overlong slash", "\xc0\xaf", R"("\udcc0\udcaf")"},
      {"an overlong three-byte form", "\xe0\x80\xaf", R"("\udce0\udc80\udcaf")"},
      {"an encoded surrogate", "\xed\xa0\x80", R"("\udced\udca0\udc80")"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
      {"a cut sequence, then ASCII", "\xe2\x82z", R"("\udce2\udc82z")"},
      {"a cut sequence at the end", "x\xf0\x9f\x8e", R"("x\udcf0\udc9f\udc8e")"},
      {"Latin-1 e acute", "caf\xe9", R"("caf\udce9")"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.bytes), c.want) << c.what;
}

TEST(JsonTimeTest, Forms) {
  // The LL makes the product 64 bits wide; both factors fit an int, but their product, about
  // 1.8e18, does not.
  constexpr int64_t k2027 = 1798822800LL * 1000000000;  // 2027-01-01 17:00:00 UTC
  EXPECT_EQ(JsonTime(k2027), R"("2027-01-01T17:00:00Z")");
  EXPECT_EQ(JsonTime(k2027 + 250000000, true), R"("2027-01-01T17:00:00.250Z")");
  EXPECT_EQ(JsonTime(k2027 + 999999999), R"("2027-01-01T17:00:00Z")");  // cut, not rounded
  EXPECT_EQ(JsonTime(0, true), R"("1970-01-01T00:00:00.000Z")");
  // Times before 1970 round down to the second: -1 ns is second -1 plus 999999999 ns, hence
  // 23:59:59.999. Division towards zero would put it in second 0 with a negative fraction.
  EXPECT_EQ(JsonTime(-1, true), R"("1969-12-31T23:59:59.999Z")");
  // The lowest value the type holds, about -9223372036.85 s, goes down to second -9223372037,
  // which ends in :43; cut towards zero it would end in :44.
  EXPECT_EQ(JsonTime(INT64_MIN), R"("1677-09-21T00:12:43Z")");
  EXPECT_EQ(JsonSeconds(2.5), "2.500000");
  // JSON has no literal for NaN or infinity, so a bare one would make the whole file unreadable to
  // a parser.
  EXPECT_EQ(JsonSeconds(std::nan("")), "null");
  EXPECT_EQ(JsonSeconds(-INFINITY), "null");
}

// The result file of each class of outcome. The run around the sessions is the same in
// each; the case gives its sessions, left-out playlists, fatal stop or signal, and the
// whole JSON text expected from the field "status" on.
TEST(ResultJsonTest, OutcomeClasses) {
  const int64_t t0 = 1798822800LL * 1000000000;
  Mp4Content made{"S1_cam_0.mp4", t0 - 3600LL * 1000000000, 8};
  // Planned 6, measured 6.04, duration 8 and filled 2 all differ, so a length written under the
  // wrong key changes the text.
  made.planned = 6;
  made.measured = 6.04;
  made.filledSeconds = 2;
  made.filled = {1, 0, 0};
  // Its filled members stay unset and must still appear, as 0.000000 and three zero counts.
  Mp4Content failedMp4{"S1_cam_1.mp4", t0, 4};
  failedMp4.planned = 4;
  failedMp4.measured = 2.5;
  const Failure lengthOff{FailureKind::Length,
                          "failed generate S1_cam_1.mp4 : failed concat ts files :S1_cam_1.mp4 is "
                          "2.500000 seconds long where 4.000000 were planned"};

  SessionOutcome done{"S1", SessionEnd::Ran};
  done.output = {"S1", {made}};
  // The session itself ran to its end, yet one failed MP4 beside the made one is enough to turn
  // both its status and the run's to "failed".
  SessionOutcome partly{"S1", SessionEnd::Ran};
  partly.output = {"S1", {made}, {{failedMp4, lengthOff}}};
  SessionOutcome failed{"S2", SessionEnd::Failed};
  failed.failure = Failure{FailureKind::Unreadable, "ffmpeg could not read [b.ts]", {"b.ts"}};
  SessionOutcome skipped{"S3", SessionEnd::Skipped};
  // The 0xff byte sits deep inside the nested lists, to show that names there are escaped as well.
  skipped.missing = {{"S3_cam.m3u8", "S3_cam.m3u8 missing 1 ts files", {{"a\xff.ts", "not in the folder"}}}};

  const std::string kMade =
      R"({"name":"S1_cam_0.mp4","made":true,"start":"2027-01-01T16:00:00.000Z","planned_seconds":6.000000,)"
      R"("measured_seconds":6.040000,"duration_seconds":8.000000,"filled_seconds":2.000000,)"
      R"("filled":{"lost":1,"unreadable":0,"refused":0},"failure":null})";
  // The exit status stays 0 in the rows whose status is "failed" too; of the rows below, only the
  // fatal stop gives 2, and the signal gives null.
  const std::string kNone = R"("exit_status":0,"signal":null,"fatal":null,"stopped":null)";

  // The rows name the members they set, which C++20 accepts only in the order declared here; the
  // others keep their defaults.
  struct Case {
    const char* what;
    std::vector<SessionOutcome> sessions = {};
    std::vector<LeftOutPlaylist> leftOut = {};
    std::optional<std::string> fatal = {};
    int signal = 0;
    // Ends in the line feed that closes the file. Where a raw literal breaks before its closing
    // parenthesis, that break is the line feed, so indenting the next line would add spaces to the
    // expected text.
    std::string want;
  } cases[] = {
      {.what = "MP4 made",
       .sessions = {done},
       .want = R"("status":"done",)" + kNone + R"(,"left_out":[],"sessions":[{"id":"S1","status":"done",)"
               R"("skipped":null,"missing":[],"failure":null,"mp4":[)" + kMade + "]}]}\n"},
      {.what = "MP4 failed",
       .sessions = {partly},
       .want = R"("status":"failed",)" + kNone + R"(,"left_out":[],"sessions":[{"id":"S1","status":"failed",)"
               R"("skipped":null,"missing":[],"failure":null,"mp4":[)" + kMade +
               R"(,{"name":"S1_cam_1.mp4","made":false,"start":"2027-01-01T17:00:00.000Z",)"
               R"("planned_seconds":4.000000,"measured_seconds":2.500000,"duration_seconds":4.000000,)"
               R"("filled_seconds":0.000000,"filled":{"lost":0,"unreadable":0,"refused":0},)"
               R"("failure":{"kind":"length","message":"failed generate S1_cam_1.mp4 : failed concat ts )"
               R"(files :S1_cam_1.mp4 is 2.500000 seconds long where 4.000000 were planned","names":[]}}]}]}
)"},
      {.what = "session failed",
       .sessions = {done, failed},
       .want = R"("status":"failed",)" + kNone + R"(,"left_out":[],"sessions":[{"id":"S1","status":"done",)"
               R"("skipped":null,"missing":[],"failure":null,"mp4":[)" + kMade + "]}," +
               R"({"id":"S2","status":"failed","skipped":null,"missing":[],"failure":{"kind":"unreadable",)"
               R"("message":"ffmpeg could not read [b.ts]","names":["b.ts"]},"mp4":[]}]}
)"},
      {.what = "session skipped",
       .sessions = {skipped},
       .want = R"("status":"failed",)" + kNone + R"(,"left_out":[],"sessions":[{"id":"S3","status":"skipped",)"
               R"("skipped":{"why":"missing segments"},"missing":[{"playlist":"S3_cam.m3u8",)"
               R"("message":"S3_cam.m3u8 missing 1 ts files","segments":[{"name":"a\udcff.ts",)"
               R"("why":"not in the folder"}]}],"failure":null,"mp4":[]}]}
)"},
      {.what = "playlist left out",
       .sessions = {done},
       .leftOut = {{"a\nb_cam.m3u8", "invalid m3u8 file name : \"a\\nb_cam.m3u8\""}},
       .want = R"("status":"failed",)" + kNone + R"(,"left_out":[{"playlist":"a\nb_cam.m3u8",)"
               R"("why":"invalid m3u8 file name : \"a\\nb_cam.m3u8\""}],"sessions":[{"id":"S1",)"
               R"("status":"done","skipped":null,"missing":[],"failure":null,"mp4":[)" + kMade + "]}]}\n"},
      {.what = "fatal stop",
       .fatal = "there is no ts file : in/",
       .want = R"("status":"fatal","exit_status":2,"signal":null,"fatal":"there is no ts file : in/",)"
               R"("stopped":null,"left_out":[],"sessions":[]})" "\n"},
      {.what = "stopped by a signal",
       .sessions = {done},
       .signal = SIGTERM,
       .want = R"("status":"stopped","exit_status":null,"signal":"SIGTERM","fatal":null,)"
               R"("stopped":{"signal":"SIGTERM","removed":["out/.recmux-X/tmp_S2_2.00.ts"],)"
               R"("not_removed":[]},"left_out":[],"sessions":[{"id":"S1","status":"done",)"
               R"("skipped":null,"missing":[],"failure":null,"mp4":[)" + kMade + "]}]}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ending 61 s after the start carries into the minute: 17:00:00 becomes 17:01:01.
    RunOutcome out{"in/", "out/", t0, t0 + 61LL * 1000000000};
    out.settings = {true, 1, false, true};
    out.sessions = c.sessions;
    out.leftOut = c.leftOut;
    out.fatal = c.fatal;
    out.stopSignal = c.signal;
    // Only the signal row has removed files to report; its list of files not removed stays empty
    // and is written as [].
    if (c.signal) out.removed.removed = {"out/.recmux-X/tmp_S2_2.00.ts"};
    EXPECT_EQ(ResultJson(out, "node\xff"),
              R"({"format":"recmux-result","version":1,"host":"node\udcff",)"
              R"("settings":{"concatM3u8":true,"concatStrategy":1,"ignoreNotExist":false,"disableTranscoding":true},)"
              R"("input":"in/","output":"out/",)"
              R"("started":"2027-01-01T17:00:00Z","ended":"2027-01-01T17:01:01Z",)" + c.want);
  }
}

TEST(WriteResultFileTest, WholeOrNothing) {
  testing::TempDir dir;
  const std::string path = dir / "r.json";
  EXPECT_EQ(WriteResultFile(path, "{}\n"), std::nullopt);
  EXPECT_EQ(testing::ReadFile(path), "{}\n");
  // The listing shows that the ".part" file was renamed and not copied, as nothing is left beside
  // the result.
  EXPECT_EQ(testing::ListDir(dir.path()), std::vector<std::string>{"r.json"});
  // The folder "no" does not exist, so the very first step fails, and the error names the ".part"
  // file being opened rather than the path asked for.
  EXPECT_EQ(WriteResultFile(dir / "no/r.json", "{}\n"),
            "open " + (dir / "no/r.json.part") + ": no such file or directory");
}

}  // namespace
}  // namespace recmux
