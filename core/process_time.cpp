/*
 * Splits the local time and date into 16-bit numbers and adds a few small text and sleep helpers.
 * Time of day and date each take their own clock reading; MillisecondsOfDay is built on the former
 * and so has its resolution of 10 ms.
 */
#include "core/process_time.h"

#include "platform/clock/clock.h"

namespace qor::core {

void GetTimeOfDay(std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second,
                  std::uint16_t& hundredths) {
  // One reading for all four, so the parts never straddle a second.
  std::int64_t ms = platform::clock::Current().NowMillis();
  std::int64_t secs = ms / 1000;
  // Division truncates towards zero, so times before the epoch need rounding down: -5 ms gives
  // second -1 with a rest of 995, not a negative rest.
  if (ms % 1000 < 0) --secs;
  int rest = static_cast<int>(ms - secs * 1000);
  platform::clock::LocalTime t = platform::clock::ToLocal(secs, rest / 10);
  hour = static_cast<std::uint16_t>(t.hour);
  minute = static_cast<std::uint16_t>(t.minute);
  second = static_cast<std::uint16_t>(t.second);
  hundredths = static_cast<std::uint16_t>(t.hundredths);
}

void GetCalendarDate(std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                     std::uint16_t& dayOfWeek) {
  platform::clock::LocalTime t = platform::clock::ToLocal(platform::clock::Now());
  year = static_cast<std::uint16_t>(t.year);
  month = static_cast<std::uint16_t>(t.month);
  day = static_cast<std::uint16_t>(t.day);
  dayOfWeek = static_cast<std::uint16_t>(t.weekday);
}

std::int32_t MillisecondsOfDay() {
  std::uint16_t h, m, s, hs;
  GetTimeOfDay(h, m, s, hs);
  // 12:34:56.78 gives 45296 seconds, 4529678 hundredths and 45296780 ms; the largest value,
  // 86399990, fits easily.
  return (((std::int32_t(h) * 60 + m) * 60 + s) * 100 + hs) * 10;
}

void IntToText(std::int32_t value, std::string& text) { text = std::to_string(value); }

std::string IntToText(std::int32_t value) { return std::to_string(value); }

void CutAtBrace(std::string& text, std::size_t maxLength) {
  std::size_t brace = text.find('{');
  if (brace != std::string::npos) text.resize(brace);
  // The length cut comes before the blanks are trimmed, so a blank left at the end by the cut goes
  // too: "AB  CD" at 3 gives "AB".
  if (text.size() > maxLength) text.resize(maxLength);
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

void SleepMilliseconds(std::int64_t milliseconds) {
  // Zero and negative times return at once without reaching the clock.
  if (milliseconds > 0) platform::clock::Sleep(milliseconds);
}

}  // namespace qor::core
