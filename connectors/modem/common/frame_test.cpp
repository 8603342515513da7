// The frame's plain parts: the log view text, the log file, the text-file
// operations, the settings keys and the schedule.
#include <gtest/gtest.h>

#include "connectors/modem/common/modem_log.h"
#include "connectors/modem/common/modem_module.h"
#include "connectors/modem/common/schedule.h"
#include "connectors/modem/common/settings_keys.h"
#include "connectors/modem/common/text_file.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"

namespace qor::connectors::modem {
namespace {

namespace fs = platform::fs;
namespace clk = platform::clock;

// The 2000 lines hold nearly 57,000 characters, far more than the view keeps. Old lines must go
// from behind the first one, while the newest stays.
TEST(ModemLogView, KeepsAbout16000CharactersAndItsFirstLine) {
  LogMemo memo;
  memo.Append("first line of the call");
  std::size_t removed = 0;
  for (int i = 0; i < 2000; ++i) removed += memo.Append("line " + std::to_string(i) + std::string(20, '.'));
  EXPECT_GT(removed, 0u);
  EXPECT_EQ(memo.Lines().front(), "first line of the call");
  EXPECT_EQ(memo.Lines().back(), "line 1999" + std::string(20, '.'));
  // Allows for one line above the limit: the longest here has 29 characters before its line end.
  EXPECT_LE(memo.Length(), LogMemo::kLimit + 40);
  // The stored length and the text it describes must agree, or trimming would drift.
  EXPECT_EQ(memo.Length(), memo.Text().size());
}

// Walks one log file through being missing, held and released. While one ModemLog has it open,
// another must be refused, and closing frees it again.
TEST(ModemLogFile, ExclusiveWhileOpenCreatedWhenMissing) {
  fs::testing::ScratchDir dir;
  std::vector<std::string> shown;
  ModemLog log;
  log.SetSink([&](const std::string& l) { shown.push_back(l); });
  log.SetPath(dir.File("QOR3MCI.LOG"));
  log.Write("before any call");   // only the view: no file is open
  ASSERT_TRUE(log.Open());
  log.Write("in the call");
  // A second copy of the module finds the log taken.
  ModemLog second;
  second.SetPath(dir.File("QOR3MCI.LOG"));
  EXPECT_FALSE(second.Open());
  log.Close();
  // The same object that was refused succeeds once the first log is closed; a refusal leaves no
  // lasting state.
  EXPECT_TRUE(second.Open());
  second.Close();
  std::string text = dir.Read("QOR3MCI.LOG");
  // Lines written while the log is closed are not kept back for the file.
  EXPECT_EQ(text.find("before any call"), std::string::npos);
  EXPECT_NE(text.find("> New log file created\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("> in the call\r\n"), std::string::npos);
  ASSERT_GE(shown.size(), 3u);
  // The time takes eight characters with a colon at index 2, and "> " follows; other tests cut ten
  // characters for that reason.
  EXPECT_EQ(shown[0].substr(2, 1), ":");
  EXPECT_EQ(shown[0].substr(8), "> before any call");

  // Unlike second, this log has a sink, so the message of a refused Open can be compared.
  ModemLog third;
  std::vector<std::string> thirdShown;
  third.SetSink([&](const std::string& l) { thirdShown.push_back(l.substr(10)); });
  third.SetPath(dir.File("QOR3MCI.LOG"));
  ASSERT_TRUE(log.Open());
  EXPECT_FALSE(third.Open());
  EXPECT_EQ(thirdShown.back(), "Log file could not be opened. Session aborted!");
  log.Close();
  // A folder that is not there is no "file not found": nothing is created.
  third.SetPath(dir.File("GATES/MCIMAIL/QOR3MCI.LOG"));
  thirdShown.clear();
  EXPECT_FALSE(third.Open());
  EXPECT_EQ(thirdShown, std::vector<std::string>{"Log file could not be opened. Session aborted!"});
}

// Takes one file through missing, created, read and erased. The operations return 0 or an error
// code, and errors are logged even with debug off.
TEST(ModemTextFiles, OperationsLogAsTheModulesDo) {
  fs::testing::ScratchDir dir;
  std::vector<std::string> shown;
  ModemLog log;
  log.SetSink([&](const std::string& l) { shown.push_back(l.substr(10)); });
  TextFile f(dir.File("A.TXT"));
  EXPECT_EQ(OpenTextFile(f, log), 2);
  EXPECT_EQ(shown.back(), "Error Opening file:" + dir.File("A.TXT") + " (File not found)");
  // From here on the debug messages appear as well, among them the "Handle" lines.
  log.SetDebug(true);
  ASSERT_EQ(CreateTextFile(f, log), 0);
  // The handle message comes after this one, so it is last but one.
  EXPECT_EQ(shown[shown.size() - 2], "Creating text file: " + dir.File("A.TXT"));
  // Only the beginning is compared, because the handle's number can differ from run to run.
  EXPECT_EQ(shown.back().rfind("Handle: ", 0), 0u);
  f.WriteLine("one");
  // Mixes the three line ends, CR LF, CR and LF, and leaves the last line without one; ReadLine
  // must split at each and still deliver "five".
  f.Write("two\r\nthree\rfour\nfive");
  EXPECT_EQ(CloseTextFile(f, log), 0);
  ASSERT_EQ(OpenTextFile(f, log), 0);
  EXPECT_EQ(shown.back().rfind("Handle:", 0), 0u);
  std::vector<std::string> lines;
  for (std::string l; f.ReadLine(&l);) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "five"}));
  EXPECT_EQ(EraseTextFile(f, log), 0);
  EXPECT_FALSE(fs::Exists(dir.File("A.TXT")));
  // The file is gone by now, so the same call reports code 2.
  EXPECT_EQ(EraseTextFile(f, log), 2);
  EXPECT_EQ(shown.back(), "Error erasing file: " + dir.File("A.TXT") + " (File not found)");
  EXPECT_EQ(IoErrorText(32), "Sharing Violation");
  EXPECT_EQ(IoErrorText(100), "Reading outside the file");
  EXPECT_EQ(IoErrorText(103), "File not open");
  // A code without a text of its own is shown as its number.
  EXPECT_EQ(IoErrorText(5), "Error # 5");
}

TEST(ModemSettingsKeys, ValuesFromTheNormalisedLineOrAsRead) {
  // The key must be followed directly by "=": a longer key that begins the same way does not
  // match, nor does a bare key.
  EXPECT_TRUE(KeyMatches("INT=30", "INT"));
  EXPECT_FALSE(KeyMatches("INTERVAL=30", "INT"));
  EXPECT_FALSE(KeyMatches("INT", "INT"));
  EXPECT_EQ(ValueFromNormalised("TEL=555/666", "TEL"), "555/666");
  // Four characters are dropped, the key's three and one more. Here they are "Tel="; in the
  // indented line below they are " Tel", which leaves " = 555".
  EXPECT_EQ(ValueFromLine("Tel=555 1234", "TEL"), "555 1234");
  // Columns count from the start of the line as read.
  EXPECT_EQ(ValueFromLine(" Tel = 555", "TEL"), " = 555");
  int n = 0;
  EXPECT_TRUE(ParseWholeNumber("17", &n));
  EXPECT_EQ(n, 17);
  // A trailing space makes the parse fail, so callers such as NumberArgument strip the text first.
  EXPECT_FALSE(ParseWholeNumber("17 ", &n));
  EXPECT_FALSE(ParseWholeNumber("", &n));
  EXPECT_FALSE(ParseWholeNumber("x", &n));
}

// Sets just the fields the schedule cases vary; weekday counts from 0 for Sunday to 6 for
// Saturday.
clk::LocalTime At(int weekday, int hour, int minute) {
  clk::LocalTime t;
  t.weekday = weekday;
  t.hour = hour;
  t.minute = minute;
  return t;
}

TEST(ModemSchedule, OfficeHoursWeekendsAndTheCountdown) {
  // The calls pass a day interval of 15, a night interval of 120 and office hours from 8 to 17.
  // The start hour belongs to the day and the end hour to the night; weekends use the night
  // interval at noon too.
  const struct {
    clk::LocalTime now;
    int expected;
  } cases[] = {
      {At(1, 16, 59), 15},   // Monday before OFFICEEND
      {At(1, 17, 0), 120},   // at OFFICEEND the night interval
      {At(5, 8, 0), 15},     // Friday from OFFICESTART
      {At(5, 7, 59), 120},
      {At(6, 12, 0), 120},   // Saturday
      {At(0, 12, 0), 120},   // Sunday
  };
  for (const auto& c : cases)
    EXPECT_EQ(OfficeInterval(c.now, 15, 120, 8, 17), c.expected) << c.now.weekday << " " << c.now.hour;

  // The second argument sets the digits of the minutes. After 55 ticks of 60 minutes, 3600 - 55 =
  // 3545 seconds remain, shown as 059:05 or 59:05.
  Schedule mci(60, 3), paging(60, 2);
  for (int i = 0; i < 55; ++i) {
    EXPECT_FALSE(mci.Tick());
    paging.Tick();
  }
  EXPECT_EQ(mci.TimeToNextCall(), "Time to next call: 059:05");
  EXPECT_EQ(paging.TimeToNextCall(), "Time to next call: 59:05");
  EXPECT_EQ(mci.IntervalText(), "Interval: 60 (min)");
  Schedule once(1, 3);
  for (int i = 0; i < 60; ++i) EXPECT_FALSE(once.Tick());
  EXPECT_TRUE(once.Tick());   // more than interval x 60 ticks
  // The tick that comes due also restarts the count.
  EXPECT_EQ(once.Counter(), 0);
  // With an interval of 0 the first tick is already more than 0.
  Schedule always(0, 3);
  EXPECT_TRUE(always.Tick());
}

// A module whose call only counts itself.
class CountingModule : public ModemModule {
 public:
  CountingModule() : ModemModule(0, 3) {}
  // A call runs this class's RunCall and touches its members, so it must be stopped here, before
  // they are destroyed; the base destructor would be too late.
  ~CountingModule() override { StopCall(10000); }
  int calls = 0;
  bool goOn = true;

