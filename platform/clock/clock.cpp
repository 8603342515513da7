// The system clock, the manual clock of tests, and local time conversions.
#include "platform/clock/clock.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace qor::platform::clock {

namespace {

class SystemClock : public Clock {
 public:
  std::int64_t Now() override {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  std::int64_t NowMillis() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  std::int64_t MonotonicMillis() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Sleep(std::int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 std::int64_t deadlineMonotonicMs, const std::function<bool()>& pred) override {
    // The deadline counts milliseconds from steady_clock's own epoch, the same count
    // MonotonicMillis returns, so MonotonicMillis() + 30 becomes a time point 30 ms ahead. A value
    // from NowMillis would land at an unrelated moment.
    const std::chrono::steady_clock::time_point deadline{std::chrono::milliseconds(deadlineMonotonicMs)};
    return cv.wait_until(lock, deadline, pred);
  }
};

// Built on first use, so Current() already works while other static objects are being constructed.
SystemClock& System() {
  static SystemClock clock;
  return clock;
}

// Null means no clock is installed, and Current() then falls back to System(). The pointer is not
// owned: nothing here deletes it, so an installed clock must outlive its use.
std::atomic<Clock*> g_installed{nullptr};

// tzset and the conversions share glibc's zone state; $TZ is read afresh each time.
std::mutex& TzMutex() {
  static std::mutex mu;
  return mu;
}

LocalTime FromTm(const struct tm& tm, int hundredths) {
  LocalTime t;
  // struct tm counts years from 1900 and months from 0: July 2024 arrives as 124 and 6.
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.hundredths = hundredths;
  t.weekday = tm.tm_wday;
  t.yearday = tm.tm_yday;
  return t;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m indexes the table unchecked and must be 1..12; FromLocal tests the month first. February
  // gives 29 for 2024 and 28 for 2023.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

Clock& Current() {
  Clock* c = g_installed.load(std::memory_order_acquire);
  return c ? *c : System();
}

void Install(Clock* clock) { g_installed.store(clock, std::memory_order_release); }

LocalTime ToLocal(std::int64_t utcSeconds, int hundredths) {
  const time_t t = static_cast<time_t>(utcSeconds);
  struct tm tm = {};
  {
    std::lock_guard<std::mutex> lock(TzMutex());
    // localtime_r need not look at $TZ itself, so without this call a changed zone could go
    // unnoticed.
    tzset();
    localtime_r(&t, &tm);
  }
  return FromTm(tm, hundredths);
}

LocalTime ToUtc(std::int64_t utcSeconds) {
  const time_t t = static_cast<time_t>(utcSeconds);
  struct tm tm = {};
  gmtime_r(&t, &tm);
  return FromTm(tm, 0);
}

std::int64_t FromLocal(const LocalTime& t) {
  // mktime would quietly turn 30 February into a day in March, so impossible fields are refused
  // first. The month test must stay ahead of DaysInMonth.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) || t.hour < 0 ||
      t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59) {
    return -1;
  }
  struct tm tm = {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // -1 lets mktime decide from the zone rules whether summer time applies. With 0, 14:00 in a
  // Central European July would be read as standard time and give 13:00 UTC instead of 12:00.
  tm.tm_isdst = -1;
  time_t result;
  {
    std::lock_guard<std::mutex> lock(TzMutex());
    tzset();
    result = mktime(&tm);
  }
  // mktime gives -1 for 1969-12-31 23:59:59 UTC too; that moment is not one
  // the system ever names, so -1 stays "invalid".
  return static_cast<std::int64_t>(result);
}

int UtcOffsetMinutes(std::int64_t utcSeconds) {
  const time_t t = static_cast<time_t>(utcSeconds);
  struct tm tm = {};
  {
    std::lock_guard<std::mutex> lock(TzMutex());
    tzset();
    localtime_r(&t, &tm);
  }
  // tm_gmtoff is in seconds and includes summer time: 7200 gives 120, -18000 gives -300.
  return static_cast<int>(tm.tm_gmtoff / 60);
}

LocalTime LocalNow() {
  const std::int64_t ms = Current().NowMillis();
  // Rounds down, where plain division would round towards zero, so the hundredths never turn
  // negative: -1 ms gives second -1 and 99 hundredths.
  const std::int64_t sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return ToLocal(sec, static_cast<int>((ms - sec * 1000) / 10));
}

ManualClock::ManualClock(std::int64_t utcSeconds) : millis_(utcSeconds * 1000) {}

std::int64_t ManualClock::Now() {
  std::lock_guard<std::mutex> lock(mu_);
  return millis_ >= 0 ? millis_ / 1000 : -((-millis_ + 999) / 1000);
}

std::int64_t ManualClock::NowMillis() {
  std::lock_guard<std::mutex> lock(mu_);
  return millis_;
}

std::int64_t ManualClock::MonotonicMillis() {
  std::lock_guard<std::mutex> lock(mu_);
  return monotonic_;
}

void ManualClock::Sleep(std::int64_t ms) {
  Advance(ms);
  // A polling loop on this clock must not starve the threads it waits for.
  std::this_thread::yield();
}

// mu_ is held only while the fields are copied, never while pred runs: pred may call Now() on this
// clock, which takes the same non-recursive mutex.
bool ManualClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            std::int64_t deadlineMonotonicMs, const std::function<bool()>& pred) {
  for (;;) {
    if (pred()) return true;
    std::int64_t now, step, real;
    {
      std::lock_guard<std::mutex> g(mu_);
      now = monotonic_;
      step = stepMs_;
      real = stepRealMicros_;
    }
    if (now >= deadlineMonotonicMs) return pred();
    // Real time for others to run (and notify); then time moves on.
    if (cv.wait_for(lock, std::chrono::microseconds(real), pred)) return true;
    // The last step is cut to what remains: with 2500 ms left and a step of 1000, the clock moves
    // 1000, 1000 and 500.
    Advance(std::min(step, deadlineMonotonicMs - now));
  }
}

void ManualClock::Advance(std::int64_t ms) {
  // Refusing negative steps keeps the monotonic count from running back.
  if (ms <= 0) return;
  std::lock_guard<std::mutex> lock(mu_);
  millis_ += ms;
  monotonic_ += ms;
}

void ManualClock::SetUtc(std::int64_t utcSeconds, int millis) {
  std::lock_guard<std::mutex> lock(mu_);
  millis_ = utcSeconds * 1000 + millis;
}

void ManualClock::SetWaitStep(std::int64_t simulatedMs, std::int64_t realMicros) {
  std::lock_guard<std::mutex> lock(mu_);
  // A step of 0 would keep WaitUntil looping at the same moment for as long as pred stays false,
  // so the least step is 1 ms.
  stepMs_ = simulatedMs > 0 ? simulatedMs : 1;
  stepRealMicros_ = realMicros > 0 ? realMicros : 0;
}

}  // namespace qor::platform::clock
