/*
 * Swaps the process's TZ variable for the life of an object and calls tzset after each change, so
 * that local time conversions follow the new setting.
 */
#include "support/scoped_tz.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace recmux::testing {

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
  // An unset TZ leaves previous_ empty, which the destructor must tell apart from a TZ set to an
  // empty string.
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

}  // namespace recmux::testing
