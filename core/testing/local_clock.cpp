/*
 * Turns local calendar fields into UTC for the manual clock. A negative conversion result fails
 * the test, but EXPECT_GE does not leave the function.
 */
#include "core/testing/local_clock.h"

#include <gtest/gtest.h>

namespace qor::core::testing {

void LocalClock::Set(int year, int month, int day, int hour, int minute, int second, int millis) {
  platform::clock::LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  const std::int64_t utc = platform::clock::FromLocal(t);
  EXPECT_GE(utc, 0) << "no such local time";
  clock_.SetUtc(utc, millis);
}

}  // namespace qor::core::testing
