// Small routines of the core and the directory synchronisation: the local
// time of day and date as numbers, the milliseconds of the day behind unique
// message names, integer and brace-cutting text routines and a plain sleep.
// All time comes from platform::clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qor::core {

// The current local time; hundredths from the same clock reading.
void GetTimeOfDay(std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second,
                  std::uint16_t& hundredths);
// The current local date; dayOfWeek 0 = Sunday .. 6 = Saturday.
void GetCalendarDate(std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                     std::uint16_t& dayOfWeek);
// Milliseconds since local midnight in steps of 10.
std::int32_t MillisecondsOfDay();
// The StatisticsStart of a cleared record.
inline std::int32_t ZeroDateStamp() { return 0; }
// The decimal text of value (at most 20 characters).
void IntToText(std::int32_t value, std::string& text);
std::string IntToText(std::int32_t value);
// Cuts the text before its first "{", then removes trailing blanks; the
// result is at most maxLength characters.
void CutAtBrace(std::string& text, std::size_t maxLength);
// Waits without letting interface messages run.
void SleepMilliseconds(std::int64_t milliseconds);
inline void NoOperation() {}

}  // namespace qor::core
