#include "base/options.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "base/format.h"
#include "base/int_value.h"
#include "base/write_all.h"

namespace recmux {

namespace {

// What one argument says to the parser.
struct ArgReading {
  enum class Kind {
    Stop,      // not an option: parsing ends here, the argument stays
    StopDrop,  // "--": parsing ends after it, the argument is dropped
    Bad,       // hyphens without a proper name
    Named,     // an option name, with or without an "=" value
  };
  Kind kind;
  std::string_view name;
  std::string_view value;
  bool hasValue = false;
};

// Reads one argument: its hyphens, its name and an "=" value. The "=" search starts after
// the name's first character, so a name never begins with "=".
ArgReading ReadArg(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return {ArgReading::Kind::Stop, {}, {}};
  size_t hyphens = 1;
  if (arg[1] == '-') {
    if (arg.size() == 2) return {ArgReading::Kind::StopDrop, {}, {}};
    hyphens = 2;
  }
  std::string_view name = arg.substr(hyphens);
  if (name.empty() || name[0] == '-' || name[0] == '=') return {ArgReading::Kind::Bad, {}, {}};
  const size_t eq = name.find('=', 1);
  if (eq == std::string_view::npos) return {ArgReading::Kind::Named, name, {}};
  return {ArgReading::Kind::Named, name.substr(0, eq), name.substr(eq + 1), true};
}

// Reads a flag value in one of its twelve written forms.
std::optional<bool> ReadFlagValue(std::string_view s) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto t : kTrue)
    if (s == t) return true;
  for (auto f : kFalse)
    if (s == f) return false;
  return std::nullopt;
}

Option* Find(FlagSet& set, std::string_view name) {
  for (auto& o : set.options)
    if (o.name == name) return &o;
  return nullptr;
}

ParseOutcome Fail(std::string message) {
  return {ParseOutcome::Kind::Error, std::move(message)};
}

}  // namespace

void AddText(FlagSet& set, std::string name, std::string* var, std::string def,
             std::string usage) {
  *var = std::move(def);
  set.options.push_back({std::move(name), Option::Kind::Text, std::move(usage), var, nullptr,
                         nullptr});
}

void AddFlag(FlagSet& set, std::string name, bool* var, bool def, std::string usage) {
  *var = def;
  set.options.push_back({std::move(name), Option::Kind::Flag, std::move(usage), nullptr, var,
                         nullptr});
}

void AddInt(FlagSet& set, std::string name, int64_t* var, int64_t def, std::string usage) {
  *var = def;
  set.options.push_back({std::move(name), Option::Kind::Int, std::move(usage), nullptr,
                         nullptr, var});
}

ParseOutcome Parse(FlagSet& set, std::span<const std::string_view> args) {
  while (!args.empty()) {
    const std::string_view arg = args.front();
    const ArgReading r = ReadArg(arg);
    if (r.kind == ArgReading::Kind::Stop || r.kind == ArgReading::Kind::StopDrop) break;
    if (r.kind == ArgReading::Kind::Bad) return Fail(Format("bad flag syntax: %s", arg));
    args = args.subspan(1);

    Option* opt = Find(set, r.name);
    if (!opt) {
      // h and help ask for the usage text unless an option of that name is registered.
      if (r.name == "help" || r.name == "h") return {ParseOutcome::Kind::Help, {}};
      return Fail(Format("flag provided but not defined: -%s", r.name));
    }

    if (opt->kind == Option::Kind::Flag) {
      // A flag alone means true; it never takes the next argument.
      if (!r.hasValue) {
        *opt->flag = true;
        continue;
      }
      const std::optional<bool> v = ReadFlagValue(r.value);
      if (!v)
        return Fail(Format("invalid boolean value %q for -%s: %v", r.value, r.name, kParseError));
      *opt->flag = *v;
      continue;
    }

    // Text and integer options take the next argument, whatever it looks like, when the
    // value is not written after "=".
    std::string_view value = r.value;
    if (!r.hasValue) {
      if (args.empty()) return Fail(Format("flag needs an argument: -%s", r.name));
      value = args.front();
      args = args.subspan(1);
    }
    if (opt->kind == Option::Kind::Text) {
      *opt->text = std::string(value);
    } else {
      const Result<int64_t> n = ReadInt64(value);
      if (!n.ok())
        return Fail(Format("invalid value %q for flag -%s: %v", value, r.name, n.error()));
      *opt->integer = n.value();
    }
  }
  return {};
}

std::string Usage(const FlagSet& set, std::string_view program) {
  std::vector<const Option*> sorted;
  for (const auto& o : set.options) sorted.push_back(&o);
  std::sort(sorted.begin(), sorted.end(),
            [](const Option* a, const Option* b) { return a->name < b->name; });
  std::string out = Format("Usage of %s:\n", program);
  for (const Option* o : sorted) {
    out += "  -" + o->name;
    if (o->kind == Option::Kind::Text) out += " string";
    if (o->kind == Option::Kind::Int) out += " int";
    out += "\n    \t" + o->usage + "\n";
  }
  return out;
}

void ParseOrExit(FlagSet& set, std::string_view program, std::span<const std::string_view> args) {
  const ParseOutcome outcome = Parse(set, args);
  switch (outcome.kind) {
    case ParseOutcome::Kind::Ok:
      return;
    case ParseOutcome::Kind::Help:
      WriteAll(STDERR_FILENO, Usage(set, program));
      std::exit(0);
    case ParseOutcome::Kind::Error:
      WriteAll(STDERR_FILENO, outcome.message + "\n");
      WriteAll(STDERR_FILENO, Usage(set, program));
      std::exit(2);
  }
}

}  // namespace recmux
