/*
 * Counts one-second ticks up to the next call and words the time left; Tick and SetCounter move
 * the same counter.
 */
#include "connectors/modem/common/schedule.h"

#include <cstdio>

namespace qor::connectors::modem {

bool Schedule::Tick() {
  int c = ++counter_;
  // With an interval of 1, ticks 1 to 60 give false and tick 61 gives true.
  if (c > interval_.load() * 60) {
    counter_ = 0;
    return true;
  }
  return false;
}

std::string Schedule::TimeToNextCall() const {
  // Interval 60 and counter 55 leave 3545 seconds, shown as 059:05 with three digits.
  int remaining = interval_.load() * 60 - counter_.load();
  if (remaining < 0) remaining = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "Time to next call: %0*d:%02d", digits_, remaining / 60, remaining % 60);
  return buf;
}

std::string Schedule::IntervalText() const {
  return "Interval: " + std::to_string(interval_.load()) + " (min)";
}

int OfficeInterval(const platform::clock::LocalTime& now, int officeInt, int nightInt,
                   int officeStart, int officeEnd) {
  if (now.weekday == 0 || now.weekday == 6) return nightInt;
  if (now.hour < officeStart || now.hour >= officeEnd) return nightInt;
  return officeInt;
}

}  // namespace qor::connectors::modem
