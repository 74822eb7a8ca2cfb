#include "ffmpeg/report.h"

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
