/*
 * Works out the pause left from minutes of the local day, and the wait for the next finger run
 * from an interval chosen afresh at each call.
 */
#include "transports/smtpsend/schedule.h"

namespace qor::transports::smtpsend {

int PauseMinutesLeft(int s, int e, const platform::clock::LocalTime& now) {
  int t = now.hour * 60 + now.minute;
  if (s < e) return (s < t && t < e) ? e - t : 0;
  if (s > e) {
    // A window from 22:00 to 06:00 seen at 23:00 leaves 360 + 1440 - 1380 = 420 minutes.
    if (t > s) return e + 1440 - t;
    if (t < e) return e - t;
  }
  return 0;
}

int FingerIntervalMinutes(const Settings& s, const platform::clock::LocalTime& now) {
  char digit = static_cast<char>('1' + now.weekday);
  bool weekend = s.weekend.find(digit) != std::string::npos;
  bool office = !weekend && s.officeStart <= now.hour && now.hour < s.officeEnd;
  return office ? s.officeInt : s.fingerInt;
}

std::int64_t FingerSecondsLeft(const Settings& s, const platform::clock::LocalTime& local,
                               std::int64_t nowUtc, std::int64_t lastRunUtc) {
  int interval = FingerIntervalMinutes(s, local);
  if (interval == 0) return -1;
  std::int64_t left = static_cast<std::int64_t>(interval) * 60 + lastRunUtc - nowUtc;
  // Negative means never due, so an overdue run has to become 0.
  return left < 0 ? 0 : left;
}

}  // namespace qor::transports::smtpsend
