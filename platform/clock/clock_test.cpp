/*
 * Checks the manual clock, the system clock behind the same interface, and the local time
 * conversions. The manual clock tests run simulated waits of half an hour and more, and compare
 * the wall and monotonic counts before and after. The zone tests set $TZ through a scoped guard,
 * which works because the conversions read the variable at every call. Installing a clock and
 * setting $TZ change state of the whole process, so each test that does so puts it back before it
 * ends.
 */
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock/clock.h"

namespace qor::platform::clock {
namespace {

class TzGuard {
 public:
  explicit TzGuard(const char* tz) {
    // The old value is copied before setenv runs, since that call may invalidate the pointer
    // getenv returned.
    if (const char* old = getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
  }
  ~TzGuard() {
    // had_ tells a variable that was unset from one that was set but empty.
    if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
  }
 private:
  std::string old_;
  bool had_ = false;
};

TEST(ManualClockTest, SleepAndAdvanceMoveBothClocks) {
  ManualClock c(946684800);
  EXPECT_EQ(c.Now(), 946684800);
  const std::int64_t mono = c.MonotonicMillis();
  c.Sleep(1500);
  EXPECT_EQ(c.NowMillis(), 946684801500);
  EXPECT_EQ(c.MonotonicMillis(), mono + 1500);
  c.Advance(-5);   // time never runs back
  EXPECT_EQ(c.MonotonicMillis(), mono + 1500);
  // Setting the calendar does not move the monotonic count.
  c.SetUtc(1000, 250);
  EXPECT_EQ(c.Now(), 1000);
  EXPECT_EQ(c.NowMillis(), 1000250);
  EXPECT_EQ(c.MonotonicMillis(), mono + 1500);
}

TEST(ManualClockTest, LongWaitRunsOutOnTheClock) {
  ManualClock c;
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(mu);
  const std::int64_t start = c.MonotonicMillis();
  const auto realStart = std::chrono::steady_clock::now();
  // 1800 steps of 1000 ms, each with a pause of 200 microseconds, need about 0.36 s of real time,
  // far below the 60 s allowed further down.
  EXPECT_FALSE(c.WaitUntil(cv, lock, start + 1800 * 1000, [] { return false; }));
  EXPECT_EQ(c.MonotonicMillis(), start + 1800 * 1000);
  EXPECT_EQ(c.Now(), 946684800 + 1800);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(60));
  // A deadline already past returns at once with pred's value.
  EXPECT_TRUE(c.WaitUntil(cv, lock, start, [] { return true; }));
  EXPECT_EQ(c.MonotonicMillis(), start + 1800 * 1000);
}

TEST(ManualClockTest, WaitEndsWhenAnotherThreadMakesPredTrue) {
  ManualClock c;
  std::mutex mu;
  std::condition_variable cv;
  bool flag = false;
  std::atomic<bool> waiting{false};
  // The main thread holds mu before it raises waiting, so the setter can take mu only once
  // WaitUntil releases it inside its real pause.
  std::thread setter([&] {
    while (!waiting) std::this_thread::yield();
    std::lock_guard<std::mutex> g(mu);
    flag = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(mu);
  const std::int64_t start = c.MonotonicMillis();
  // A very long wait with tiny real pauses: only the other thread can end it early.
  c.SetWaitStep(1, 1000);
  waiting = true;
  EXPECT_TRUE(c.WaitUntil(cv, lock, start + 365LL * 86400 * 1000, [&] { return flag; }));
  // Were the wait to fail before the setter got mu, joining with the lock still held would never
  // return.
  lock.unlock();
  setter.join();
  EXPECT_LT(c.MonotonicMillis(), start + 365LL * 86400 * 1000);
}

TEST(ManualClockTest, PredSeesTheClockMoveInSteps) {
  // A wait that ends "when the clock passes midnight" ends close to it.
  ManualClock c(946684800 - 90);   // 23:58:30 UTC
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(mu);
  const std::int64_t start = c.MonotonicMillis();
  EXPECT_TRUE(c.WaitUntil(cv, lock, start + 1800 * 1000, [&] { return c.Now() >= 946684800; }));
  EXPECT_EQ(c.Now(), 946684800);
}

TEST(ClockTest, InstallAndShorthands) {
  // The clock is a local object, so Install(nullptr) must run before the test returns.
  ManualClock manual(1234567890);
  Install(&manual);
  EXPECT_EQ(Now(), 1234567890);
  Sleep(2000);
  EXPECT_EQ(Now(), 1234567892);
  {
    TzGuard tz("UTC0");
    manual.SetUtc(946684800, 990);
    const LocalTime t = LocalNow();
    EXPECT_EQ(t.year, 2000);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.hundredths, 99);
  }
  Install(nullptr);
  EXPECT_GT(Now(), 1600000000);
  const std::int64_t a = MonotonicMillis();
  Sleep(20);
  EXPECT_GE(MonotonicMillis() - a, 20);
}

TEST(ClockTest, SystemWaitUntilHonoursPredAndDeadline) {
  Clock& c = Current();
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(mu);
  EXPECT_FALSE(c.WaitUntil(cv, lock, c.MonotonicMillis() + 30, [] { return false; }));
  EXPECT_TRUE(c.WaitUntil(cv, lock, c.MonotonicMillis() + 60000, [] { return true; }));
}

TEST(LocalTimeTest, FollowsTz) {
  // 2024-07-01 12:00:00 UTC; 2024-01-15 12:00:00 UTC.
  const std::int64_t summer = 1719835200, winter = 1705320000;
  struct Case { const char* tz; std::int64_t utc; int hour; int offset; };
  // POSIX zone strings count hours west of UTC, so CET-1 lies one hour east and EST5 five hours
  // west, while the offset column counts minutes east.
  const Case cases[] = {
      {"UTC0", summer, 12, 0},
      {"CET-1CEST,M3.5.0,M10.5.0/3", summer, 14, 120},
      {"CET-1CEST,M3.5.0,M10.5.0/3", winter, 13, 60},
      {"EST5EDT,M3.2.0,M11.1.0", summer, 8, -240},
      {"EST5EDT,M3.2.0,M11.1.0", winter, 7, -300},
  };
  for (const Case& c : cases) {
    TzGuard tz(c.tz);
    const LocalTime t = ToLocal(c.utc, 42);
    EXPECT_EQ(t.hour, c.hour) << c.tz;
    EXPECT_EQ(t.hundredths, 42);
    EXPECT_EQ(UtcOffsetMinutes(c.utc), c.offset) << c.tz;
    EXPECT_EQ(FromLocal(t), c.utc) << c.tz;
  }
  TzGuard tz("CET-1CEST,M3.5.0,M10.5.0/3");
  const LocalTime t = ToLocal(summer);
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 7);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.weekday, 1);   // Monday
  // Days count from 0, and the leap year 2024 has 31+29+31+30+31+30 = 182 days before July.
  EXPECT_EQ(t.yearday, 182);
  const LocalTime u = ToUtc(summer);
  EXPECT_EQ(u.hour, 12);
  EXPECT_EQ(u.minute, 0);
}

TEST(LocalTimeTest, FromLocalRejectsImpossibleDates) {
  TzGuard tz("UTC0");
  LocalTime t;
  t.year = 2023; t.month = 2; t.day = 29;
  EXPECT_EQ(FromLocal(t), -1);
  t.year = 2024;
  EXPECT_EQ(FromLocal(t), 1709164800);
  // 77 is out of range for all five fields; the year is left out because FromLocal sets no limits
  // on it.
  for (auto bad : {&LocalTime::month, &LocalTime::day, &LocalTime::hour, &LocalTime::minute, &LocalTime::second}) {
    LocalTime x = t;
    x.*bad = 77;
    EXPECT_EQ(FromLocal(x), -1);
  }
}

}  // namespace
}  // namespace qor::platform::clock
