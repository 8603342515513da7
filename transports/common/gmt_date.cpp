/*
 * Turns a count of seconds since 1970 into an English GMT date string. One formatter does the
 * work; the two wrappers feed it the platform clock's current time and differ only in the comma.
 */
#include "transports/common/gmt_date.h"

#include <cstdio>

#include "platform/clock/clock.h"

namespace qor::transports {

std::string FormatGmtDateAt(std::int64_t utcSeconds, bool comma) {
  // Names spelled out here: the C library's would follow the locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  platform::clock::LocalTime t = platform::clock::ToUtc(utcSeconds);
  const char* day = t.weekday >= 0 && t.weekday < 7 ? kDays[t.weekday] : "???";
  const char* month = t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "???";
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s%s %02d %s %d %02d:%02d:%02d GMT", day, comma ? "," : "",
                t.day, month, t.year, t.hour, t.minute, t.second);
  return buffer;
}

std::string FormatGmtDate() { return FormatGmtDateAt(platform::clock::Now(), true); }
std::string FormatGmtDateNoComma() { return FormatGmtDateAt(platform::clock::Now(), false); }

}  // namespace qor::transports
