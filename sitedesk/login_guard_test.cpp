#include "sitedesk/login_guard.h"

#include <gtest/gtest.h>

namespace qor::sitedesk {
namespace {

// An attacker who tries again the moment he is let in, for `ms`: how many
// guesses he gets, the first five included.
int GuessesWithin(LoginGuard& guard, const std::string& address, std::int64_t start, std::int64_t ms) {
  int guesses = 0;
  for (std::int64_t now = start; now < start + ms;) {
    const std::int64_t wait = guard.Admit(address, now);
    if (wait != 0) {
      now = wait;
      continue;
    }
    guard.Failed(address, now);
    ++guesses;
    now += 5;   // the reply's round trip
  }
  return guesses;
}

TEST(LoginGuardTest, AfterFiveFailuresAtMostTenGuessesAMinute) {
  LoginGuard guard;
  const int first = GuessesWithin(guard, "10.0.0.9", 1000, 1000);
  EXPECT_EQ(first, 5);
  for (int minute = 0; minute < 3; ++minute)
    EXPECT_LE(GuessesWithin(guard, "10.0.0.9", 2000 + minute * 60000, 60000), 10) << minute;
  // Another address is not held back.
  EXPECT_EQ(guard.Admit("10.0.0.10", 200000), 0);
}

TEST(LoginGuardTest, WaitsGrowToThirtySecondsAndAQuietMinuteForgets) {
  EXPECT_EQ(LoginGuard::WaitAfter(4), 0);
  EXPECT_EQ(LoginGuard::WaitAfter(5), 2000);
  EXPECT_EQ(LoginGuard::WaitAfter(8), 16000);
  EXPECT_EQ(LoginGuard::WaitAfter(9), 30000);
  EXPECT_EQ(LoginGuard::WaitAfter(400), 30000);
  LoginGuard guard;
  for (int i = 0; i < 5; ++i) guard.Failed("a", 1000);
  EXPECT_EQ(guard.Admit("a", 1500), 3000);
  EXPECT_EQ(guard.Admit("a", 3000), 0);
  // Parallel attempts: the one let in holds the turn; a passing one gives it back.
  EXPECT_GT(guard.Admit("a", 3001), 3001);
  guard.Passed("a", 3002);
  EXPECT_EQ(guard.Admit("a", 3003), 0);
  EXPECT_EQ(guard.Admit("a", 1000 + LoginGuard::kWindowMs + 1), 0);
  for (int i = 0; i < 4; ++i) guard.Failed("a", 100000);
  EXPECT_EQ(guard.Admit("a", 100001), 0);
}

}  // namespace
}  // namespace qor::sitedesk
