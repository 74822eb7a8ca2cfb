#include "session/record_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recmux {
namespace {

TEST(RecordArenaTest, KeepsCopies) {
  std::shared_ptr<RecordArena> arena = RecordArena::Make();
  std::string source = "a_20210304120000123.ts";
  const std::string_view kept = arena->Keep(source);
  source.assign(source.size(), 'x');  // the original changes; the copy does not
  EXPECT_EQ(kept, "a_20210304120000123.ts");
  EXPECT_TRUE(arena->Keep("").empty());
}

// A record shares the arena's ownership: the arena goes with the last of its records.
TEST(RecordArenaTest, RecordsKeepTheArenaAlive) {
  std::weak_ptr<RecordArena> watch;
  TsPtr ts;
  {
    std::shared_ptr<RecordArena> arena = RecordArena::Make();
    watch = arena;
    ts = arena->MakeTs(std::string("b.ts"), 5, 2.5);
  }
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(ts->fileName, "b.ts");
  EXPECT_EQ(ts->startAt, 5);
  EXPECT_EQ(ts->duration, 2.5);
  EXPECT_FALSE(ts->lost);

  TsPtr inJoinList = ts;  // a second list holds the same record
  inJoinList->lost = true;
  EXPECT_TRUE(ts->lost);
  ts.reset();
  EXPECT_FALSE(watch.expired());
  inJoinList.reset();
  EXPECT_TRUE(watch.expired());
}

// Records over several blocks, and a set whose bucket array takes a block of its own.
TEST(RecordArenaTest, ManyRecordsAndASetOfTheirNames) {
  std::shared_ptr<RecordArena> arena = RecordArena::Make();
  const int count = 200000;
  std::vector<TsPtr> list;
  for (int i = 0; i < count; ++i)
    list.push_back(arena->MakeTs("seg_" + std::to_string(i) + ".ts", i, 1));
  TsSet names(arena->resource());
  names.reserve(list.size());
  for (const TsPtr& ts : list) names.insert(ts->fileName);

  EXPECT_EQ(names.size(), static_cast<size_t>(count));
  for (int i = 0; i < count; i += 997) {
    const std::string name = "seg_" + std::to_string(i) + ".ts";
    EXPECT_EQ(list[i]->fileName, name);
    EXPECT_EQ(list[i]->startAt, i);
    EXPECT_EQ(names.count(name), 1u);
  }
  EXPECT_EQ(names.count("seg_200000.ts"), 0u);
}

}  // namespace
}  // namespace recmux
