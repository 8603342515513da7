#include "transports/smtpsend/schedule.h"

#include <gtest/gtest.h>

namespace qor::transports::smtpsend {
namespace {

platform::clock::LocalTime At(int weekday, int hour, int minute) {
  platform::clock::LocalTime t;
  t.weekday = weekday;
  t.hour = hour;
  t.minute = minute;
  return t;
}

TEST(PauseMinutesLeft, WindowsOverMidnightAndWithinADay) {
  struct Case {
    int start, end, hour, minute, expected;
  } cases[] = {
      {22 * 60, 6 * 60, 23, 30, 390},   // over midnight, before it
      {22 * 60, 6 * 60, 5, 0, 60},      // over midnight, after it
      {22 * 60, 6 * 60, 22, 0, 0},      // the first minute does not pause
      {22 * 60, 6 * 60, 6, 0, 0},       // the end minute is outside
      {22 * 60, 6 * 60, 12, 0, 0},
      {9 * 60, 17 * 60, 10, 0, 420},
      {9 * 60, 17 * 60, 9, 0, 0},
      {9 * 60, 17 * 60, 17, 0, 0},
      {9 * 60, 17 * 60, 8, 59, 0},
      {0, 0, 12, 0, 0},                 // no window
      {12 * 60, 12 * 60, 12, 30, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PauseMinutesLeft(c.start, c.end, At(1, c.hour, c.minute)), c.expected)
        << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
  }
}

TEST(FingerDue, OfficeHoursOnWorkingDaysUseTheOfficeInterval) {
  Settings s;
  s.weekend = "17";
  s.officeStart = 8;
  s.officeEnd = 17;
  s.officeInt = 5;
  s.fingerInt = 60;
  struct Case {
    int weekday, hour, minute, expected;
  } cases[] = {
      {1, 16, 59, 5},    // Monday, last office minute
      {1, 17, 0, 60},    // Monday, office hours over
      {1, 8, 0, 5},
      {1, 7, 59, 60},
      {0, 12, 0, 60},    // Sunday (digit 1)
      {6, 12, 0, 60},    // Saturday (digit 7)
      {5, 12, 0, 5},     // Friday
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FingerIntervalMinutes(s, At(c.weekday, c.hour, c.minute)), c.expected)
        << "day " << c.weekday << " " << c.hour << ":" << c.minute;
  }
}

TEST(FingerDue, SecondsLeftCountFromTheLastRunAndZeroIntervalIsNever) {
  Settings s;   // default office hours are empty: FINGERINT always
  s.fingerInt = 10;
  auto t = At(1, 12, 0);
  EXPECT_EQ(FingerSecondsLeft(s, t, 1000, 1000), 600);
  EXPECT_EQ(FingerSecondsLeft(s, t, 1599, 1000), 1);
  EXPECT_EQ(FingerSecondsLeft(s, t, 1600, 1000), 0);
  EXPECT_EQ(FingerSecondsLeft(s, t, 99999, 1000), 0);
  s.fingerInt = 0;
  EXPECT_EQ(FingerSecondsLeft(s, t, 99999, 1000), -1);
}

}  // namespace
}  // namespace qor::transports::smtpsend
