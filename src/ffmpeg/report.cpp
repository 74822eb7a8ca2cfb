#include "ffmpeg/report.h"

#include <cmath>
#include <cstdlib>

#include "base/format.h"

namespace recmux {

namespace {

// A line longer than this is kept only so far; no line of ffmpeg's is that long unless
// it quotes a name.
constexpr size_t kMaxPartial = 4096;

// Lines of the report that never say why a run failed: indented lines (the banner's
// build details, the description of each input and output, their metadata), the
// headings of those descriptions, the progress lines and the closing summary.
bool Uninformative(std::string_view line) {
  if (line.empty() || line[0] == ' ' || line[0] == '\t') return true;
  for (std::string_view prefix :
       {"ffmpeg version ", "Input #", "Output #", "Stream mapping:", "Press [q] to stop",
        "frame=", "size=", "video:", "audio:"}) {
    if (line.starts_with(prefix)) return true;
  }
  return false;
}

// `line` with a library's context "[concat @ 0x55c695ea8880] " shortened to
// "[concat] ": the address changes from run to run and says nothing.
std::string WithoutAddress(std::string_view line) {
  if (line.starts_with('[')) {
    const size_t at = line.find(" @ 0x");
    const size_t close = line.find(']');
    if (at != std::string_view::npos && close != std::string_view::npos && at < close)
      return std::string(line.substr(0, at)) + std::string(line.substr(close));
  }
  return std::string(line);
}

// The value after `key` in a progress line, up to the next blank (ffmpeg pads some values
// with blanks after the "="); empty when absent.
std::string_view ValueAfter(std::string_view line, std::string_view key) {
  size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  at += key.size();
  while (at < line.size() && line[at] == ' ') ++at;
  const size_t end = line.find(' ', at);
  return line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

// Seconds of "HH:MM:SS.cc" (a leading "-" for a time before the start, counted as 0);
// negative for anything else ("N/A"). Read digit by digit: hours of at most nine digits,
// minutes and seconds of two, below 60, and any fraction.
double ClockSeconds(std::string_view text) {
  const bool minus = text.starts_with('-');
  if (minus) text.remove_prefix(1);
  auto digits = [&](size_t most, int64_t* value) {
    size_t n = 0;
    *value = 0;
    while (n < text.size() && n < most && text[n] >= '0' && text[n] <= '9') *value = *value * 10 + (text[n++] - '0');
    text.remove_prefix(n);
    return n > 0;
  };
  int64_t h = 0, m = 0, sec = 0;
  if (!digits(9, &h) || !text.starts_with(':')) return -1;
  text.remove_prefix(1);
  if (!digits(2, &m) || m > 59 || !text.starts_with(':')) return -1;
  text.remove_prefix(1);
  if (!digits(2, &sec) || sec > 59) return -1;
  double fraction = 0, scale = 0.1;
  if (text.starts_with('.')) {
    text.remove_prefix(1);
    for (; !text.empty() && text[0] >= '0' && text[0] <= '9'; text.remove_prefix(1), scale /= 10)
      fraction += (text[0] - '0') * scale;
  }
  if (!text.empty()) return -1;
  return minus ? 0 : static_cast<double>(h * 3600 + m * 60 + sec) + fraction;
}

// The speed of "3.1x"; negative for anything else.
double SpeedOf(std::string_view text) {
  if (!text.ends_with('x')) return -1;
  const std::string copy(text.substr(0, text.size() - 1));
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size() || !(v >= 0) || !std::isfinite(v)) return -1;
  return v;
}

}  // namespace

void FfmpegReport::Feed(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n' || c == '\r') {
      Line(partial_);
      partial_.clear();
    } else if (partial_.size() < kMaxPartial) {
      partial_ += c;
    }
  }
}

void FfmpegReport::Finish() {
  if (!partial_.empty()) Line(partial_);
  partial_.clear();
}

void FfmpegReport::Line(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  // The concat input names an input it cannot open: "[concat @ 0x...] Impossible to open
  // 'NAME'" (the name as the list resolves it; a quote inside it is not escaped).
  static constexpr std::string_view kUnopened = "Impossible to open '";
  if (const size_t at = line.find(kUnopened); at != std::string_view::npos && line.ends_with('\'')) {
    const size_t from = at + kUnopened.size();
    if (unopened_.size() < kMaxInputs && line.size() > from)
      unopened_.emplace_back(line.substr(from, line.size() - 1 - from));
  }
  // A progress line: "frame=..." with video, "size=..." without.
  if ((line.starts_with("frame=") || line.starts_with("size=")) &&
      line.find("time=") != std::string_view::npos) {
    progress_.seconds = ClockSeconds(ValueAfter(line, "time="));
    progress_.speed = SpeedOf(ValueAfter(line, "speed="));
    ++progressLines_;
  }
  if (Uninformative(line)) return;
  std::string kept = WithoutAddress(line);
  if (kept.size() > kMaxLineBytes) kept.resize(kMaxLineBytes);
  said_.push_back(std::move(kept));
  if (said_.size() > kMaxSaid) said_.pop_front();
}

std::string FfmpegReport::Said() const {
  std::string out;
  for (const std::string& line : said_) {
    if (!out.empty()) out += ' ';
    out += Quote(line);
  }
  return out;
}

}  // namespace recmux
