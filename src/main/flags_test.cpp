/*
 * Checks the option table in two steps: what registration alone does to a Config, and what parsing
 * then writes into it. No process is started; the parser is called directly on a list of
 * arguments.
 */
#include "main/flags.h"

#include <gtest/gtest.h>

namespace recmux {
namespace {

TEST(FlagsTest, RegistersSixOptionsInOrderWithDefaults) {
  // The fields start with values other than the defaults, so the expectations below prove that
  // registration itself overwrites them.
  Config cfg{"in/", "out/", true, 7, true, true};
  FlagSet set;
  RegisterFlags(set, cfg);
  EXPECT_EQ(cfg.InputPath, "");
  EXPECT_EQ(cfg.OutputPath, "");
  EXPECT_FALSE(cfg.ConcatM3u8);
  EXPECT_EQ(cfg.ConcatStrategy, 0);
  EXPECT_FALSE(cfg.IgnoreNotExist);
  EXPECT_FALSE(cfg.DisableTranscoding);

  // The usage texts are compared whole, as printed, by the process-level test
  // (tests/cli_test.cpp).
  struct Want {
    const char* name;
    Option::Kind kind;
  } want[] = {
      {"inputPath", Option::Kind::Text},
      {"outputPath", Option::Kind::Text},
      {"disableTranscoding", Option::Kind::Flag},
      {"concatM3u8", Option::Kind::Flag},
      {"concatStrategy", Option::Kind::Int},
      {"ignoreNotExist", Option::Kind::Flag},
  };
  // This has to be an assertion that stops the test, because the loop indexes set.options by the
  // size of `want`.
  ASSERT_EQ(set.options.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(set.options[i].name, want[i].name);
    EXPECT_EQ(set.options[i].kind, want[i].kind) << want[i].name;
  }
}

TEST(FlagsTest, EachOptionWritesItsOwnField) {
  Config cfg;
  FlagSet set;
  RegisterFlags(set, cfg);
  // The list mixes the accepted spellings: one or two hyphens, a value after "=" or as the next
  // item, a flag with no value, "1" and "T" for true, and hexadecimal 0x1 for 1.
  const std::string_view args[] = {"-inputPath=a/", "--outputPath", "b/",
                                   "-disableTranscoding", "-concatM3u8=1",
                                   "-concatStrategy", "0x1", "-ignoreNotExist=T"};
  ASSERT_EQ(Parse(set, args).kind, ParseOutcome::Kind::Ok);
  EXPECT_EQ(cfg.InputPath, "a/");
  EXPECT_EQ(cfg.OutputPath, "b/");
  EXPECT_TRUE(cfg.DisableTranscoding);
  EXPECT_TRUE(cfg.ConcatM3u8);
  EXPECT_EQ(cfg.ConcatStrategy, 1);
  EXPECT_TRUE(cfg.IgnoreNotExist);
}

}  // namespace
}  // namespace recmux
