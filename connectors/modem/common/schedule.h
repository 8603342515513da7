// The call schedule of a modem module, counted by its one-second timer: a
// call is due when more than interval x 60 ticks have passed since the last.
#pragma once

#include <atomic>
#include <string>

#include "platform/clock/clock.h"

namespace qor::connectors::modem {

class Schedule {
 public:
  // minuteDigits: 3 in mcilink ("059:05"), 2 in pagelink ("59:05").
  Schedule(int intervalMinutes, int minuteDigits) : interval_(intervalMinutes), digits_(minuteDigits) {}

  // One tick; true when the call is due (the counter starts again).
  bool Tick();
  int Counter() const { return counter_.load(); }
  // Any thread (a call that could not open its port moves the next call).
  void SetCounter(int seconds) { counter_ = seconds; }
  int Interval() const { return interval_.load(); }
  void SetInterval(int minutes) { interval_ = minutes; }

  // "Time to next call: " + minutes + ":" + seconds.
  std::string TimeToNextCall() const;
  // "Interval: " + minutes + " (min)".
  std::string IntervalText() const;

 private:
  std::atomic<int> counter_{0};
  std::atomic<int> interval_;
  int digits_;
};

// mcilink's interval: the office interval Monday to Friday from officeStart
// up to officeEnd, the night interval at other hours and at weekends.
int OfficeInterval(const platform::clock::LocalTime& now, int officeInt, int nightInt,
                   int officeStart, int officeEnd);

}  // namespace qor::connectors::modem
