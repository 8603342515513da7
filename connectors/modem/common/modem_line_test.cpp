// The character primitives on a manual clock and a scripted line.
#include "connectors/modem/common/modem_line.h"

#include <gtest/gtest.h>

#include "connectors/modem/common/testing/fake_line.h"
#include "platform/clock/clock.h"

namespace qor::connectors::modem {
namespace {

namespace clk = platform::clock;
using testing::FakeLine;

class Primitives : public ::testing::Test {
 protected:
  void SetUp() override {
    clk::Install(&clock_);
    log_.SetSink([this](const std::string& l) { shown_.push_back(l.substr(10)); });
    line_.Attach(&fake_);
  }
  void TearDown() override { clk::Install(nullptr); }
  std::int64_t Now() { return clock_.MonotonicMillis(); }

  clk::ManualClock clock_;
  std::vector<std::string> shown_;
  ModemLog log_;
  platform::serial::AbortSignal abort_;
  FakeLine fake_;
  ModemLine line_{log_, abort_};
};

TEST_F(Primitives, ACharacterEveryFourSecondsKeepsAFiveSecondWaitAlive) {
  std::int64_t start = Now();
  fake_.Feed("A", 4000);
  fake_.Feed("B", 8000);
  fake_.Feed("C", 12000);
  EXPECT_EQ(line_.ReadModemChar(5), 'A');
  EXPECT_EQ(line_.ReadModemChar(5), 'B');
  EXPECT_EQ(line_.ReadModemChar(5), 'C');
  EXPECT_FALSE(line_.Failure());
  EXPECT_EQ(Now() - start, 12000);
  // Then nothing: the wait ends 5 s after it began, not earlier, not later.
  EXPECT_EQ(line_.ReadModemChar(5), 0);
  EXPECT_TRUE(line_.Failure());
  EXPECT_EQ(Now() - start, 17000);
  EXPECT_TRUE(shown_.empty());   // a time-out writes no line
  // While the flag is set nothing is read, and nothing is waited for.
  fake_.Feed("D");
  EXPECT_EQ(line_.ReadModemChar(5), 0);
  EXPECT_EQ(Now() - start, 17000);
  line_.ClearFailure();
  EXPECT_EQ(line_.ReadModemChar(5), 'D');
}

TEST_F(Primitives, WaitsDoNotCareAboutMidnight) {
  clock_.SetUtc(clk::FromLocal({2026, 12, 27, 23, 59, 58, 0, 0, 0}));
  fake_.Feed("Z", 4000);
  EXPECT_EQ(line_.ReadModemChar(5), 'Z');
  std::int64_t start = Now();
  EXPECT_EQ(line_.ReadModemChar(3), 0);
  EXPECT_EQ(Now() - start, 3000);
}

TEST_F(Primitives, WaitForTextFindsTheTextWhereverItArrives) {
  const struct {
    std::string input, text;
    int result;
  } cases[] = {
      {"ABABAC", "ABAC", 0},          {"CCONNECT 2400", "CONNECT", 0},
      {"xxCONNECT", "CONNECT", 0},    {"CONNEC", "CONNECT", 1},
      {"AAB", "AB", 0},               {"ABAB", "ABAC", 1},
      {"ok\r\nOK\r\n", "OK", 0},      {"", "OK", 1},
  };
  for (const auto& c : cases) {
    FakeLine fake;
    ModemLine line(log_, abort_);
    line.Attach(&fake);
    fake.Feed(c.input);
    EXPECT_EQ(line.WaitForText(c.text, 2), c.result) << c.input << " / " << c.text;
  }
  // Other characters at a 4-second pace keep a 5-second wait for CONNECT going.
  for (int i = 1; i <= 5; ++i) fake_.Feed("x", 4000 * i);
  fake_.Feed("CONNECT", 24000);
  std::int64_t start = Now();
  EXPECT_EQ(line_.WaitForText("CONNECT", 5), 0);
  EXPECT_EQ(Now() - start, 24000);
}

TEST_F(Primitives, AbortFailsThisAndEveryLaterWaitUntilCleared) {
  fake_.Feed("ABC");
  abort_.Set();
  EXPECT_EQ(line_.ReadModemChar(5), 0);
  EXPECT_TRUE(line_.Failure());
  EXPECT_TRUE(line_.Stop());
  ASSERT_EQ(shown_, std::vector<std::string>{"Abort pressed..."});
  line_.ClearFailure();
  EXPECT_EQ(line_.WaitForText("ABC", 5), 1);
  EXPECT_EQ(shown_.size(), 2u);
  line_.ClearFailure();
  EXPECT_EQ(line_.ReadModemLine(5), "");
  abort_.Clear();
  line_.ClearFailure();
  line_.ClearStop();
  EXPECT_EQ(line_.WaitForText("ABC", 5), 0);
  EXPECT_EQ(Now(), 1000000);   // no time passed in any of it
}

TEST_F(Primitives, LinesAreCutAfter241Characters) {
  fake_.Feed(std::string(300, 'x') + "\r\n");
  EXPECT_EQ(line_.ReadModemLine(5), std::string(241, 'x'));
  EXPECT_EQ(line_.ReadModemLine(5), std::string(59, 'x'));
  // A lone LF since the last reset puts the running sum back to 0.
  line_.SetRunningSum(0);
  fake_.Feed("\n");
  EXPECT_EQ(line_.ReadModemLine(5), "");
  EXPECT_EQ(line_.RunningSum(), 0u);
  EXPECT_FALSE(line_.Failure());
  // A time-out mid-line gives an empty line.
  fake_.Feed("half a li");
  EXPECT_EQ(line_.ReadModemLine(5), "");
  EXPECT_TRUE(line_.Failure());
}

TEST_F(Primitives, SevenBitsAndTheRunningSum) {
  line_.SetSevenBit(true);
  fake_.Feed("\xC1\x42");
  EXPECT_EQ(line_.ReadModemChar(1), 'A');
  EXPECT_EQ(line_.ReadModemChar(1), 'B');
  EXPECT_EQ(line_.RunningSum(), std::uint32_t('A' + 'B'));
  EXPECT_EQ(line_.LastChar(), 'B');
}

TEST_F(Primitives, WritingWaitsForRoomBoundedByTimeOutAndAbort) {
  log_.SetDebug(true);
  line_.SendModemLine("/TURN*ZZZZ");
  EXPECT_EQ(fake_.Written(), "/TURN*ZZZZ\r\n");
  EXPECT_EQ(shown_.back(), "To comport: /TURN*ZZZZ");
  fake_.SetRoom(false);
  line_.SetPutTimeout(30);
  std::int64_t start = Now();
  line_.PutModemChar('x');
  EXPECT_TRUE(line_.Failure());
  EXPECT_EQ(Now() - start, 30000);
  line_.ClearFailure();
  abort_.Set();
  line_.PutModemChar('y');
  EXPECT_TRUE(line_.Stop());
  EXPECT_EQ(shown_.back(), "Abort pressed...");
  EXPECT_EQ(fake_.Written(), "/TURN*ZZZZ\r\n");
}

TEST_F(Primitives, TheCallHasABoundHoweverSlowlyTheFarEndSends) {
  // One byte every four seconds, for ever: each within a five-second wait.
  for (int i = 1; i <= 100; ++i) fake_.Feed("x", i * 4000);
  line_.SetCallLimit(30);
  std::int64_t start = Now();
  int read = 0;
  while (line_.ReadModemChar(5) != 0) ++read;
  EXPECT_EQ(read, 7);
  EXPECT_LE(Now() - start, 30000);
  EXPECT_TRUE(line_.CallLimitReached());
  EXPECT_EQ(shown_, std::vector<std::string>{"The call took longer than 30 sec: it ends"});
  // Past the bound every wait fails at once, and says so only once.
  line_.ClearFailure();
  EXPECT_EQ(line_.ReadModemChar(5), 0);
  EXPECT_EQ(Now() - start, 30000);
  EXPECT_EQ(shown_.size(), 1u);
  // A step bound ends a step; clearing it lets the next step wait again.
  line_.SetCallLimit(0);
  line_.ClearFailure();
  line_.SetStepLimit(6, "The answer");
  EXPECT_EQ(line_.ReadModemChar(5), 'x');
  EXPECT_EQ(line_.ReadModemChar(5), 0);
  EXPECT_EQ(shown_.back(), "The answer took longer than 6 sec");
  line_.ClearStepLimit();
  line_.ClearFailure();
  EXPECT_EQ(line_.ReadModemChar(5), 'x');
}

}  // namespace
}  // namespace qor::connectors::modem
