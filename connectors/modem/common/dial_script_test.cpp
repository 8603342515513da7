// Dial scripts: the connect and disconnect parts against a simulated Hayes
// modem on a pty pair, and the finer points on a scripted line.
#include "connectors/modem/common/dial_script.h"

#include <gtest/gtest.h>
#include <cstdlib>

#include <algorithm>

#include "connectors/modem/common/testing/fake_line.h"
#include "connectors/modem/common/testing/hayes_modem.h"
#include "platform/clock/clock.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"

namespace qor::connectors::modem {
namespace {

namespace clk = platform::clock;
namespace fs = platform::fs;
namespace serial = platform::serial;
using testing::FakeLine;
using testing::HayesModem;

// Six lines up to "M" connect and four after it hang up. The two-second delays around "+++" give
// the modem the silence it needs to take it as an escape to command mode and not as data.
const char kTenLines[] =
    "B\r\nT\"ATZ\"\r\nR5\"OK\"\r\nC\"ATDT\"\r\nE60\r\nM\r\nD2\r\nS\"+++\"\r\nD2\r\nT\"ATH0\"\r\n";

// Runs every test once per dialect over a real serial port object. line_ holds references to log_
// and abort_ and so is declared after them.
class ScriptOnPty : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(modem_.Device().empty());
    // Must be set before Port::Open, which finds the simulated modem's device as port 5 through
    // it.
    portEnv_.emplace("QOR_COM5", modem_.Device());
    // Drops the eight characters of the time and the "> " after it, so that tests compare the bare
    // message.
    log_.SetSink([this](const std::string& l) { shown_.push_back(l.substr(10)); });
    // Several of the messages expected below are written with Debug and would not show otherwise.
    log_.SetDebug(true);
    std::string error;
    port_ = serial::Port::Open(5, {2400, 8, serial::Parity::kNone, 1, serial::Flow::kXonXoff}, {}, &error);
    ASSERT_TRUE(port_) << error;
    line_.Attach(port_.get());
  }
  void TearDown() override { portEnv_.reset(); }
  // Compares whole messages, so "Timeout" and " Timeout", or "Closing Port" with and without its
  // last space, count as different.
  bool Shown(const std::string& text) const {
    return std::find(shown_.begin(), shown_.end(), text) != shown_.end();
  }

  HayesModem modem_;
  fs::testing::ScratchDir dir_;
  std::vector<std::string> shown_;
  ModemLog log_;
  serial::AbortSignal abort_;
  std::unique_ptr<serial::Port> port_;
  ModemLine line_{log_, abort_};
  std::optional<platform::testing::ScopedEnv> portEnv_;
};

TEST_P(ScriptOnPty, TenLineScriptConnectsAndHangsUp) {
  dir_.Write("USA.SCR", kTenLines);
  DialScript script(GetParam(), line_, log_);
  ASSERT_EQ(script.Open(dir_.File("USA.SCR")), 0);
  EXPECT_EQ(script.RunConnectPart("5551234"), DialScript::Connect::kReachedM);
  script.Close();
  // Closing the script closes the file alone; the call stays up.
  EXPECT_TRUE(modem_.Connected());
  EXPECT_EQ(modem_.Commands(), (std::vector<std::string>{"ATZ", "ATDT5551234"}));
  // What the "B" command sends: fifteen backspaces and a return.
  EXPECT_NE(modem_.Received().find(std::string(15, '\b') + "\r"), std::string::npos);
  script.RunDisconnectPart();
  // The script is done once its bytes are written, while the modem may take them later; this
  // allows up to 100 x 20 ms = 2 seconds.
  for (int i = 0; i < 100 && modem_.Commands().size() < 3; ++i) clk::Sleep(20);
  EXPECT_EQ(modem_.Commands().back(), "ATH0");
  EXPECT_FALSE(modem_.Connected());
  for (const char* text : {"Initializing modem", "Clearing Buffer", "Transmitting : ATZ", "Wanting      : OK(max 5 sec)",
                           "Dialing      : 5551234", "Wanting      : CONNECT(max 60 sec)",
                           "Delay        : 2 sec", "Sending      : +++", "Transmitting : ATH0"})
    EXPECT_TRUE(Shown(text)) << text;
  // The two dialects word the last message differently by one space.
  EXPECT_TRUE(Shown(GetParam() == Dialect::kMcilink ? "Closing Port" : "Closing Port "));
  EXPECT_FALSE(Shown(" Timeout"));
}

