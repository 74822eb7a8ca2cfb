/*
 * Runs the configuration check on real folders, files and links, and looks at three results: the
 * error text, the paths left in the Config, and what was or was not created on disk. A table
 * covers the branches, each on a new fixture; separate tests cover paths that begin with a hyphen
 * and the mode of a created folder.
 */
#include "session/config_check.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/testutil.h"
#include "support/workdir.h"

namespace recmux {
namespace {

using testing::TempDir;

// stat follows links, so a link to a folder counts as a folder here, as it does in the check
// itself.
bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder holding: in/ (a folder), file (a regular file), link -> in, dangling -> gone.
struct Fixture {
  // `dir` has to be declared before `root`: members are initialised in declaration order, and
  // `root` is built from its path.
  TempDir dir;
  std::string root = dir.path() + "/";
  Fixture() {
    ::mkdir((root + "in").c_str(), 0777);
    testing::WriteFile(root + "file", "x");
    testing::Symlink(root + "in", root + "link");
    testing::Symlink(root + "gone", root + "dangling");
  }
};

TEST(ConfigCheckTest, Branches) {
  // Paths are relative to the fixture's root; "@" stands for the root in messages.
  struct Case {
    const char* what;
    std::string in, out;
    int64_t strategy;
    std::string wantErr;  // empty: no error
    // On an error the path stays as given, without an added slash ("dangling" stays "dangling"),
    // because the slashes are put on after all the checks have passed.
    std::string wantOut;  // OutputPath afterwards
    std::string madeDir;  // a folder that exists afterwards ("" for none)
    // For "no/out/" this is "no", which shows that parents are not made; for the dangling link it
    // is "gone", which shows that mkdir did not create the link's target.
    std::string notMade;  // a path that must not exist afterwards ("" for none)
  } cases[] = {
      {"missing input", "nope/", "out/", 0, "inputPath is invaild", "out/", "", "out"},
      {"empty input", "", "", 0, "inputPath is invaild", "", "", ""},
      {"input is a file", "file", "out/", 0, "inputPath is invaild", "out/", "", "out"},
      {"input link to a folder, output defaults to it", "link/", "", 0, "", "link/", "", ""},
      {"input without trailing slash gets one", "in", "", 1, "", "in/", "", ""},
      {"output is a file", "in/", "file", 0, "outputPath is not dir", "file", "", ""},
      {"output link to a folder", "in/", "link/", 0, "", "link/", "", ""},
      {"missing output is created", "in/", "out/", 0, "", "out/", "out", ""},
      {"missing output without trailing slash: created, and gets one", "in/", "out", 0, "", "out/",
       "out", ""},
      {"only the last element is created", "in/", "no/out/", 0,
       "mkdir @no/out/: no such file or directory", "no/out/", "", "no"},
      {"output below a file passes unexamined", "in/", "file/out/", 0, "", "file/out/", "", ""},
      {"dangling link as output: mkdir meets the link", "in/", "dangling", 0,
       "mkdir @dangling: file exists", "dangling", "", "gone"},
      {"bad strategy; the created folder stays", "in/", "out/", 2, "concat strategy is invaild",
       "out/", "out", ""},
      {"negative strategy", "in/", "in/", -1, "concat strategy is invaild", "in/", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, since some cases create "out", which others expect to be missing.
    Fixture f;
    // An empty path has to stay empty: with the root in front it would name an existing folder,
    // and the empty input would pass.
    auto abs = [&](const std::string& p) { return p.empty() ? p : f.root + p; };
    Config cfg;
    cfg.InputPath = abs(c.in);
    cfg.OutputPath = abs(c.out);
    cfg.ConcatStrategy = c.strategy;
    Error err = Check(cfg);
    std::string wantErr = c.wantErr;
    // With the root "/tmp/x/", "mkdir @no/out/: ..." becomes "mkdir /tmp/x/no/out/: ...".
    if (auto at = wantErr.find('@'); at != std::string::npos) wantErr.replace(at, 1, f.root);
    EXPECT_EQ(err.value_or(""), wantErr);
    EXPECT_EQ(cfg.OutputPath, abs(c.wantOut));
    if (!c.madeDir.empty()) {
      EXPECT_TRUE(IsDir(f.root + c.madeDir));
    }
    if (!c.notMade.empty()) {
      EXPECT_FALSE(testing::Exists(f.root + c.notMade));
    }
  }
}

// A relative path that begins with "-" gets "./" in front, so that ffmpeg takes it for a
// file; the slash comes too.
TEST(ConfigCheckTest, PathsBeginningWithAHyphen) {
  Fixture f;
  // Only a relative path can begin with "-", so the test has to work from inside the fixture's
  // folder.
  testing::ScopedWorkingDir cwd(f.dir.path());
  ASSERT_EQ(::mkdir("-in", 0777), 0);
  Config cfg;
  cfg.InputPath = "-in";
  // This folder does not exist yet: the check makes it under the name given and only then rewrites
  // the path to "./--out/".
  cfg.OutputPath = "--out";
  ASSERT_EQ(Check(cfg), std::nullopt);
  EXPECT_EQ(cfg.InputPath, "./-in/");
  EXPECT_EQ(cfg.OutputPath, "./--out/");
  EXPECT_TRUE(IsDir("--out"));
}

TEST(ConfigCheckTest, CreatedFolderModeFollowsUmask) {
  Fixture f;
  // The umask belongs to the whole process. It is put back right after the check, before an
  // assertion that could leave the test early and pass 027 on to later tests.
  mode_t old = ::umask(027);
  Config cfg;
  cfg.InputPath = f.root + "in/";
  cfg.OutputPath = f.root + "out";
  Error err = Check(cfg);
  ::umask(old);
  ASSERT_FALSE(err) << *err;
  struct stat st;
  ASSERT_EQ(::stat(cfg.OutputPath.c_str(), &st), 0);
  // 0777 without the bits of 027 leaves 0750.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

}  // namespace
}  // namespace recmux
