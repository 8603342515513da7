/*
 * Checks the packed date-time, its texts and the clock functions against expected values. The
 * first tests take date parts to a packed value and back, or on to a text, so a shifted bit field
 * shows up in several places. The last two put a ManualClock in place of the real clock through
 * Install, and must install nullptr again before that local object goes out of scope.
 */
#include "core/dos_time.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/testing/test_ui.h"
#include "platform/clock/clock.h"

namespace qor::core {
namespace {

// The two-second field makes 9 seconds pack as 9 / 2 = 4 and come back as 8. The last row fills
// the year field: 2107 - 1980 = 127, the largest value seven bits hold.
TEST(DosTimeTest, PackAndUnpack) {
  struct Case {
    DateTimeParts in;
    DosDateTime packed;
    DateTimeParts back;   // seconds to two
  } cases[] = {
      {{1997, 3, 5, 14, 7, 9}, (17u << 25) | (3u << 21) | (5u << 16) | (14u << 11) | (7u << 5) | 4u,
       {1997, 3, 5, 14, 7, 8}},
      {{1980, 1, 1, 0, 0, 0}, (1u << 21) | (1u << 16), {1980, 1, 1, 0, 0, 0}},
      {{2043, 12, 31, 23, 59, 58}, (63u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u,
       {2043, 12, 31, 23, 59, 58}},
      // From 2044 on the top bit is set: the value must stay unsigned.
      {{2044, 1, 1, 0, 0, 0}, (64u << 25) | (1u << 21) | (1u << 16), {2044, 1, 1, 0, 0, 0}},
      {{2107, 12, 31, 23, 59, 59}, 0xFF9FBF7Du, {2107, 12, 31, 23, 59, 58}},
  };
  for (auto& c : cases) {
    DateTimeParts p = c.in;
    DosDateTime v = PackDosDateTime(p);
    EXPECT_EQ(v, c.packed) << c.in.year;
    DateTimeParts u = UnpackDosDateTime(v);
    EXPECT_EQ(u.year, c.back.year);
    EXPECT_EQ(u.month, c.back.month);
    EXPECT_EQ(u.day, c.back.day);
    EXPECT_EQ(u.hour, c.back.hour);
    EXPECT_EQ(u.minute, c.back.minute);
    EXPECT_EQ(u.second, c.back.second);
  }
  // 1975 - 1980 is negative and has no place in the unsigned year bits, so the year has to be
  // raised before packing.
  DateTimeParts early{1975, 6, 1, 0, 0, 0};
  DosDateTime v = PackDosDateTime(early);
  EXPECT_EQ(early.year, 1980);   // corrected in the caller's parts too
  EXPECT_EQ(UnpackDosDateTime(v).year, 1980);
}

// 2050 - 1980 = 70 sets bit 31, hence the comparison with 0x80000000. The seconds must be even
// here: 11 would come back as 10 and the round trip would miss by one.
TEST(DosTimeTest, UnixRoundTripPast2043) {
  platform::clock::LocalTime t;
  t.year = 2050;
  t.month = 7;
  t.day = 14;
  t.hour = 22;
  t.minute = 30;
  t.second = 10;
  std::int64_t utc = platform::clock::FromLocal(t);
  DosDateTime v = DosDateTimeFromUnix(utc);
  EXPECT_GT(v, 0x80000000u);
  EXPECT_EQ(UnixFromDosDateTime(v), utc);
  EXPECT_EQ(FormatDosDateTime(v, 24, false, true), "2050 July 14  22.30");
  // Second 0 is in 1970 UTC, before the first year that can be packed.
  EXPECT_EQ(UnpackDosDateTime(DosDateTimeFromUnix(0)).year, 1980);
}

// Out-of-range fields are read as the first month or day instead of failing. In 12-hour form an
// hour reduced by 12 has no leading zero (14.07 gives 2.07p), while a morning hour keeps it
// (09.30a) and hour 0 shows as 12.
TEST(DosTimeTest, FormatDosDateTime) {
  // The casts are needed because braces refuse to narrow int to uint16_t. The parts need a name
  // because PackDosDateTime takes them by non-const reference.
  auto at = [](int y, int mo, int d, int h, int mi) {
    DateTimeParts p{static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(mo),
                    static_cast<std::uint16_t>(d), static_cast<std::uint16_t>(h),
                    static_cast<std::uint16_t>(mi), 0};
    return PackDosDateTime(p);
  };
  struct Case {
    DosDateTime v;
    int hourMode;
    bool shortMonth, withTime;
    const char* text;
  } cases[] = {
      {0, 24, false, false, "1980 January 1"},
      {(17u << 25) | (13u << 21) | (5u << 16), 24, false, false, "1997 January 5"},   // month 13
      {(17u << 25) | (3u << 21), 24, false, false, "1997 March 1"},                  // day 0
      {at(1997, 3, 5, 14, 7), 24, false, false, "1997 March 5"},
      {at(1997, 3, 5, 14, 7), 24, true, false, "1997 Mar 5"},
      {at(1997, 3, 5, 14, 7), 24, false, true, "1997 March 5  14.07"},
      {at(1997, 3, 5, 14, 7), 12, true, true, "1997 Mar 5 2.07p"},
      {at(1997, 3, 5, 9, 30), 12, true, true, "1997 Mar 5 09.30a"},
      {at(1997, 3, 5, 0, 5), 12, true, true, "1997 Mar 5 12.05a"},
      {at(1997, 3, 5, 12, 0), 12, true, true, "1997 Mar 5 12.00p"},
      {at(1997, 3, 5, 13, 0), 12, true, true, "1997 Mar 5 1.00p"},
      {at(1997, 9, 25, 0, 5), 24, false, true, "1997 September 25  00.05"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDosDateTime(c.v, c.hourMode, c.shortMonth, c.withTime), c.text);
  // A negative value (FileDateOf's -1 for a file that cannot be opened) counts as 0.
  EXPECT_EQ(FormatDosDateTime(-1, 24, false, true), FormatDosDateTime(0, 24, false, true));
  EXPECT_EQ(FormatDosDateTime(-1, 24, false, true), "1980 January 1  00.00");
}

// Sums wrap round midnight in both directions and whole days drop out. For 08.00 less 1441
// minutes, 480 - 1441 = -961, and one day added gives 479, which is 07.59.
TEST(DosTimeTest, AddMinutesToTimeText) {
  struct Case {
    const char* in;
    int minutes, hourMode;
    const char* out;
  } cases[] = {
      {"", 0, 24, "00.00"},        {"7", 0, 24, "07.00"},
      {"12.00am", 0, 12, "12.00am"}, {"12.00am", 0, 24, "00.00"},
      {"00.10", -20, 24, "23.50"}, {"23.50", 20, 24, "00.10"},
      {"9.30am", 45, 12, "10.15am"}, {"9.30am", 45, 24, "10.15"},
      {"11.45am", 30, 12, "12.15pm"}, {"1.00pm", 0, 24, "13.00"},
      {"12.30pm", 0, 12, "12.30pm"}, {"23.59", 1, 12, "12.00am"},
      {"13.05", 0, 12, "1.05pm"},  {"08.00", 1440 * 3 + 1, 24, "08.01"},
      {"08.00", -1441, 24, "07.59"},
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    AddMinutesToTimeText(t, c.minutes, c.hourMode);
    EXPECT_EQ(t, c.out) << c.in << " + " << c.minutes;
  }
  // These fail in turn on the hour, on the minutes, and on a sign with no digit after it.
  for (const char* bad : {"x.00", "9.y0", "9.-"}) {
    std::string t = bad;
    EXPECT_THROW(AddMinutesToTimeText(t, 5, 24), std::invalid_argument) << bad;
  }
}

TEST(DosTimeTest, WaitSecondsSleepsByTheClockAndKeepsTheInterfaceAlive) {
  platform::clock::ManualClock clock;
  platform::clock::Install(&clock);
  testing::TestUi ui;
  std::int64_t start = clock.MonotonicMillis();
  WaitSeconds(3);
  // Taken before the calls with 0 and -4, so it measures the three-second wait alone. The pump
  // count below is read after them and would also show polls they made.
  std::int64_t waited = clock.MonotonicMillis() - start;
  WaitSeconds(0);
  WaitSeconds(-4);
  platform::clock::Install(nullptr);
  EXPECT_GE(waited, 3000);
  EXPECT_LT(waited, 3100);
  // One message per poll, about every 20 ms: neither a spin nor one long sleep.
  EXPECT_GE(ui->PumpCount(), 100);
  EXPECT_LE(ui->PumpCount(), 200);
}

// The instant is built from local parts and moved on by 789 ms, so the millisecond field has a
// known value too.
TEST(DosTimeTest, CurrentPartsComeFromTheClock) {
  platform::clock::LocalTime t;
  t.year = 2001;
  t.month = 2;
  t.day = 3;
  t.hour = 4;
  t.minute = 5;
  t.second = 6;
  platform::clock::ManualClock clock(platform::clock::FromLocal(t));
  clock.Advance(789);
  platform::clock::Install(&clock);
  DateParts d = CurrentDateParts();
  TimeParts tp = CurrentTimeParts();
  platform::clock::Install(nullptr);
  EXPECT_EQ(d.year, 2001);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 3);
  EXPECT_EQ(tp.hour, 4);
  EXPECT_EQ(tp.minute, 5);
  EXPECT_EQ(tp.second, 6);
  EXPECT_EQ(tp.millisecond, 789);
}

}  // namespace
}  // namespace qor::core
