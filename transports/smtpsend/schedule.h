// The sender's clocks: the pause window and the finger (and periodic dial-up)
// interval. Pure functions of the settings and a local time.
#pragma once

#include <cstdint>

#include "platform/clock/clock.h"
#include "transports/smtpsend/settings.h"

namespace qor::transports::smtpsend {

// Minutes until the pause window [start, end) ends, 0 outside it. The
// window's first minute itself does not pause; start == end is no window; a
// window with start > end runs over midnight.
int PauseMinutesLeft(int startMinutes, int endMinutes, const platform::clock::LocalTime& now);

// Minutes between finger runs at that local time: OFFICEINT in office hours
// (OFFICESTART <= hour < OFFICEEND) on working days, else FINGERINT. A day
// is a weekend day when its digit (Sunday 1 .. Saturday 7) is in WEEKEND.
int FingerIntervalMinutes(const Settings& s, const platform::clock::LocalTime& now);

// Seconds until the next finger run is due (0: due now); -1 when the
// interval is 0 (never due).
std::int64_t FingerSecondsLeft(const Settings& s, const platform::clock::LocalTime& local,
                               std::int64_t nowUtc, std::int64_t lastRunUtc);

}  // namespace qor::transports::smtpsend
