/*
 * Each scope saves and restores the process-wide TZ, calling tzset after every change so that the
 * C library rereads it; nested scopes must end in reverse order.
 */
#include "support/scoped_tz.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace recmux::testing {

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
  // Copied before setenv can invalidate getenv's pointer; unset stays distinct from empty.
  if (const char* tz = std::getenv("TZ")) previous_ = tz;
  ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (previous_) {
    ::setenv("TZ", previous_->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

std::string BerlinZone() {
  if (::access("/usr/share/zoneinfo/Europe/Berlin", R_OK) == 0) return "Europe/Berlin";
  return "CET-1CEST,M3.5.0,M10.5.0/3";
}

std::string NewYorkZone() {
  if (::access("/usr/share/zoneinfo/America/New_York", R_OK) == 0) return "America/New_York";
  return "EST5EDT,M3.2.0,M11.1.0";
}

}  // namespace recmux::testing
