#include "session/made_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "base/log.h"
#include "support/testutil.h"

namespace recmux {
namespace {

using testing::Exists;
using testing::LogMessages;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using Strings = std::vector<std::string>;

class MadeFilesTest : public ::testing::Test {
 protected:
  MadeFilesTest() : capture_(&log) {}
  std::string P(const std::string& name) const { return dir / name; }

  TempDir dir;
  MadeFiles files;
  std::string log;

 private:
  LogCapture capture_;
};

// The session's end deletes the temporaries in the order listed; a name listed twice is
// deleted twice, and the second deletion's failure is logged. Files that steps wrote but
// did not list stay.
TEST_F(MadeFilesTest, EndOfSessionDeletesTheTemporaries) {
  WriteFile(P("tmp_1.ts"), "filler");
  WriteFile(P("cut_a.ts"), "cut");
  WriteFile(P("out.mp4"), "mp4");
  files.Temporary(P("tmp_1.ts"), "tmp_1.ts");
  files.Writing(P("cut_a.ts"));
  files.Temporary(P("cut_a.ts"), "cut_a.ts");
  files.Temporary(P("tmp_1.ts"), "tmp_1.ts");
  files.Writing(P("out.mp4"));
  EXPECT_EQ(files.Temporaries(), (Strings{"tmp_1.ts", "cut_a.ts", "tmp_1.ts"}));

  files.EndSession();
  EXPECT_FALSE(Exists(P("tmp_1.ts")));
  EXPECT_FALSE(Exists(P("cut_a.ts")));
  EXPECT_TRUE(Exists(P("out.mp4")));
  EXPECT_EQ(LogMessages(log), Strings{"failed delete temp file tmp_1.ts : remove " + P("tmp_1.ts") +
                                      ": no such file or directory"});
  EXPECT_TRUE(files.Temporaries().empty());
}

// After a stop the work folder goes whole, and the stop names what of it the session had
// there: the temporaries, the files the session made, and of the files being written only
// those that the step created or rewrote; in the order recorded, each once, files gone
// passed over. A file the step never opened is not named (nor is anything outside the
// work folder touched).
TEST_F(MadeFilesTest, StopRemovesTheWorkFolderNamingWhatTheSessionMade) {
  TempDir outside;
  ASSERT_EQ(::mkdir(P("work").c_str(), 0700), 0);
  const std::string w = P("work") + "/";
  WriteFile(w + "tmp_1.ts", "filler");
  WriteFile(w + "list.txt", "list");
  WriteFile(outside / "older.mp4", "older");
  WriteFile(w + "rewritten.mp4", "older");
  WriteFile(w + "earlier.ts", "an earlier session's, not deleted");
  files.Temporary(w + "tmp_1.ts", "tmp_1.ts");
  files.Temporary(w + "tmp_1.ts", "tmp_1.ts");  // listed twice: named once
  files.Temporary(w + "gone.ts", "gone.ts");    // already gone: passed over
  files.Made(w + "list.txt");
  files.Writing(outside / "older.mp4");          // never opened by the step: not named
  files.Writing(w + "rewritten.mp4");
  files.Writing(w + "new.mp4");
  ASSERT_EQ(::mkdir((w + "folder").c_str(), 0755), 0);
  files.Made(w + "folder");
  WriteFile(w + "rewritten.mp4", "partial");
  WriteFile(w + "new.mp4", "partial");

  const Strings left = files.LeftAfterStop();
  EXPECT_EQ(left, (Strings{w + "tmp_1.ts", w + "list.txt", w + "rewritten.mp4", w + "new.mp4", w + "folder"}));
  Error failure;
  const Removal r = RemoveAfterStop(w, left, &failure);
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_EQ(r.removed, left);
  EXPECT_TRUE(r.failed.empty());
  EXPECT_FALSE(Exists(P("work")));
  EXPECT_EQ(ReadFile(outside / "older.mp4"), "older");
  EXPECT_TRUE(log.empty());

  // Nothing to name (a stop between sessions): the folder goes all the same.
  ASSERT_EQ(::mkdir(P("work").c_str(), 0700), 0);
  WriteFile(w + "x.ts", "x");
  EXPECT_TRUE(RemoveAfterStop(w, {}, &failure).removed.empty());
  EXPECT_FALSE(Exists(P("work")));
}

// What a step does with its files afterwards: a finished file is forgotten (a stop leaves
// it), a failed step's unfinished output goes only if the step changed it, a file the
// step made becomes a temporary in its place, and forgetting a name keeps its temporaries.
TEST_F(MadeFilesTest, StepOutcomes) {
  WriteFile(P("older.mp4"), "older");
  files.Writing(P("older.mp4"));
  EXPECT_EQ(files.RemoveUnfinished(P("older.mp4")), std::nullopt);
  EXPECT_EQ(ReadFile(P("older.mp4")), "older");

  files.Writing(P("older.mp4"));
  WriteFile(P("older.mp4"), "partial");
  EXPECT_EQ(files.RemoveUnfinished(P("older.mp4")), std::nullopt);
  EXPECT_FALSE(Exists(P("older.mp4")));

  WriteFile(P("done.mp4"), "done");
  files.Writing(P("done.mp4"));
  files.Forget(P("done.mp4"));

  files.Temporary(P("tmp.ts"), "tmp.ts");
  files.Writing(P("tmp.ts"));  // made again, and that run failed
  files.Forget(P("tmp.ts"));
  EXPECT_EQ(files.Temporaries(), Strings{"tmp.ts"});

  WriteFile(P("temp_a.ts"), "copy");
  files.Writing(P("temp_a.ts"));
  files.Made(P("temp_a.ts"));
  EXPECT_EQ(files.Remove(P("temp_a.ts")), std::nullopt);
  EXPECT_EQ(files.Remove(P("temp_a.ts")),
            "remove " + P("temp_a.ts") + ": no such file or directory");

  WriteFile(P("tmp.ts"), "filler");
  EXPECT_EQ(files.LeftAfterStop(), Strings{P("tmp.ts")});
  EXPECT_EQ(ReadFile(P("done.mp4")), "done");
}

TEST(StopLineTest, Forms) {
  EXPECT_EQ(StopLine(SIGINT, {}), "stopped by SIGINT, nothing removed");
  EXPECT_EQ(StopLine(SIGTERM, {{"in/a", "out/b"}, {}}), "stopped by SIGTERM, removed [in/a out/b]");
  EXPECT_EQ(StopLine(SIGHUP, {{}, {"in/x: permission denied"}}),
            "stopped by SIGHUP, nothing removed; could not remove [in/x: permission denied]");
}

}  // namespace
}  // namespace recmux
