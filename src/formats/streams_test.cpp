#include "formats/streams.h"

#include <gtest/gtest.h>

#include "formats/ts_streams.h"
#include "support/ts_tables.h"

namespace recmux {
namespace {

// Every stream is counted by its kind; the join takes one video stream and one audio track
// of them, and the words and the stream type say what it takes.
TEST(StreamSetTest, CountsAndWhatAJoinTakes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> types;  // PMT stream types
    StreamSet want, joined;
    int64_t streamType;
    const char* text;
  } cases[] = {
      {"H.264 and AAC", {0x1b, 0x0f}, {1, 1, 0}, kAudioAndVideo, 2, "audio and video"},
      {"two audio tracks and ID3 data", {0x1b, 0x0f, 0x81, 0x15}, {1, 2, 1}, kAudioAndVideo, 2,
       "audio and video"},
      {"video alone", {0x24}, {1, 0, 0}, kVideoOnly, 1, "video only"},
      {"two audio tracks alone", {0x0f, 0x0f}, {0, 2, 0}, kAudioOnly, 0, "audio only"},
      {"data alone", {0x15}, {0, 0, 1}, StreamSet{}, 0, "no audio or video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<TsStreams> streams = ParseTsStreams(testing::ts::SegmentWithTypes(c.types));
    ASSERT_TRUE(streams.ok()) << streams.error();
    const StreamSet got = streams.value().Kinds();
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(got.Joined(), c.joined);
    EXPECT_EQ(got.streamType(), c.streamType);
    EXPECT_EQ(JoinedText(got), c.text);
  }
}

}  // namespace
}  // namespace recmux
