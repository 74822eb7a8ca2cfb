#include "base/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "support/testutil.h"

namespace recmux {
namespace {

std::vector<std::string> AllLines(LineReader& r) {
  std::vector<std::string> out;
  std::string_view line;
  while (r.Next(&line)) out.emplace_back(line);
  return out;
}

std::vector<std::string> LinesOf(const std::string& bytes, bool* tooLong = nullptr) {
  LineReader r{std::string_view(bytes)};
  std::vector<std::string> lines = AllLines(r);
  if (tooLong) *tooLong = r.TooLong();
  return lines;
}

TEST(LineReaderTest, Splitting) {
  using V = std::vector<std::string>;
  const std::string max(kMaxLineBytes, 'x');
  struct Case {
    std::string in;
    V want;
    bool tooLong = false;  // the lines ended at a too long one
  } cases[] = {
      {"", {}},                                   // no line at all
      {"a\nb\n", {"a", "b"}},                     // a final line feed adds no empty line
      {"a\nb", {"a", "b"}},                       // a last line without line feed counts
      {"\n", {""}},                               // one empty line
      {"a\n\n\nb", {"a", "", "", "b"}},           // empty lines kept
      {"a\r\nb\r", {"a", "b"}},                   // CR before LF and before the end dropped
      {"a\r\r\n", {"a\r"}},                       // only one CR dropped
      {"a\rb\n", {"a\rb"}},                       // a CR inside stays
      {" a \n", {" a "}},                         // lines are not trimmed
      {max + "\nb", {max, "b"}},                  // the longest line
      {"a\n" + max + "x\nb\n", {"a"}, true},      // one byte longer ends the lines
      {"a\n" + max.substr(1) + "\r\nb", {"a", max.substr(1), "b"}},  // its CR counted: fits
      {"a\n" + max + "\r\nb", {"a"}, true},       // its CR counted: too long
      {"a\n" + max + "x", {"a"}, true},           // a too long last line without line feed
  };
  for (const auto& c : cases) {
    bool tooLong = false;
    EXPECT_EQ(LinesOf(c.in, &tooLong), c.want) << c.in.substr(0, 20) << " (" << c.in.size() << " bytes)";
    EXPECT_EQ(tooLong, c.tooLong) << c.in.substr(0, 20) << " (" << c.in.size() << " bytes)";
  }
}

// An empty view without data is an empty input, not a null pointer handed to memchr.
TEST(LineReaderTest, EmptyViewWithoutData) {
  LineReader r{std::string_view()};
  EXPECT_TRUE(AllLines(r).empty());
}

// Reading a file in chunks gives the lines of the same bytes in memory, wherever the lines
// fall against the chunk boundaries.
TEST(LineReaderTest, FileAgreesWithMemory) {
  testing::TempDir dir;
  // Lines of many lengths, long ones among them, then a too long one and a line after it.
  std::string content;
  uint32_t seed = 12345;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 1103515245u + 12345u;
    bool cr = i % 5 == 0;
    // Every 37th line is of the longest length or one byte less, counting its CR.
    size_t len = (i % 37 == 0) ? kMaxLineBytes - cr - seed % 2 : (seed >> 16) % 3000;
    content.append(len, static_cast<char>('a' + i % 26));
    content += cr ? "\r\n" : "\n";
  }
  std::string tooLong = content + std::string(kMaxLineBytes + 1, 'z') + "\nafter\n";

  for (const std::string& bytes : {content, tooLong, content.substr(0, content.size() - 1)}) {
    testing::WriteFile(dir / "p", bytes);
    UniqueFd fd(::open((dir / "p").c_str(), O_RDONLY));
    ASSERT_TRUE(fd.valid());
    LineReader r(fd.get());
    bool wantTooLong = false;
    std::vector<std::string> want = LinesOf(bytes, &wantTooLong);
    EXPECT_EQ(AllLines(r), want);
    EXPECT_EQ(r.TooLong(), wantTooLong);
    EXPECT_EQ(wantTooLong, bytes == tooLong);
    EXPECT_GT(want.size(), 399u);
  }
}

// A read that fails (a folder cannot be read) ends the lines and says why.
TEST(LineReaderTest, ReadErrorEndsTheLinesAndSaysSo) {
  testing::TempDir dir;
  UniqueFd fd(::open(dir.path().c_str(), O_RDONLY));
  ASSERT_TRUE(fd.valid());
  LineReader r(fd.get());
  EXPECT_TRUE(AllLines(r).empty());
  EXPECT_EQ(r.ReadErrno(), EISDIR);
  EXPECT_FALSE(r.TooLong());
}

}  // namespace
}  // namespace recmux