 protected:
  bool RunCall() override {
    ++calls;
    Log().Write("in the call");
    return goOn;
  }
};

// The results are checked right after Tick and Immediate without waiting, so the test relies on
// the call being over when they return.
TEST(ModemModuleTimer, ADueTickStartsTheCallAndAnEndingCallCanEndTheProgram) {
  CountingModule m;
  int ended = 0;
  m.SetEndHandler([&] { ++ended; });
  m.Log().Write("before");
  m.Tick();   // interval 0: the first tick is already past it
  EXPECT_EQ(m.calls, 1);
  EXPECT_EQ(m.Label1(), "Calling");
  EXPECT_TRUE(m.ImmediateEnabled());
  EXPECT_FALSE(m.AbortEnabled());
  // The view was cleared when the call started.
  ASSERT_EQ(m.Memo().Lines().size(), 1u);
  EXPECT_EQ(m.Memo().Lines()[0].substr(8), "> in the call");
  // RunCall now returns false, which is what asks for the end of the program after the next call.
  m.goOn = false;
  m.Immediate();
  EXPECT_EQ(m.calls, 2);
  EXPECT_TRUE(m.EndRequested());
  // Two calls were made, and the handler ran for the second alone.
  EXPECT_EQ(ended, 1);
  m.Abort();   // no call runs: nothing to abort
  EXPECT_TRUE(m.ImmediateEnabled());
}

}  // namespace
}  // namespace qor::connectors::modem
