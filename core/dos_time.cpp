/*
 * Converts between local calendar time, Unix seconds and the packed 32-bit DOS date and time, and
 * turns such values into display text. It also shifts a time of day held as text by some minutes
 * and waits without freezing the interface. Both Unix conversions go through DateTimeParts and the
 * platform clock, so their results depend on the local time zone.
 */
#include "core/dos_time.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "platform/clock/clock.h"
#include "platform/ui/ui.h"

namespace qor::core {
namespace {

constexpr const char* kMonths[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};

std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// A whole number as the conversion of the time fields accepts it: leading
// blanks, an optional sign, decimal digits, nothing after.
int ParseNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  // Tested after the sign, so empty text, blanks alone and a lone sign all throw.
  if (i >= s.size()) throw std::invalid_argument("'" + std::string(s) + "' is not a valid integer value");
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9' || v > 1000000000)
      throw std::invalid_argument("'" + std::string(s) + "' is not a valid integer value");
    v = v * 10 + (s[i] - '0');
  }
  return static_cast<int>(neg ? -v : v);
}

}  // namespace

// Raises a year before 1980 in the caller's parts as well, not only in the result. The other
// fields are shifted in unmasked, so they must be in range or they spill into their neighbours.
// Seconds are stored in steps of two: 31 is kept as 15 and reads back as 30.
DosDateTime PackDosDateTime(DateTimeParts& parts) {
  if (parts.year < 1980) parts.year = 1980;
  // Unsigned throughout: years from 2044 on set the top bit.
  return (static_cast<std::uint32_t>(parts.year - 1980) << 25) |
         (static_cast<std::uint32_t>(parts.month) << 21) |
         (static_cast<std::uint32_t>(parts.day) << 16) |
         (static_cast<std::uint32_t>(parts.hour) << 11) |
         (static_cast<std::uint32_t>(parts.minute) << 5) |
         (static_cast<std::uint32_t>(parts.second) / 2);
}

// Splits the bits without judging them. A value of 0 gives month 0 and day 0, and other values can
// give month 15 or hour 31, so callers that need a real date must check.
DateTimeParts UnpackDosDateTime(DosDateTime v) {
  DateTimeParts p;
  p.year = static_cast<std::uint16_t>(1980 + (v >> 25));
  p.month = static_cast<std::uint16_t>((v >> 21) & 0x0F);
  p.day = static_cast<std::uint16_t>((v >> 16) & 0x1F);
  p.hour = static_cast<std::uint16_t>((v >> 11) & 0x1F);
  p.minute = static_cast<std::uint16_t>((v >> 5) & 0x3F);
  p.second = static_cast<std::uint16_t>((v & 0x1F) * 2);
  return p;
}

DosDateTime DosDateTimeFromUnix(std::int64_t utcSeconds) {
  platform::clock::LocalTime t = platform::clock::ToLocal(utcSeconds);
  DateTimeParts p;
  // An earlier year leaves the parts at their initial values, and packing raises the year to 1980
  // where needed.
  if (t.year >= 1980) {
    p.year = static_cast<std::uint16_t>(t.year);
    p.month = static_cast<std::uint16_t>(t.month);
    p.day = static_cast<std::uint16_t>(t.day);
    p.hour = static_cast<std::uint16_t>(t.hour);
    p.minute = static_cast<std::uint16_t>(t.minute);
    p.second = static_cast<std::uint16_t>(t.second);
  }
  return PackDosDateTime(p);
}

// Reads the value as local time. An odd second was rounded down when packed, so a round trip can
// come back one second early.
std::int64_t UnixFromDosDateTime(DosDateTime dateTime) {
  DateTimeParts p = UnpackDosDateTime(dateTime);
  platform::clock::LocalTime t;
  t.year = p.year;
  t.month = p.month;
  t.day = p.day;
  t.hour = p.hour;
  t.minute = p.minute;
  t.second = p.second;
  return platform::clock::FromLocal(t);
}

DateParts CurrentDateParts() {
  platform::clock::LocalTime t = platform::clock::LocalNow();
  return {static_cast<std::uint16_t>(t.year), static_cast<std::uint16_t>(t.month),
          static_cast<std::uint16_t>(t.day)};
}

TimeParts CurrentTimeParts() {
  // One clock reading serves both the second and its milliseconds, so they cannot come from
  // different moments.
  std::int64_t ms = platform::clock::Current().NowMillis();
  platform::clock::LocalTime t = platform::clock::ToLocal(ms / 1000);
  return {static_cast<std::uint16_t>(t.hour), static_cast<std::uint16_t>(t.minute),
          static_cast<std::uint16_t>(t.second), static_cast<std::uint16_t>(ms % 1000)};
}

