/*
 * Checks the date formatter against fixed second counts, then the two clock-driven forms under a
 * manual clock, a New York time zone and a German locale.
 */
#include "transports/common/gmt_date.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "platform/clock/clock.h"
#include "platform/testing/scoped_env.h"

namespace qor::transports {
namespace {

TEST(GmtDate, FormatsKnownMoments) {
  struct Case {
    std::int64_t t;
    const char* withComma;
  } cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {1798381509, "Sun, 27 Dec 2026 14:25:09 GMT"},
      {2147483647, "Tue, 19 Jan 2038 03:14:07 GMT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatGmtDateAt(c.t), c.withComma) << c.t;
  }
  EXPECT_EQ(FormatGmtDateAt(1798381509, false), "Sun 27 Dec 2026 14:25:09 GMT");
}

TEST(GmtDate, TakesTheClockAndIgnoresZoneAndLocale) {
  platform::testing::ScopedEnv zone("TZ", "America/New_York");
  std::setlocale(LC_ALL, "de_DE.UTF-8");   // English names even where installed
  platform::clock::ManualClock clock(1798381509);
  // The clock is a local object known by its address, so it has to be uninstalled before this test
  // returns. Both results are stored first and compared only after clock and locale have been put
  // back.
  platform::clock::Install(&clock);
  std::string a = FormatGmtDate();
  std::string b = FormatGmtDateNoComma();
  platform::clock::Install(nullptr);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(a, "Sun, 27 Dec 2026 14:25:09 GMT");
  EXPECT_EQ(b, "Sun 27 Dec 2026 14:25:09 GMT");
}

}  // namespace
}  // namespace qor::transports
