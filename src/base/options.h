#pragma once
// The command-line option parser: text, flag and integer options, each bound to a
// variable, with one or two leading hyphens, "=" values, error messages and a usage text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace recmux {

// One registered option.
struct Option {
  enum class Kind { Text, Flag, Int };
  std::string name;
  Kind kind;
  std::string usage;
  std::string* text = nullptr;  // bound variable of a Text option
  bool* flag = nullptr;         // bound variable of a Flag option
  int64_t* integer = nullptr;   // bound variable of an Int option
};

// The registered options, in registration order.
struct FlagSet {
  std::vector<Option> options;
};

// Registers a text option bound to `*var` and writes `def` into it.
void AddText(FlagSet& set, std::string name, std::string* var, std::string def,
             std::string usage);
// Registers a flag bound to `*var` and writes `def` into it.
void AddFlag(FlagSet& set, std::string name, bool* var, bool def, std::string usage);
// Registers an integer option bound to `*var` and writes `def` into it.
void AddInt(FlagSet& set, std::string name, int64_t* var, int64_t def, std::string usage);

// How parsing ended. `message` is set for Error only.
struct ParseOutcome {
  enum class Kind { Ok, Help, Error };
  Kind kind = Kind::Ok;
  std::string message;
};

// Parses `args` (the arguments after the program's name) into the bound variables, up to
// the first argument that is not an option. Values set before an error stay set.
ParseOutcome Parse(FlagSet& set, std::span<const std::string_view> args);

// The usage text: "Usage of PROGRAM:\n" and one entry per option, sorted by name.
std::string Usage(const FlagSet& set, std::string_view program);

// Parses like Parse; on help writes the usage text to standard error and exits 0, on an
// error writes the message, a line end and the usage text and exits 2.
void ParseOrExit(FlagSet& set, std::string_view program, std::span<const std::string_view> args);

}  // namespace recmux