std::string FormatDosDateTime(std::int64_t dateTime, int hourMode, bool shortMonth, bool withTime) {
  // A negative value counts as 0. With the clamps below it prints as "1980 January 1", and in
  // 12-hour mode with time as "1980 January 1  12.00a".
  DateTimeParts p = UnpackDosDateTime(dateTime < 0 ? 0 : static_cast<DosDateTime>(dateTime));
  if (p.day == 0 || p.day > 31) p.day = 1;
  // Also keeps the index into kMonths within the table.
  if (p.month == 0 || p.month > 12) p.month = 1;
  std::string month = kMonths[p.month - 1];
  if (shortMonth) month.resize(3);
  std::string out = std::to_string(p.year) + " " + month + " " + std::to_string(p.day);
  if (!withTime) return out;

  std::string hour = TwoDigits(p.hour);
  std::string letter;
  if (hourMode == 12) {
    if (p.hour == 12) {
      letter = "p";
    } else if (p.hour > 12) {
      // Afternoon hours lose the leading zero while morning hours keep it: 21:05 gives "9.05p",
      // 9:05 gives "09.05a".
      hour = std::to_string(p.hour - 12);
      letter = "p";
    } else {
      if (p.hour == 0) hour = "12";
      letter = "a";
    }
  }
  out += shortMonth ? " " : "  ";
  out += hour + "." + TwoDigits(p.minute) + letter;
  return out;
}

// Works on a copy and assigns timeText only at the end, so it is unchanged when ParseNumber
// throws. The suffix is read whatever hourMode says, which only picks the output form: "11.59pm"
// plus 1 becomes "12.00am" in 12-hour mode and "00.00" otherwise.
void AddMinutesToTimeText(std::string& timeText, int minutes, int hourMode) {
  std::string s = timeText;
  bool am = false, pm = false;
  if (auto pos = s.find("am"); pos != std::string::npos) {
    s.resize(pos);
    am = true;
  } else if (auto pos2 = s.find("pm"); pos2 != std::string::npos) {
    s.resize(pos2);
    pm = true;
  }
  if (s.empty()) s = "00.00";
  auto dot = s.find('.');
  if (dot == std::string::npos) {
    s += ".00";
    dot = s.find('.');
  }
  int hour = ParseNumber(s.substr(0, dot));
  int minute = ParseNumber(s.substr(dot + 1, 2));
  if (am && hour == 12) hour = 0;
  if (pm && hour >= 1 && hour <= 11) hour += 12;

  auto step = [&](int dir) {
    if (dir > 0) {
      if (++minute > 59) {
        minute = 0;
        if (++hour > 23) hour = 0;
      }
    } else {
      if (--minute < 0) {
        minute = 59;
        if (--hour < 0) hour = 23;
      }
    }
  };
  if (minutes != 0) {
    int dir = minutes > 0 ? 1 : -1;
    // Widened before negating, because the lowest int has no positive counterpart.
    long long count = minutes > 0 ? minutes : -static_cast<long long>(minutes);
    // After one step both fields are in range, so whole days change nothing.
    step(dir);
    // A day has 1,440 minutes. For 1,441 the remainder is 0, so the one step already taken is the
    // whole move.
    count = (count - 1) % 1440;
    while (count-- > 0) step(dir);
  }

  if (hourMode == 12) {
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int h = hour % 12 == 0 ? 12 : hour % 12;
    if (hour > 23) h = hour;  // out-of-range input is written back as given
    timeText = std::to_string(h) + "." + TwoDigits(minute) + (hour >= 12 ? "pm" : "am");
  } else {
    timeText = TwoDigits(hour) + "." + TwoDigits(minute);
  }
}

void WaitSeconds(int seconds) {
  if (seconds <= 0) return;
  auto& clk = platform::clock::Current();
  const std::int64_t deadline = clk.MonotonicMillis() + static_cast<std::int64_t>(seconds) * 1000;
  // Short sleeps against a monotonic deadline: the interface stays alive
  // without a busy loop, and a clock change cannot stretch the wait.
  while (clk.MonotonicMillis() < deadline) {
    platform::ui::PumpOne();
    // Worked out again because PumpOne may have used up the remaining time; the test below then
    // skips the sleep. The 20 ms cap limits how long the interface goes unserved.
    std::int64_t left = deadline - clk.MonotonicMillis();
    if (left > 0) clk.Sleep(left < 20 ? left : 20);
  }
}

}  // namespace qor::core
