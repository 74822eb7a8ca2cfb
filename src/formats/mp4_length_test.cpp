/*
 * Checks the MP4 length reader on boxes built byte by byte, then on real files. Box and Mvhd nest
 * to form small inputs whose sizes and header fields are known exactly, so each case can aim at
 * one branch of the parser. The file test ends by comparing a remuxed file with ffprobe, which
 * needs the media tools.
 */
#include "formats/mp4_length.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/sample_media.h"
#include "support/testutil.h"

namespace recmux {
namespace {

// A box of `type` around `body`, with a 32-bit size, or a 64-bit one after the type.
std::string Box(const std::string& type, const std::string& body, bool wide = false) {
  // Writes the low `bytes` bytes of `v`, highest first, as MP4 stores its numbers: be(108, 4)
  // gives 00 00 00 6c.
  auto be = [](uint64_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
  };
  // A 32-bit size of 1 announces the 64-bit one. Both sizes count the header too: 100 bytes of
  // contents make a box of 116 here, and of 108 in the short form.
  if (wide) return be(1, 4) + type + be(16 + body.size(), 8) + body;
  return be(8 + body.size(), 4) + type + body;
}

// A movie header: version 0 (32-bit times and duration) or 1 (64-bit).
std::string Mvhd(uint32_t scale, uint64_t duration, bool v1 = false) {
  // The explicit length keeps the NUL bytes, which would otherwise end the literal after its first
  // byte. The time scale then starts at byte 20 in version 1 and at byte 12 in version 0, where
  // Mp4Length looks for it.
  std::string b = v1 ? std::string("\1\0\0\0", 4) + std::string(16, '\0')
                     : std::string(4, '\0') + std::string(8, '\0');
  for (int i = 3; i >= 0; --i) b += static_cast<char>((scale >> (8 * i)) & 0xff);
  for (int i = (v1 ? 7 : 3); i >= 0; --i) b += static_cast<char>((duration >> (8 * i)) & 0xff);
  // Zeros stand for the rest of the header; the parser reads at most 32 bytes of the contents, so
  // their values don't matter.
  return Box("mvhd", b + std::string(80, '\0'));
}

TEST(Mp4LengthTest, MovieHeaders) {
  const std::string ftyp = Box("ftyp", std::string("isom\0\0\2\0isomiso2", 16));
  struct Case {
    const char* what;
    std::string bytes;
    double seconds;     // when it has a length
    std::string error;  // else
  } cases[] = {
      {"moov after mdat, as ffmpeg writes it", ftyp + Box("free", "") + Box("mdat", std::string(5000, 'x')) +
                                                   Box("moov", Mvhd(1000, 6016)),
       6.016, ""},
      {"version 1, 64-bit box sizes",
       ftyp + Box("mdat", std::string(100, 'x'), true) + Box("moov", Box("udta", "x") + Mvhd(90000, 540000, true), true),
       6, ""},
      {"an mdat whose size 0 says it runs to the end", ftyp + std::string(4, '\0') + "mdat" + std::string(100, 'x'),
       0, "no movie header"},
      {"no moov: a trailer that was never written", ftyp + Box("mdat", std::string(100, 'x')), 0, "no movie header"},
      {"moov without mvhd", ftyp + Box("moov", Box("trak", "")), 0, "no movie header"},
      {"a box past the end", ftyp + Box("mdat", std::string(100, 'x')).substr(0, 50), 0,
       "a box runs past the end of the file"},
      {"a header cut off", ftyp + std::string(2, '\0'), 0, "a box header is cut off"},
      {"no time scale", Box("moov", Mvhd(0, 100)), 0, "the movie header has no time scale"},
      {"unknown duration", Box("moov", Mvhd(1000, 0xffffffff)), 0, "the movie header has no duration"},
      {"mvhd cut short", Box("moov", Box("mvhd", std::string(10, '\0'))), 0, "the movie header is cut off"},
      {"no MP4 at all", "fake output\n", 0, "a box runs past the end of the file"},
      {"nothing", "", 0, "no movie header"},
  };
  // An empty `error` marks a case that must give a length, such as 540000 / 90000 = 6. In "a box
  // past the end" the mdat claims 108 bytes where 50 are left; in "no MP4 at all" the letters
  // "fake" are read as a size far beyond the 12 bytes there.
  for (const Case& c : cases) {
    Result<double> got = Mp4LengthOfBytes(c.bytes);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << c.what << ": " << got.error();
      EXPECT_DOUBLE_EQ(got.value(), c.seconds) << c.what;
    } else {
      EXPECT_EQ(got.error(), c.error) << c.what;
    }
  }
}

// A file: read in place; a link is not followed; an MP4 made by ffmpeg agrees with ffprobe.
TEST(Mp4LengthTest, Files) {
  testing::TempDir dir;
  testing::WriteFile(dir / "a.mp4", Box("moov", Mvhd(1000, 2500)));
  // 2500 / 1000 is exact in binary, so plain equality is enough.
  EXPECT_EQ(Mp4LengthOfFile(dir / "a.mp4").value(), 2.5);
  testing::Symlink(dir / "a.mp4", dir / "link.mp4");
  EXPECT_EQ(Mp4LengthOfFile(dir / "link.mp4").error(),
            "open " + dir / "link.mp4" + ": too many levels of symbolic links");
  EXPECT_EQ(Mp4LengthOfFile(dir / "none.mp4").error(),
            "open " + dir / "none.mp4" + ": no such file or directory");

  // The skip leaves the test here, after the checks that need no tools have run.
  if (std::string why = testing::MissingMediaTools(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(testing::GenerateSegments(dir.path(), {"s.ts"}, 3), "");
  testing::LinkRealFfmpeg(dir.path());
  RunOptions opts;
  opts.cwd = dir.path();
  ASSERT_TRUE(RunProcess({"./ffmpeg", "-v", "error", "-i", "s.ts", "-c", "copy", "s.mp4"}, opts).ok());
  Result<double> got = Mp4LengthOfFile(dir / "s.mp4");
  ASSERT_TRUE(got.ok()) << got.error();
  // The header counts whole ticks of its time scale, so a millisecond is allowed for rounding.
  EXPECT_NEAR(got.value(), testing::ProbeDuration(dir / "s.mp4"), 0.001);
}

}  // namespace
}  // namespace recmux
