#include "ffmpeg/join_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/format.h"
#include "base/progress_line.h"

namespace recmux {

namespace {

// "H:MM:SS" from an hour on, else "M:SS"; whole seconds, rounded up so that a little time
// left never reads 0:00.
std::string Clock(double seconds) {
  const long long s = static_cast<long long>(std::ceil(seconds));
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

// Seconds that print as a clock: non-negative, finite and under a year.
bool Printable(double seconds) { return seconds >= 0 && seconds < 366 * 86400.0; }

}  // namespace

std::string JoinProgressText(const std::string& session, const std::string& mp4Name,
                             double planned, const FfmpegProgress& progress, bool done,
                             size_t columns) {
  const bool known = Printable(progress.seconds) && Printable(planned) && planned > 0;
  std::string percent = "--%";
  if (done)
    percent = "100%";
  else if (known)
    percent = Format("%d%%", static_cast<int>(std::min(99.0, std::floor(progress.seconds * 100 / planned))));
  std::string of;
  if (Printable(planned)) of = " of " + Clock(planned);
  std::string speed = "--x";
  if (Printable(progress.speed)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx", progress.speed);
    speed = text;
  }
  std::string left = "--", leftText = "-- left";
  if (done) {
    left = leftText = "done";
  } else if (known && progress.speed > 0) {
    const double seconds = std::max(0.0, planned - progress.seconds) / progress.speed;
    if (Printable(seconds)) left = Clock(seconds), leftText = left + " left";
  }
  const std::string tail = "  " + percent + of + "  " + speed + "  " + leftText;
  const std::string full = Format("session %s: %s", session, mp4Name) + tail;
  if (columns == 0 || full.size() < columns) return full;
  if (mp4Name.size() + tail.size() < columns) return mp4Name + tail;
  const std::string compact = " " + percent + " " + speed + " " + left;
  if (mp4Name.size() + compact.size() < columns) return mp4Name + compact;
  // The name keeps what room is left (a few bytes at least); the line itself is cut at
  // its end where even that is too wide.
  const size_t room = columns - 1 > compact.size() + 8 ? columns - 1 - compact.size() : 8;
  return ShortenMiddle(mp4Name, room) + compact;
}

}  // namespace recmux
