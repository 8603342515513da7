// The connectors' session log: the short line form, raw to the file and
// converted in the window, nested opens, the pause window and a log that
// cannot be opened.
#include "core/connector_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/clock/clock.h"
#include "core/testing/temp_dir.h"
#include "platform/fs/fs.h"

namespace qor::core {
namespace {

namespace clk = platform::clock;

// Runs the log on a manual clock, so that stamps can be predicted, and collects each window line.
// Mapping 'a' to 'A' makes converted text differ visibly from raw text.
class ConnectorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clk::Install(&clock_);
    log_.Bind(dir_.File("CCVIMLNK.LOG"));
    log_.SetWindowSink([this](std::string_view line) { window_.emplace_back(line); });
    state_.OutputTable['a'] = 'A';
  }
  // The installed clock is a member of the fixture, so the global pointer to it is dropped before
  // the member is destroyed.
  void TearDown() override { clk::Install(nullptr); }
  // HHMM of now plus minutes.
  std::uint16_t Hhmm(int plusMinutes) {
    clk::LocalTime t = clk::LocalNow();
    // The second remainder keeps times before midnight in range: 00:00 minus 1 gives -1, then
    // 1439, which is returned as 2359.
    int m = ((t.hour * 60 + t.minute + plusMinutes) % 1440 + 1440) % 1440;
    return static_cast<std::uint16_t>(m / 60 * 100 + m % 60);
  }

  clk::ManualClock clock_{946728000 + 37};
  testing::ScratchDir dir_;
  GatewayState state_;
  ConnectorLog log_{state_};
  std::vector<std::string> window_;
};

TEST_F(ConnectorLogTest, RawToTheFileConvertedToTheWindow) {
  clk::LocalTime t = clk::LocalNow();
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d> ", t.hour, t.minute, t.second);
  // No session is open, so this line must appear in the window but not in the file compared below.
  log_.WriteLogLine("before any session");
  ASSERT_TRUE(log_.OpenSessionLog());
  ASSERT_TRUE(log_.OpenSessionLog()) << "a nested open";
  log_.WriteLogLine(std::string(300, 'a'));
  // The depth goes from 2 to 1, so "Status 11" still lands in the file.
  log_.CloseSessionLog();
  EXPECT_TRUE(log_.IsOpen()) << "the outer session still holds it";
  log_.WriteLogNumber("Status", 11);
  log_.CloseSessionLog();
  EXPECT_FALSE(log_.IsOpen());
  log_.WriteLogLine("after");
  EXPECT_EQ(testing::ReadText(dir_.File("CCVIMLNK.LOG")), std::string(stamp) + "New log file created\r\n" + stamp + std::string(300, 'a') +
                                          "\r\n" + stamp + "Status 11\r\n");
  // The lines are "before", the creation notice, the long one, the status and "after"; that puts
  // the long line at index 2.
  ASSERT_EQ(window_.size(), 5u);
  EXPECT_EQ(window_[0], std::string(stamp) + "before Any session\r\n");
  EXPECT_EQ(window_[2], std::string(stamp) + std::string(300, 'A') + "\r\n") << "never cut";
  ASSERT_TRUE(log_.OpenSessionLog());
  log_.CloseSessionLog();
  EXPECT_EQ(window_.size(), 5u) << "an existing log is appended to silently";
}

TEST_F(ConnectorLogTest, PauseWindowAndUnusableLogRefuse) {
  // With the 'a' mapping removed, the messages can be searched for as they are written in the
  // code.
  state_.OutputTable = IdentityTable();
  // One minute either side of now puts the current time inside the pause.
  state_.Settings.PauseStart = Hhmm(-1);
  state_.Settings.PauseEnd = Hhmm(1);
  EXPECT_FALSE(log_.OpenSessionLog());
  ASSERT_EQ(window_.size(), 1u);
  EXPECT_NE(window_[0].find("> QOR is inactive during this time (" + std::to_string(Hhmm(-1)) + "-" +
                            std::to_string(Hhmm(1)) + "\r\n"),
            std::string::npos)
      << window_[0];
  // The pause refuses before the file is touched, so no log is created.
  EXPECT_FALSE(platform::fs::Exists(dir_.File("CCVIMLNK.LOG")));
  state_.Settings.PauseStart = Hhmm(1);
  state_.Settings.PauseEnd = Hhmm(2);
  EXPECT_TRUE(log_.OpenSessionLog()) << "outside the window";
  log_.CloseSessionLog();

  // The directory does not exist, so opening and creating both fail and only the abort line is
  // shown.
  log_.Bind(dir_.File("missing/X.LOG"));
  window_.clear();
  EXPECT_FALSE(log_.OpenSessionLog());
  ASSERT_EQ(window_.size(), 1u);
  EXPECT_NE(window_[0].find("> Log file could not be opened. Session aborted!"), std::string::npos);
}

}  // namespace
}  // namespace qor::core
