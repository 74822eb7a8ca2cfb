#include "base/file_stamp.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>

#include "support/testutil.h"

namespace recmux {
namespace {

using testing::WriteFile;

// What a writer may do between the two looks, and whether it counts as made or rewritten
// by it. Same-size rewrites are told by the change time, which no writer can set back;
// they are left out here because a coarse file system clock can make two quick writes
// look simultaneous.
TEST(FileStampTest, ChangedSince) {
  struct Case {
    const char* what;
    bool existsBefore;
    void (*act)(const std::string& path);
    bool changed;
  } cases[] = {
      {"still missing", false, [](const std::string&) {}, false},
      {"created", false, [](const std::string& p) { WriteFile(p, ""); }, true},
      {"untouched", true, [](const std::string&) {}, false},
      {"read", true, [](const std::string& p) { testing::ReadFile(p); }, false},
      {"appended to", true,
       [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }, true},
      {"truncated", true, [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }, true},
      {"replaced by a copy", true,
       [](const std::string& p) {
         WriteFile(p + ".new", "older content\n");
         ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
       },
       true},
      {"removed", true, [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }, false},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::string path = dir / "out.mp4";
    if (c.existsBefore) WriteFile(path, "older content\n");
    const FileStamp before = StampOf(path);
    EXPECT_EQ(before.exists, c.existsBefore) << c.what;
    c.act(path);
    EXPECT_EQ(ChangedSince(path, before), c.changed) << c.what;
  }
}

}  // namespace
}  // namespace recmux