TEST_P(ScriptOnPty, NoConnectGoesToTheDisconnectPart) {
  // A busy answer holds no CONNECT, so the two seconds of "E2" run out.
  modem_.SetAnswers({HayesModem::Answer::kBusy});
  dir_.Write("USA.SCR", "T\"ATZ\"\r\nR5\"OK\"\r\nC\"ATDT\"\r\nE2\r\nT\"ATI\"\r\nM\r\nT\"ATH\"\r\n");
  DialScript script(GetParam(), line_, log_);
  ASSERT_EQ(script.Open(dir_.File("USA.SCR")), 0);
  EXPECT_EQ(script.RunConnectPart("1"), DialScript::Connect::kFailed);
  script.Close();
  EXPECT_TRUE(Shown(" Timeout"));
  line_.ClearFailure();
  script.RunDisconnectPart();
  for (int i = 0; i < 100 && modem_.Commands().size() < 3; ++i) clk::Sleep(20);
  // "ATI" after E is never sent: the connect part ended at the failure.
  EXPECT_EQ(modem_.Commands(), (std::vector<std::string>{"ATZ", "ATDT1", "ATH"}));
}

// Three attempts of one second find nothing, and each miss sends one return. The step then sets
// the failure flag again, which both dialects report as kFailed.
TEST_P(ScriptOnPty, WaitWithThreeAttemptsSendsThreeReturns) {
  dir_.Write("W.SCR", "W3\"READY\"\r\nM\r\n");
  DialScript script(GetParam(), line_, log_);
  ASSERT_EQ(script.Open(dir_.File("W.SCR")), 0);
  EXPECT_EQ(script.RunConnectPart(""), DialScript::Connect::kFailed);
  EXPECT_TRUE(line_.Failure());
  EXPECT_TRUE(Shown("Waiting for  : READY (max 3 sec)"));
  // Gives the modem up to 50 x 20 ms = 1 second to take in the last return.
  for (int i = 0; i < 50 && modem_.Received().size() < 3; ++i) clk::Sleep(20);
  EXPECT_EQ(modem_.Received(), "\r\r\r");
}

INSTANTIATE_TEST_SUITE_P(BothDialects, ScriptOnPty, ::testing::Values(Dialect::kMcilink, Dialect::kPagelink));

// The finer points, on a scripted line and a manual clock.
class ScriptOnFakeLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Deadlines are computed from the installed clock, so it has to be in place before any wait
    // begins.
    clk::Install(&clock_);
    log_.SetSink([this](const std::string& l) { shown_.push_back(l.substr(10)); });
    line_.Attach(&fake_);
  }
  // clock_ dies with the fixture; left installed, it would be used by later tests after its end.
  void TearDown() override { clk::Install(nullptr); }
  // Writes the text as a script, runs its connect part with the number 555 and closes it. line_
  // and fake_ carry over between calls in one test, including a failure flag and the written
  // bytes.
  DialScript::Connect Run(const std::string& text, Dialect dialect = Dialect::kMcilink) {
    dir_.Write("T.SCR", text);
    DialScript script(dialect, line_, log_);
    EXPECT_EQ(script.Open(dir_.File("T.SCR")), 0);
    DialScript::Connect c = script.RunConnectPart("555");
    script.Close();
    return c;
  }
  clk::ManualClock clock_;
  fs::testing::ScratchDir dir_;
  std::vector<std::string> shown_;
  ModemLog log_;
  serial::AbortSignal abort_;
  FakeLine fake_;
  ModemLine line_{log_, abort_};
};

// With zero seconds the read still takes characters that are already there before it looks at the
// time left, so only the second run finds its text.
TEST_F(ScriptOnFakeLine, ReceiveWithNoTimeFailsUnlessTheTextIsWaiting) {
  EXPECT_EQ(Run("R0\"OK\"\r\nM\r\n"), DialScript::Connect::kFailed);
  line_.ClearFailure();
  fake_.Feed("OK");
  EXPECT_EQ(Run("R0\"OK\"\r\nM\r\n"), DialScript::Connect::kReachedM);
}

TEST_F(ScriptOnFakeLine, LowerCaseAndBlankLinesDoNothing) {
  // NextLine turns the blank second line into a space, which falls through to the default case
  // like the lower-case letters.
  EXPECT_EQ(Run("t\"ATZ\"\r\n\r\ns\"X\"\r\nM\r\n"), DialScript::Connect::kReachedM);
  EXPECT_EQ(fake_.Written(), "");
}

TEST_F(ScriptOnFakeLine, CaretsDecodedExceptInTheDialCommand) {
  // "S" sends AT and a return; "C" sends its caret and M as two characters, then 555 and a return.
  // "M rest" still counts as the "M" line, since only the first letter is looked at.
  EXPECT_EQ(Run("S\"AT^M\"\r\nC\"ATDT^M\"\r\nM rest\r\n", Dialect::kPagelink), DialScript::Connect::kReachedM);
  EXPECT_EQ(fake_.Written(), "AT\rATDT^M555\r");
}

