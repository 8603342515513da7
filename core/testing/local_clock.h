// A manual clock installed for the object's lifetime, set by local time.
// The system clock is back however the test ends, even by a failed ASSERT.
#pragma once

#include "platform/clock/clock.h"

namespace qor::core::testing {

class LocalClock {
 public:
  LocalClock() { platform::clock::Install(&clock_); }
  ~LocalClock() { platform::clock::Install(nullptr); }
  LocalClock(const LocalClock&) = delete;
  LocalClock& operator=(const LocalClock&) = delete;
  // Fails the test when the local time does not exist.
  void Set(int year, int month, int day, int hour, int minute, int second, int millis = 0);
  platform::clock::ManualClock& Clock() { return clock_; }

 private:
  platform::clock::ManualClock clock_;
};

}  // namespace qor::core::testing
