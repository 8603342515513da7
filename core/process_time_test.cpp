/*
 * Tests the time, text and sleep helpers, with a settable clock behind those that read the time.
 * The fixture sets a local date and time, the routine reads it through platform::clock, and the
 * parts are compared with what was set; the text tests need no clock.
 */
#include "core/process_time.h"

#include <gtest/gtest.h>

#include <string>

#include "core/testing/local_clock.h"
#include "platform/clock/clock.h"

namespace qor::core {
namespace {

namespace clk = platform::clock;

class ProcessTimeTest : public ::testing::Test {
 protected:
  // Sets the clock to a local date and time.
  void SetLocal(int y, int mo, int d, int h, int mi, int s, int millis = 0) { clock_.Set(y, mo, d, h, mi, s, millis); }
  testing::LocalClock clock_;
};

TEST_F(ProcessTimeTest, TimeOfDayAndMillisecondsOfDay) {
  struct Case {
    int h, mi, s, millis;
    std::int32_t expected;
  };
  // 999 ms count as 99 hundredths, hence 86399990 and not 86399999; 5 ms are less than one
  // hundredth and vanish, which leaves 1000.
  for (const Case& c : {Case{12, 34, 56, 780, 45296780}, Case{0, 0, 0, 0, 0},
                        Case{23, 59, 59, 999, 86399990}, Case{0, 0, 1, 5, 1000}}) {
    SetLocal(2026, 12, 27, c.h, c.mi, c.s, c.millis);
    EXPECT_EQ(MillisecondsOfDay(), c.expected) << c.h << ":" << c.mi << ":" << c.s;
    std::uint16_t h, mi, s, hs;
    GetTimeOfDay(h, mi, s, hs);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(mi, c.mi);
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(hs, c.millis / 10);
  }
}

TEST_F(ProcessTimeTest, CalendarDateWithDayOfWeek) {
  struct Case {
    int y, mo, d, weekday;
  };
  // Covers both ends of the weekday range, 0 for Sunday and 6 for Saturday, and a leap day.
  for (const Case& c : {Case{2026, 12, 27, 0}, Case{2027, 1, 2, 6}, Case{2000, 2, 29, 2}}) {
    SetLocal(c.y, c.mo, c.d, 12, 0, 0);
    std::uint16_t y, mo, d, wd;
    GetCalendarDate(y, mo, d, wd);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(mo, c.mo);
    EXPECT_EQ(d, c.d);
    EXPECT_EQ(wd, c.weekday) << c.y << "-" << c.mo << "-" << c.d;
  }
}

TEST(ProcessTimeText, IntToText) {
  std::string text = "old";
  // The smallest value is written as a difference because 2147483648 alone does not fit in an int.
  // The old text must be replaced, not extended.
  IntToText(-2147483647 - 1, text);
  EXPECT_EQ(text, "-2147483648");
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(2147483647), "2147483647");
}

TEST(ProcessTimeText, CutAtBrace) {
  struct Case {
    const char* in;
    std::size_t max;
    const char* out;
  };
  // Covers a brace at the very start, text behind the brace, a cut by length alone and a cut that
  // leaves a trailing blank.
  for (const Case& c : {Case{"ANNA@PO1 {CN=Anna/O=Org}", 255, "ANNA@PO1"},
                        Case{"ANNA@PO1   ", 255, "ANNA@PO1"},
                        Case{"{only braces}", 255, ""},
                        Case{"a b {x} c", 255, "a b"},
                        Case{"ABCDEFGH  {x}", 4, "ABCD"},
                        Case{"AB  CD", 3, "AB"},
                        Case{"", 10, ""}}) {
    std::string t = c.in;
    CutAtBrace(t, c.max);
    EXPECT_EQ(t, c.out) << "'" << c.in << "'";
  }
}

TEST_F(ProcessTimeTest, SleepGoesThroughTheClock) {
  std::int64_t before = clk::MonotonicMillis();
  SleepMilliseconds(1800 * 1000);
  // Exact equality over half an hour holds only because the sleep advances the test clock instead
  // of really waiting.
  EXPECT_EQ(clk::MonotonicMillis() - before, 1800 * 1000);
  EXPECT_EQ(ZeroDateStamp(), 0);
}

}  // namespace
}  // namespace qor::core
