// The packed DOS date-time (local time to two seconds) and the date and time
// texts of reports and schedule fields.
#pragma once

#include <cstdint>
#include <string>

namespace qor::core {

// Bits 25-31 year - 1980, 21-24 month, 16-20 day, 11-15 hour, 5-10 minute,
// 0-4 second / 2. Unsigned, so years up to 2107 stay positive.
using DosDateTime = std::uint32_t;

struct DateTimeParts {
  std::uint16_t year = 1980;
  std::uint16_t month = 1;
  std::uint16_t day = 1;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
};

// A year before 1980 is set to 1980 in parts first.
DosDateTime PackDosDateTime(DateTimeParts& parts);
DateTimeParts UnpackDosDateTime(DosDateTime dateTime);

// Conversions to and from seconds since 1970 UTC through the local time zone
// of platform::clock. A time before 1980 packs as 1980-01-01 00:00:00.
DosDateTime DosDateTimeFromUnix(std::int64_t utcSeconds);
std::int64_t UnixFromDosDateTime(DosDateTime dateTime);

struct DateParts {
  std::uint16_t year, month, day;
};
struct TimeParts {
  std::uint16_t hour, minute, second, millisecond;
};
// The local clock (platform::clock).
DateParts CurrentDateParts();
TimeParts CurrentTimeParts();

// "1997 March 5", "1997 Mar 5", with time "1997 March 5  14.07",
// "1997 Mar 5 2.07p" (hourMode 12). Callers test FileDateOf's -1 first: it
// is no date-time.
// A negative value (FileDateOf's -1) counts as 0; pass a date held in a
// signed record field as DosDateTime.
std::string FormatDosDateTime(std::int64_t dateTime, int hourMode, bool shortMonth, bool withTime);

// Adds minutes (negative subtracts) to a time text ("9.30am", "23.50", "7",
// "") and writes it back in 24-hour form, or 12-hour form for hourMode 12.
// Throws std::invalid_argument when the hour or minutes are not numbers.
void AddMinutesToTimeText(std::string& timeText, int minutes, int hourMode);

// Waits Seconds seconds (0 or less returns at once) by the clock,
// letting one pending interface message run per poll.
void WaitSeconds(int seconds);

}  // namespace qor::core
