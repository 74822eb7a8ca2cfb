#include "ffmpeg/join_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/format.h"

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
                             double planned, const FfmpegProgress& progress, bool done) {
  const bool known = Printable(progress.seconds) && Printable(planned) && planned > 0;
  std::string percent = "--%";
  if (done)
    percent = "100%";
  else if (known)
    percent = Format("%d%%", static_cast<int>(std::min(99.0, std::floor(progress.seconds * 100 / planned))));
  std::string text = Format("session %s: %s  %s", session, mp4Name, percent);
  if (Printable(planned)) text += " of " + Clock(planned);
  if (Printable(progress.speed)) {
    char speed[32];
    std::snprintf(speed, sizeof speed, "  %.1fx", progress.speed);
    text += speed;
  } else {
    text += "  --x";
  }
  if (done) return text + "  done";
  if (known && progress.speed > 0) {
    const double left = std::max(0.0, planned - progress.seconds) / progress.speed;
    if (Printable(left)) return text + "  " + Clock(left) + " left";
  }
  return text + "  -- left";
}

}  // namespace recmux