TEST_F(ScriptOnFakeLine, AScriptWithoutMEndsAtItsEnd) {
  EXPECT_EQ(Run("T\"ATZ\"\r\nD1\r\n"), DialScript::Connect::kEnded);
  EXPECT_EQ(fake_.Written(), "ATZ\r");
  // Reuses the file Run wrote. The disconnect part searches it to the end for an "M" line and
  // sends nothing, so the written bytes stay as they were.
  DialScript script(Dialect::kMcilink, line_, log_);
  ASSERT_EQ(script.Open(dir_.File("T.SCR")), 0);
  script.Close();
  script.RunDisconnectPart();   // nothing after an "M" that is not there
  EXPECT_EQ(fake_.Written(), "ATZ\r");
}

TEST_F(ScriptOnFakeLine, NumberAndQuotedArguments) {
  EXPECT_EQ(DialScript::NumberArgument("E60"), 60);
  EXPECT_EQ(DialScript::NumberArgument("R5\"OK\""), 5);
  // " sec" is cut from the end first, then the leading space is skipped. "Dx" has no digit left
  // and gives 0.
  EXPECT_EQ(DialScript::NumberArgument("D 2 sec"), 2);
  EXPECT_EQ(DialScript::NumberArgument("Dx"), 0);
  EXPECT_EQ(DialScript::QuotedArgument("T\"ATZ\" comment"), "ATZ");
  // A single quote mark is no argument, so the text after it is not returned.
  EXPECT_EQ(DialScript::QuotedArgument("T\"ATZ"), "");
}

TEST_F(ScriptOnFakeLine, AFailedStepDoesNotFailTheStepsAfterIt) {
  // The hang-up: a wait that times out, then the modem's OK after ATH0.
  for (Dialect d : {Dialect::kMcilink, Dialect::kPagelink}) {
    shown_.clear();
    fake_.Discard();
    // Beginning with "M", the script consists of a disconnect part alone.
    dir_.Write("H.SCR", "M\r\nR1\"NO SUCH\"\r\nT\"ATH0\"\r\nR3\"OK\"\r\n");
    DialScript script(d, line_, log_);
    ASSERT_EQ(script.Open(dir_.File("H.SCR")), 0);
    line_.ClearFailure();
    // Answers the return that ends ATH0 with an OK 100 ms later, in time for the "R3" step.
    fake_.OnWrite([this](std::uint8_t c) {
      if (c == '\r') fake_.Feed("OK\r\n", 100);
    });
    script.RunDisconnectPart();
    fake_.OnWrite({});
    // One time-out belongs to "NO SUCH". A second would mean that its failure had carried over to
    // the wait for OK.
    EXPECT_EQ(std::count(shown_.begin(), shown_.end(), "Timeout"), 1) << ::testing::PrintToString(shown_);
  }
  // The connect part: a send that failed is logged, the wait after it still waits.
  fake_.Discard();
  shown_.clear();
  line_.SetPutTimeout(1);
  // With no room in the output, each of the two characters of "AT" gives up after its one-second
  // time-out and sets the failure flag. Run uses kMcilink here, the dialect in which a failed send
  // does not end the script.
  fake_.SetRoom(false);
  fake_.Feed("OK", 1500);
  EXPECT_EQ(Run("S\"AT\"\r\nR5\"OK\"\r\nM\r\n"), DialScript::Connect::kReachedM) << ::testing::PrintToString(shown_);
  EXPECT_TRUE(std::find(shown_.begin(), shown_.end(), " Timeout") != shown_.end());
}

TEST_F(ScriptOnFakeLine, TheConnectPartHasABound) {
  // A modem that chatters but never says OK: each character within its
  // time-out, the whole initialisation not.
  for (int i = 0; i < 1000; ++i) fake_.Feed("x", i * 1000);
  line_.SetStepLimit(20, "Initializing modem");
  std::int64_t start = clock_.MonotonicMillis();
  EXPECT_EQ(Run("T\"ATZ\"\r\nR5\"OK\"\r\nM\r\n"), DialScript::Connect::kFailed);
  line_.ClearStepLimit();
  // Twenty seconds of limit and one of tolerance, measured on the manual clock.
  EXPECT_LE(clock_.MonotonicMillis() - start, 21000);
  EXPECT_TRUE(std::find(shown_.begin(), shown_.end(), "Initializing modem took longer than 20 sec") != shown_.end());
}

}  // namespace
}  // namespace qor::connectors::modem
