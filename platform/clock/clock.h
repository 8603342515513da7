// The one source of local time and of sleeps. Tests replace it with a manual
// clock so that a 1800-second wait runs in milliseconds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace qor::platform::clock {

struct LocalTime {
  int year = 1970;   // four digits
  int month = 1;     // 1..12
  int day = 1;       // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int weekday = 4;   // 0 = Sunday
  int yearday = 0;   // 0..365
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1 January 1970 UTC, and the same in milliseconds.
  virtual std::int64_t Now() = 0;
  virtual std::int64_t NowMillis() = 0;
  // A monotonic count of milliseconds, for deadlines.
  virtual std::int64_t MonotonicMillis() = 0;
  virtual void Sleep(std::int64_t ms) = 0;
  // Waits until pred() holds or the monotonic deadline passes; lock is held
  // when pred is called. Returns pred()'s last value.
  virtual bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         std::int64_t deadlineMonotonicMs, const std::function<bool()>& pred) = 0;
};

// The clock in force (the system clock unless a test installed another).
Clock& Current();
// Installs a clock; nullptr puts the system clock back. Not thread-safe
// against concurrent use: install before starting threads.
void Install(Clock* clock);

// Local time of a UTC second count (the machine's time zone, $TZ honoured).
LocalTime ToLocal(std::int64_t utcSeconds, int hundredths = 0);
LocalTime ToUtc(std::int64_t utcSeconds);
// Local calendar time -> UTC seconds (-1 when invalid).
std::int64_t FromLocal(const LocalTime& t);
// Minutes east of UTC at that moment.
int UtcOffsetMinutes(std::int64_t utcSeconds);

// Shorthands on Current().
inline std::int64_t Now() { return Current().Now(); }
inline std::int64_t MonotonicMillis() { return Current().MonotonicMillis(); }
inline void Sleep(std::int64_t ms) { Current().Sleep(ms); }
LocalTime LocalNow();

// A clock that moves only when told to, or when someone sleeps or waits on it.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::int64_t utcSeconds = 946684800);  // 2000-01-01
  std::int64_t Now() override;
  std::int64_t NowMillis() override;
  std::int64_t MonotonicMillis() override;
  void Sleep(std::int64_t ms) override;   // advances the clock by ms at once
  bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 std::int64_t deadlineMonotonicMs, const std::function<bool()>& pred) override;
  void Advance(std::int64_t ms);
  void SetUtc(std::int64_t utcSeconds, int millis = 0);
  // WaitUntil moves the clock in steps of simulatedMs, pausing realMicros of
  // real time at each so that other threads run and can make pred() true.
  // Default: 1000 ms per 200 microseconds.
  void SetWaitStep(std::int64_t simulatedMs, std::int64_t realMicros);

 private:
  std::mutex mu_;
  std::int64_t millis_;      // UTC milliseconds
  std::int64_t monotonic_ = 1000000;
  std::int64_t stepMs_ = 1000;
  std::int64_t stepRealMicros_ = 200;
};

}  // namespace qor::platform::clock
