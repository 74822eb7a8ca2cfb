#pragma once
// printf-style text building with the verbs the log messages use:
//   %s %v %+v  a text as it is; a list of texts as "[a b c]"
//   %d         a decimal integer
//   %f         fixed-point with six decimals ("NaN", "+Inf", "-Inf" for the odd values)
//   %q         a text in double quotes with backslash escapes
//   %%         a percent sign

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace recmux {

// One value handed to Format. Holds views: it must not outlive the call.
struct FmtArg {
  enum class Kind { Text, List, Int, Uint, Float };
  Kind kind;
  std::string_view text;
  const std::vector<std::string>* list = nullptr;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;

  FmtArg(std::string_view s) : kind(Kind::Text), text(s) {}
  FmtArg(const std::string& s) : kind(Kind::Text), text(s) {}
  FmtArg(const char* s) : kind(Kind::Text), text(s) {}
  FmtArg(const std::vector<std::string>& l) : kind(Kind::List), list(&l) {}
  FmtArg(double v) : kind(Kind::Float), f(v) {}
  FmtArg(float v) : kind(Kind::Float), f(v) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && std::is_signed_v<I>, int> = 0>
  FmtArg(I v) : kind(Kind::Int), i(v) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && std::is_unsigned_v<I> &&
                                          !std::is_same_v<I, bool>, int> = 0>
  FmtArg(I v) : kind(Kind::Uint), u(v) {}
};

// Expands `fmt` with `args`, one per verb, in order.
std::string FormatArgs(std::string_view fmt, const std::vector<FmtArg>& args);

template <class... A>
std::string Format(std::string_view fmt, const A&... args) {
  return FormatArgs(fmt, std::vector<FmtArg>{FmtArg(args)...});
}

// `s` in double quotes; quotes, backslashes and unprintable characters escaped.
std::string Quote(std::string_view s);

// The items separated by single blanks inside square brackets: "[a b c]".
std::string JoinList(const std::vector<std::string>& items);

// `v` in fixed notation with six decimals, as "%f" prints it.
std::string FixedSix(double v);

}  // namespace recmux
