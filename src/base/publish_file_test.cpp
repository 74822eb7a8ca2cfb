#include "base/publish_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "support/testutil.h"

namespace recmux {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// A group that the process may give its files other than its own: any one for root, else
// a supplementary group; 0 when there is none.
gid_t OtherGroup() {
  if (::geteuid() == 0) return 4242;
  std::vector<gid_t> groups(64);
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < n; ++i)
    if (groups[i] != ::getegid()) return groups[i];
  return 0;
}

struct stat Stat(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The new file takes the older one's group and permission bits, whatever the umask made
// it with; a link at the name (replaced, never followed) or no older file leave it as made.
TEST(PublishFileTest, TakesTheOlderFilesGroupAndMode) {
  testing::TempDir dir;
  const gid_t group = OtherGroup();
  if (group == 0) GTEST_SKIP() << "no group to give a file but the process's own";
  const std::string older = dir / "older.mp4";

  WriteFile(older, "older\n");
  ASSERT_EQ(::chown(older.c_str(), -1, group), 0);
  ASSERT_EQ(::chmod(older.c_str(), 0604), 0);
  WriteFile(dir / "new.mp4", "new\n");
  ASSERT_EQ(::chmod((dir / "new.mp4").c_str(), 0600), 0);
  ASSERT_EQ(PublishFile(dir / "new.mp4", older), std::nullopt);
  EXPECT_EQ(ReadFile(older), "new\n");
  EXPECT_EQ(Stat(older).st_gid, group);
  EXPECT_EQ(Stat(older).st_mode & 07777, 0604u);
  EXPECT_FALSE(testing::Exists(dir / "new.mp4"));

  // A link at the name: replaced, its target's group and mode not taken.
  WriteFile(dir / "target", "target\n");
  ASSERT_EQ(::chown((dir / "target").c_str(), -1, group), 0);
  ASSERT_EQ(::chmod((dir / "target").c_str(), 0666), 0);
  testing::Symlink(dir / "target", dir / "link.mp4");
  WriteFile(dir / "new.mp4", "new\n");
  ASSERT_EQ(::chmod((dir / "new.mp4").c_str(), 0600), 0);
  ASSERT_EQ(PublishFile(dir / "new.mp4", dir / "link.mp4"), std::nullopt);
  EXPECT_TRUE(S_ISREG(Stat(dir / "link.mp4").st_mode));
  EXPECT_EQ(Stat(dir / "link.mp4").st_mode & 07777, 0600u);
  EXPECT_EQ(Stat(dir / "link.mp4").st_gid, ::getegid());
  EXPECT_EQ(ReadFile(dir / "target"), "target\n");

  // Nothing there: as made.
  WriteFile(dir / "new.mp4", "new\n");
  ASSERT_EQ(::chmod((dir / "new.mp4").c_str(), 0640), 0);
  ASSERT_EQ(PublishFile(dir / "new.mp4", dir / "first.mp4"), std::nullopt);
  EXPECT_EQ(Stat(dir / "first.mp4").st_mode & 07777, 0640u);
}

TEST(PublishFileTest, FailsWithTheReasonAndLeavesBoth) {
  testing::TempDir dir;
  WriteFile(dir / "older.mp4", "older\n");
  EXPECT_EQ(PublishFile(dir / "missing.mp4", dir / "older.mp4"),
            "open " + dir / "missing.mp4" + ": no such file or directory");
  EXPECT_EQ(ReadFile(dir / "older.mp4"), "older\n");
  WriteFile(dir / "new.mp4", "new\n");
  EXPECT_EQ(PublishFile(dir / "new.mp4", dir / "nofolder/x.mp4"),
            "rename " + dir / "new.mp4" + ": no such file or directory");
  EXPECT_EQ(ReadFile(dir / "new.mp4"), "new\n");
}

// The early writing is only a hint about a file someone else writes: it makes no file, and
// the file it was pushed for, after it is there and while it grows, is published whole.
TEST(PublishFileTest, EarlyWritebackLeavesTheFileToItsWriter) {
  testing::TempDir dir;
  EarlyWriteback early(dir / "part.mp4");
  early.Push();
  EXPECT_FALSE(testing::Exists(dir / "part.mp4"));
  WriteFile(dir / "part.mp4", "head\n");
  early.Push();
  WriteFile(dir / "part.mp4", "head\ntail\n");
  early.Push();
  ASSERT_EQ(PublishFile(dir / "part.mp4", dir / "made.mp4"), std::nullopt);
  EXPECT_EQ(ReadFile(dir / "made.mp4"), "head\ntail\n");
}

}  // namespace
}  // namespace recmux
