#include "base/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "support/testutil.h"

namespace recmux {
namespace {

// The lock is on the folder itself: a holder of it (another open descriptor, as another
// run would have) refuses the next, leaves nothing in the folder, and lets go when its
// descriptor closes. A folder that cannot be opened is not a reason to stop.
TEST(FolderLockTest, OneHolderAtATime) {
  testing::TempDir dir;
  UniqueFd first;
  ASSERT_TRUE(LockFolder(dir.path(), &first));
  ASSERT_TRUE(first.valid());
  EXPECT_EQ(::fcntl(first.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

  UniqueFd second;
  EXPECT_FALSE(LockFolder(dir.path() + "/", &second));
  EXPECT_FALSE(second.valid());
  EXPECT_TRUE(testing::ListDir(dir.path()).empty());

  first.reset();
  EXPECT_TRUE(LockFolder(dir.path(), &second));
  EXPECT_TRUE(second.valid());

  UniqueFd none;
  EXPECT_TRUE(LockFolder(dir / "missing", &none));
  EXPECT_FALSE(none.valid());
}

TEST(FolderLockTest, SameFolderHoweverSpelled) {
  testing::TempDir dir;
  ::mkdir((dir / "a").c_str(), 0755);
  ::mkdir((dir / "b").c_str(), 0755);
  testing::Symlink(dir / "a", dir / "link");
  EXPECT_TRUE(SameFolder(dir / "a", dir / "a/"));
  EXPECT_TRUE(SameFolder(dir / "a", dir / "b/../a"));
  EXPECT_TRUE(SameFolder(dir / "a", dir / "link/"));
  EXPECT_FALSE(SameFolder(dir / "a", dir / "b"));
  EXPECT_FALSE(SameFolder(dir / "a", dir / "missing"));
}

}  // namespace
}  // namespace recmux
