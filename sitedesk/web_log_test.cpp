/*
 * Checks the web server's log line format, level filter, file output and locking against a clock
 * that stands still. The fixture installs that clock and works out the one time stamp that the
 * expected lines share. Tests of the file read it back from a scratch directory, with the console
 * copy off; the last one listens through the observer instead.
 */
#include "sitedesk/web_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/testing/scratch_dir.h"

namespace qor::sitedesk {
namespace {

namespace clk = platform::clock;

class WebLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clk::Install(&clock_);
    // Converted to local time as the log does, so the expected stamp holds in whatever time zone
    // the test runs.
    clk::LocalTime t = clk::ToLocal(clock_.Now());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d.%02d.%02d ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    stamp_ = buf;
  }
  // The installed clock is a member of the fixture, so it must be uninstalled before the fixture
  // is destroyed.
  void TearDown() override { clk::Install(nullptr); }

  clk::ManualClock clock_{1798416309};
  std::string stamp_;
  platform::fs::testing::ScratchDir dir_;
};

TEST_F(WebLogTest, LineForms) {
  struct Case {
    int tag;
    std::string text, line;
  } cases[] = {
      {kProgramTag, "Program started. Press 'q' to quit", stamp_ + "Program started. Press 'q' to quit\r\n"},
      {12, "Thread 12 ended by error", "[12] " + stamp_ + "Thread 12 ended by error\r\n"},
      {0, "ends in LF\n", "[0] " + stamp_ + "ends in LF\r\n"},
      {0, "ends in CR LF\r\n", "[0] " + stamp_ + "ends in CR LF\r\n"},
      // What a client sent cannot start a line of its own.
      {3, "URL[/x\r\n[0] 2026-01-01 forged]", "[3] " + stamp_ + "URL[/x??[0] 2026-01-01 forged]\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatWebLogLine(c.tag, c.text), c.line) << c.text;
  // "[5] " takes 4 characters, the stamp 20 and CR LF 2, which leaves 1974 of the 5000 x's; the
  // cut falls on the text, never on the line end.
  std::string longLine = FormatWebLogLine(5, std::string(5000, 'x'));
  EXPECT_EQ(longLine.size(), kMaxLogLine);
  EXPECT_EQ(longLine.substr(longLine.size() - 3), "x\r\n");
}

TEST_F(WebLogTest, LevelsAndTheFile) {
  dir_.Write("GATES/keep", "");
  WebLogger log(dir_.Path(), false);
  log.Log(kProgramTag, 0, "level 0");
  // Dropped, as 3 is above the initial debug level 0; the same level passes once the level is 3.
  log.Log(kProgramTag, 3, "trace");
  log.SetDebugLevel(3);
  log.LogF(7, 3, "trace %d", 2);
  EXPECT_EQ(dir_.Read("GATES/SITEDESK.LOG"), stamp_ + "level 0\r\n[7] " + stamp_ + "trace 2\r\n");
}

TEST_F(WebLogTest, LinesOfManyThreadsStayWhole) {
  dir_.Write("GATES/keep", "");
  WebLogger log(dir_.Path(), false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) log.Log(t, 0, std::string(300, char('a' + t)));
    });
  for (std::thread& t : threads) t.join();
  std::string text = dir_.Read("GATES/SITEDESK.LOG");
  std::size_t lines = 0;
  for (std::size_t pos = 0; pos < text.size(); ++lines) {
    std::size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(pos, end - pos);
    char c = line.back();
    // Each thread writes its own letter, so a tail of 300 equal letters shows that no other
    // thread's text got in.
    EXPECT_EQ(line.substr(line.size() - 300), std::string(300, c));
    pos = end + 2;
  }
  EXPECT_EQ(lines, 400u);
}

TEST_F(WebLogTest, MissingLogDirectoryLosesOnlyTheFileCopy) {
  WebLogger log(dir_.File("nowhere"), false);
  std::vector<std::string> seen;
  log.SetObserver([&](const std::string& l) { seen.push_back(l); });
  log.Log(kProgramTag, 0, "still seen");
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace qor::sitedesk
