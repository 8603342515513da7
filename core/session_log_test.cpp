/*
 * Runs the session log against real files in a test gateway, with the local clock set by hand so
 * that stamps can be compared as text. The cases open the log, write through the public functions,
 * close it and read the file back. They cover creation and appending, the cut and the output
 * table, the pause window, refused opens, the interface pump and the block copy.
 */
#include "core/session_log.h"

#include <gtest/gtest.h>

#include "core/gateway_state.h"
#include "core/gateway_settings.h"
#include "core/io_error.h"
#include "core/testing/core_gateway.h"
#include "core/testing/test_ui.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace qor::core {
namespace {

namespace fs = platform::fs;
using testing::CoreGateway;
using testing::LocalClock;
using testing::TestUi;

class SessionLogTest : public ::testing::Test {
 protected:
  // OpenSessionLog uses whatever path is bound, so this has to come before the first open in each
  // test.
  void SetUp() override { gw.State().SessionLog.Bind(gw.File("GATES/SYNC.LOG")); }
  std::string Log() const { return gw.Read("GATES/SYNC.LOG"); }
  CoreGateway gw;
  LocalClock clock;
};

TEST_F(SessionLogTest, NewLogStartsWithItsCreation) {
  clock.Set(2007, 3, 5, 9, 4, 7);
  ASSERT_TRUE(OpenSessionLog(gw.State()));
  WriteLogNumber(gw.State(), "Users checked:", 12);
  CloseSessionLog(gw.State());
  EXPECT_EQ(Log(), "07-03-05 09:04:07> New log file created\r\n07-03-05 09:04:07> Users checked: 12\r\n");

  // An existing log is appended to.
  clock.Set(2010, 12, 31, 23, 59, 58);
  ASSERT_TRUE(OpenSessionLog(gw.State()));
  WriteLogLine(gw.State(), "again");
  CloseSessionLog(gw.State());
  EXPECT_NE(Log().find("\r\n10-12-31 23:59:58> again\r\n"), std::string::npos);
  // The stamp takes 19 characters, so the first creation text starts at 19; searching from 30
  // finds only a second one.
  EXPECT_EQ(Log().find("New log file created", 30), std::string::npos);
}

TEST_F(SessionLogTest, LinesAreCutAndMappedOut) {
  clock.Set(2007, 3, 5, 9, 4, 7);
  std::string table;
  // The table maps each byte to itself except 'a', which makes the mapping visible without
  // changing lengths.
  for (int i = 0; i < 256; ++i) table += static_cast<char>(i == 'a' ? 'A' : i);
  std::copy(table.begin(), table.end(), gw.State().OutputTable.begin());
  ASSERT_TRUE(OpenSessionLog(gw.State()));
  // The stamp's 19 characters and 250 letters make 269, so the cut to 255 leaves 236 letters.
  WriteLogLine(gw.State(), std::string(250, 'a'));
  CloseSessionLog(gw.State());
  const std::string log = Log();
  // Skips the creation line, which ends at the first line end.
  const std::string last = log.substr(log.find("\r\n") + 2);
  ASSERT_EQ(last.size(), 255u + 2);
  EXPECT_EQ(last.substr(0, 20), "07-03-05 09:04:07> A");
  EXPECT_EQ(last.substr(19, 236), std::string(236, 'A'));
}

TEST_F(SessionLogTest, PauseWindowEdges) {
  struct Case {
    std::uint16_t start, end;
    int now;
    bool inside;
  };
  // Each window is tried at its edges and one minute to either side where that matters; equal
  // values give no window, even at that very minute.
  const Case cases[] = {
      {800, 1730, 800, false},  {800, 1730, 801, true},   {800, 1730, 1729, true},
      {800, 1730, 1730, false}, {800, 1730, 2359, false}, {2200, 600, 2200, true},
      {2200, 600, 2359, true},  {2200, 600, 0, true},     {2200, 600, 559, true},
      {2200, 600, 600, false},  {2200, 600, 2159, false}, {0, 0, 0, false},
      {1200, 1200, 1200, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InPauseWindow(c.start, c.end, c.now), c.inside) << c.start << "-" << c.end << " at " << c.now;
}

TEST_F(SessionLogTest, InsideThePauseTheRunIsRefused) {
  gw.State().Settings.PauseStart = 2200;
  gw.State().Settings.PauseEnd = 600;
  // 2159 is one minute before the window, so the log opens and stays open for the refusal below.
  clock.Set(2007, 3, 5, 21, 59, 0);
  ASSERT_TRUE(OpenSessionLog(gw.State()));
  // Past midnight the window still holds; the refusal lands in the log
  // still open from before.
  clock.Set(2007, 3, 6, 5, 59, 30);
  EXPECT_FALSE(OpenSessionLog(gw.State()));
  CloseSessionLog(gw.State());
  EXPECT_NE(Log().find("07-03-06 05:59:30> QOR is inactive during this time (2200-600\r\n"), std::string::npos);
  // The end minute 600 is already outside the window.
  clock.Set(2007, 3, 6, 6, 0, 0);
  EXPECT_TRUE(OpenSessionLog(gw.State()));
}

TEST_F(SessionLogTest, UnusableLogRefusesTheRun) {
  clock.Set(2007, 3, 5, 9, 4, 7);
  gw.State().SessionLog.Bind(gw.File("NO/SUCH/DIR/SYNC.LOG"));
  EXPECT_FALSE(OpenSessionLog(gw.State()));
  EXPECT_FALSE(gw.State().SessionLog.IsOpen());
  WriteLogLine(gw.State(), "nowhere");   // nothing open: ignored

  gw.State().SessionLog.Bind(gw.File("GATES/SYNC.LOG"));
  gw.Write("GATES/SYNC.LOG", "old\r\n");
  fs::File other;
  // This handle denies other writers, so OpenAppend fails with the file present and no new log is
  // created.
  ASSERT_EQ(fs::Open(gw.File("GATES/SYNC.LOG"), fs::Access::kWrite, fs::Share::kDenyWrite,
                     fs::Disposition::kOpenExisting, &other), 0);
  EXPECT_FALSE(OpenSessionLog(gw.State()));
  other.Close();
  // The refusal text isn't in the file either, because the log is closed when it is written.
  EXPECT_EQ(Log(), "old\r\n");
}

TEST_F(SessionLogTest, MailLinesLetTheInterfaceBreathe) {
  TestUi ui;
  ASSERT_TRUE(OpenSessionLog(gw.State()));
  // Counted after the log is open, so only the three lines below can add to it.
  const int before = ui->PumpCount();
  WriteLogLine(gw.State(), "From: someone");
  WriteLogLine(gw.State(), "Subject: hello");
  WriteLogLine(gw.State(), "Other");
  EXPECT_EQ(ui->PumpCount() - before, 2);
}

TEST_F(SessionLogTest, CopyFileOrHaltCopiesOrReports) {
  clock.Set(2007, 3, 5, 9, 4, 7);
  ASSERT_TRUE(OpenSessionLog(gw.State()));
  std::string data;
  // 5000 bytes need two full blocks of 2048 and a last one of 904, which checks that a partial
  // block is written at its own length.
  for (int i = 0; i < 5000; ++i) data += static_cast<char>(i * 7);
  gw.Write("GATES/FILES/A.BDY", data);
  CopyFileOrHalt(gw.State(), gw.File("GATES/FILES/A.BDY"), gw.File("GATES/FILES/B.ATT"));
  EXPECT_EQ(gw.Read("GATES/FILES/B.ATT"), data);

  // A missing source: logged with the code after two blanks, and raised.
  const std::string missing = gw.File("GATES/FILES/NONE.BDY");
  try {
    CopyFileOrHalt(gw.State(), missing, gw.File("GATES/FILES/C.ATT"));
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.Code(), 2);
  }
  // The source is opened first, so its failure leaves no empty destination behind.
  EXPECT_FALSE(gw.Exists("GATES/FILES/C.ATT"));
  // The log stays open for the caller to go on with.
  ASSERT_TRUE(gw.State().SessionLog.IsOpen());

  // A destination another program holds.
  fs::File held;
  // Holding the destination with all sharing denied makes the copy's exclusive open fail.
  ASSERT_EQ(fs::Open(gw.File("GATES/FILES/B.ATT"), fs::Access::kRead, fs::Share::kDenyAll,
                     fs::Disposition::kOpenExisting, &held), 0);
  EXPECT_THROW(CopyFileOrHalt(gw.State(), gw.File("GATES/FILES/A.BDY"), gw.File("GATES/FILES/B.ATT")), IoError);
  held.Close();
  // The failed open must not have emptied the file, though the copy asks for kCreateAlways.
  EXPECT_EQ(gw.Read("GATES/FILES/B.ATT"), data);
  CloseSessionLog(gw.State());

  const std::string log = Log();
  // One blank comes from the caller's text and one from WriteLogNumber.
  EXPECT_NE(log.find("> CopyFile: Error opening " + missing + "  2\r\n"), std::string::npos);
  EXPECT_NE(log.find("> CopyFile: Error opening " + gw.File("GATES/FILES/B.ATT") + "  5\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qor::core
