#pragma once
// Test support: running code under a chosen local time zone.

#include <optional>
#include <string>

namespace recmux::testing {

// Sets TZ to `zone` (and calls tzset) while alive; puts the previous setting back after.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

// "Europe/Berlin" when the zone database has it, else the same rules as a POSIX TZ string.
std::string BerlinZone();
// "America/New_York" when the zone database has it, else its rules as a POSIX TZ string.
std::string NewYorkZone();

}  // namespace recmux::testing
