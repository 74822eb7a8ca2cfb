#include "base/options.h"

#include <gtest/gtest.h>

namespace recmux {
namespace {

// The variables of a small option set: one option of each kind.
struct Vars {
  std::string text = "unset";
  bool flag = true;
  int64_t num = -1;
  bool operator==(const Vars&) const = default;
};

FlagSet MakeSet(Vars& v) {
  FlagSet set;
  AddText(set, "in", &v.text, "", "text option");
  AddFlag(set, "f", &v.flag, false, "flag option");
  AddInt(set, "n", &v.num, 0, "integer option");
  return set;
}

ParseOutcome ParseWith(Vars& v, std::vector<std::string_view> args) {
  FlagSet set = MakeSet(v);
  return Parse(set, args);
}

std::string Show(const std::vector<std::string_view>& args) {
  std::string s;
  for (auto a : args) s += std::string(a) + " ";
  return s;
}

TEST(OptionsTest, RegistrationWritesDefaults) {
  Vars v;
  MakeSet(v);
  EXPECT_EQ(v, (Vars{"", false, 0}));
}

TEST(OptionsTest, AcceptedForms) {
  struct Case {
    std::vector<std::string_view> args;
    Vars want;
  } cases[] = {
      {{}, {"", false, 0}},
      {{"-in=a"}, {"a", false, 0}},
      {{"--in=a"}, {"a", false, 0}},               // two hyphens
      {{"-in", "a"}, {"a", false, 0}},             // value in the next argument
      {{"-in", "-f"}, {"-f", false, 0}},           // ... even when it begins with a hyphen
      {{"-n", "-5"}, {"", false, -5}},
      {{"-in=", "-f"}, {"", true, 0}},             // an empty "=" value does not take the next
      {{"-in=a=b"}, {"a=b", false, 0}},            // only the first "=" splits
      {{"-f"}, {"", true, 0}},
      {{"-f", "-f=0"}, {"", false, 0}},            // the last one wins
      {{"-n=1", "--n", "2"}, {"", false, 2}},
      {{"-n=0x1"}, {"", false, 1}},
      {{"-n=01"}, {"", false, 1}},
      {{"-f", "false", "-n=3"}, {"", true, 0}},    // a flag never takes the next argument
      {{"-n=3", "a", "-n=4"}, {"", false, 3}},     // stop at a non-option
      {{"-n=3", "-", "-n=4"}, {"", false, 3}},     // stop at a lone hyphen
      {{"-n=3", "--", "-n=4"}, {"", false, 3}},    // stop after "--"
      {{"stop", "-x", "---"}, {"", false, 0}},     // nothing after the stop is looked at
  };
  for (const auto& c : cases) {
    Vars v;
    ParseOutcome got = ParseWith(v, c.args);
    EXPECT_EQ(got.kind, ParseOutcome::Kind::Ok) << Show(c.args) << got.message;
    EXPECT_EQ(v, c.want) << Show(c.args);
  }
}

TEST(OptionsTest, FlagValueForms) {
  for (std::string_view form : {"1", "t", "T", "TRUE", "true", "True"}) {
    Vars v;
    std::string arg = "-f=" + std::string(form);
    EXPECT_EQ(ParseWith(v, {"-f=0", arg}).kind, ParseOutcome::Kind::Ok) << form;
    EXPECT_TRUE(v.flag) << form;
  }
  for (std::string_view form : {"0", "f", "F", "FALSE", "false", "False"}) {
    Vars v;
    std::string arg = "-f=" + std::string(form);
    EXPECT_EQ(ParseWith(v, {"-f", arg}).kind, ParseOutcome::Kind::Ok) << form;
    EXPECT_FALSE(v.flag) << form;
  }
}

TEST(OptionsTest, Errors) {
  struct Case {
    std::vector<std::string_view> args;
    std::string want;
  } cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--x=1"}, "flag provided but not defined: -x"},  // name without hyphens and value
      {{"-In"}, "flag provided but not defined: -In"},    // names are case-sensitive
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-in"}, "flag needs an argument: -in"},
      {{"-n=1", "--n"}, "flag needs an argument: -n"},
      {{"-f=yes"}, "invalid boolean value \"yes\" for -f: parse error"},
      {{"-f="}, "invalid boolean value \"\" for -f: parse error"},
      {{"-f=tRUE"}, "invalid boolean value \"tRUE\" for -f: parse error"},
      {{"-n=abc"}, "invalid value \"abc\" for flag -n: parse error"},
      {{"-n", "a\"b\n"}, "invalid value \"a\\\"b\\n\" for flag -n: parse error"},  // %q escapes
      {{"-n=9223372036854775808"},
       "invalid value \"9223372036854775808\" for flag -n: value out of range"},
      {{"-x", "-h"}, "flag provided but not defined: -x"},  // the first problem ends parsing
  };
  for (const auto& c : cases) {
    Vars v;
    ParseOutcome got = ParseWith(v, c.args);
    EXPECT_EQ(got.kind, ParseOutcome::Kind::Error) << Show(c.args);
    EXPECT_EQ(got.message, c.want) << Show(c.args);
  }
}

TEST(OptionsTest, Help) {
  const std::vector<std::string_view> cases[] = {
      {"-h"}, {"-help"}, {"--help"}, {"--h=1"}, {"-help=x"},
      {"-n=1", "-h", "-x"},  // options before help are fine; after it nothing is read
  };
  for (const auto& args : cases) {
    Vars v;
    EXPECT_EQ(ParseWith(v, args).kind, ParseOutcome::Kind::Help) << Show(args);
  }
  Vars v;
  EXPECT_EQ(ParseWith(v, {"a", "-h"}).kind, ParseOutcome::Kind::Ok);  // after the stop
}

TEST(OptionsTest, UsageSortsByNameAndShowsKinds) {
  Vars v;
  FlagSet set = MakeSet(v);
  EXPECT_EQ(Usage(set, "./bin/tool"),
            "Usage of ./bin/tool:\n"
            "  -f\n    \tflag option\n"
            "  -in string\n    \ttext option\n"
            "  -n int\n    \tinteger option\n");
}

}  // namespace
}  // namespace recmux
