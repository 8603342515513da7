/*
 * Runs the log, the file routines, the error texts and the single-instance owner against real
 * files in a scratch folder and checks what they leave behind. The ServiceLogTest cases share a
 * fixture that installs a manual clock for the process and points a receiver's log at
 * SMTPRECV.LOG, with level 2, no console copy and the usual, throwing form. A case that needs
 * other settings configures the log again, which also closes its open file. The plain TEST cases
 * call pure functions or make their own objects.
 */
#include "transports/common/service.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <regex>
#include <set>
#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"
#include "transports/common/pairs.h"

namespace qor::transports {
namespace {

namespace fs = platform::fs;
using platform::clock::LocalTime;
using platform::fs::testing::ScratchDir;

// A program's log, pointed at a fresh file and a known clock.
class ServiceLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::Install(&clock_);
    Configure(2, false);
  }
  void TearDown() override {
    // Closes the log file and drops the hook, which may point at locals of a test body that has
    // ended. The clock is uninstalled next, while clock_ still exists.
    log_.Configure(ServiceLog::Config());
    platform::clock::Install(nullptr);
  }
  void Configure(int debugLevel, bool console, std::function<void()> before = {}) {
    ServiceLog::Config config;
    config.program = ServiceProgram::kSmtpRecv;
    config.logFile = dir_.File("SMTPRECV.LOG");
    config.debugLevel = debugLevel;
    config.toConsole = console;
    config.beforeEachLine = std::move(before);
    log_.Configure(config);
  }
  std::string LogText() const { return dir_.Read("SMTPRECV.LOG"); }

  ScratchDir dir_;
  platform::clock::ManualClock clock_{1798381509};
  // Declared last and so destroyed first, before the folder its file lies in.
  ServiceLog log_;   // this test's own
};

TEST(ServiceLogs, TwoProgramsInOneProcessEachWriteTheirOwnLog) {
  ScratchDir dir;
  ServiceLog recv, send;
  auto configure = [&](ServiceLog& log, ServiceProgram program, const char* file, int level) {
    ServiceLog::Config config;
    config.program = program;
    config.logFile = dir.File(file);
    config.debugLevel = level;
    config.toConsole = false;
    log.Configure(config);
  };
  configure(recv, ServiceProgram::kSmtpRecv, "SMTPRECV.LOG", 2);
  configure(send, ServiceProgram::kSmtpSend, "SMTPSEND.LOG", 5);
  recv.PrintF(31, 0, "from recv");
  send.PrintF(5, 0, "from send");
  recv.PrintF(31, 4, "recv detail");   // above its own level
  // Level 4 passes here because this log was given 5, while the other log's 2 drops the same
  // level.
  send.PrintF(5, 4, "send detail");
  // A file routine's failure goes to the log it is given.
  EXPECT_THROW(FileOpen(send, 7, dir.File("missing"), 1), ServiceExit);
  const std::string recvText = dir.Read("SMTPRECV.LOG");
  const std::string sendText = dir.Read("SMTPSEND.LOG");
  EXPECT_NE(recvText.find("[MA] "), std::string::npos) << recvText;
  EXPECT_NE(recvText.find("from recv"), std::string::npos) << recvText;
  for (const char* other : {"from send", "detail", "Error opening file"}) {
    EXPECT_EQ(recvText.find(other), std::string::npos) << other;
  }
  for (const char* own : {"from send", "send detail", "Error opening file"}) {
    EXPECT_NE(sendText.find(own), std::string::npos) << own;
  }
  EXPECT_EQ(sendText.find("from recv"), std::string::npos) << sendText;
}

// Indexes are picked where the programs differ: 6 is a plain slot for the receiver and the queue
// thread for the sender, and 30 is the listener for one and just a number for the other. 29 is the
// receiver's last slot, right below the listener.
TEST(ServiceLogLine, TagsOfEachProgram) {
  struct Case {
    ServiceProgram program;
    int index;
    const char* tag;
  } cases[] = {
      {ServiceProgram::kSmtpRecv, 31, "[MA] "}, {ServiceProgram::kSmtpRecv, 30, "[LT] "},
      {ServiceProgram::kSmtpRecv, 0, "[ 0] "},  {ServiceProgram::kSmtpRecv, 29, "[29] "},
      {ServiceProgram::kSmtpRecv, 6, "[ 6] "},  {ServiceProgram::kSmtpSend, 5, "[MA] "},
      {ServiceProgram::kSmtpSend, 6, "[LI] "},  {ServiceProgram::kSmtpSend, 7, "[FI] "},
      {ServiceProgram::kSmtpSend, 3, "[ 3] "},  {ServiceProgram::kSmtpSend, 30, "[30] "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ServiceLogTag(c.program, c.index), c.tag) << c.index;
  }
}

// The text "\n" is one byte long, so EndLine puts in CR without testing the byte before it, which
// is the prefix's blank; the result is the same line as for an empty text.
TEST(ServiceLogLine, DateThenTextThenExactlyOneCrLf) {
  LocalTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 4;
  t.hour = 5;
  t.minute = 6;
  // The 59 must not show up in a line, as this form stops at the minute.
  t.second = 59;
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"Started", "[MA] 2026-03-04 05.06 Started\r\n"},
      {"Started\n", "[MA] 2026-03-04 05.06 Started\r\n"},
      {"Started\r\n", "[MA] 2026-03-04 05.06 Started\r\n"},
      {"Started\r", "[MA] 2026-03-04 05.06 Started\r\r\n"},   // last character kept
      {"", "[MA] 2026-03-04 05.06 \r\n"},
      {"\n", "[MA] 2026-03-04 05.06 \r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatServiceLogLine("[MA] ", t, c.text), c.line) << c.text;
  }
}

TEST_F(ServiceLogTest, LevelFilterFileAndConsole) {
  int touched = 0;
  Configure(0, true, [&] { ++touched; });
  testing::internal::CaptureStdout();
  log_.PrintF(31, -1, "progress %d%%", 50);   // console only
  log_.PrintF(31, 1, "dropped");              // neither
  log_.PrintF(3, 0, "kept");                  // both
  std::string console = testing::internal::GetCapturedStdout();

  // An empty tag and text leave the date, a blank and CR LF; cutting the last two bytes gives the
  // part both lines share. It can be built after the fact because the installed clock supplies the
  // same minute.
  std::string prefix = FormatServiceLogLine("", platform::clock::LocalNow(), "");
  prefix.resize(prefix.size() - 2);   // the date part
  EXPECT_EQ(LogText(), "[ 3] " + prefix + "kept\r\n");
  EXPECT_EQ(console, "[MA] " + prefix + "progress 50%\r\n[ 3] " + prefix + "kept\r\n");
  EXPECT_EQ(touched, 3);   // the dial-up line is kept up for dropped lines too
}

TEST_F(ServiceLogTest, LinesAreAppendedAndTheLogStaysReadableBetweenThem) {
  dir_.Write("SMTPRECV.LOG", "older line\r\n");
  log_.PrintF(31, 0, "one");
  // Another program reads the log (and could even write it) between lines.
  fs::File reader;
  // Read and write access is asked for while the log still holds its handle, so this open fails
  // unless that handle was opened with kDenyNone.
  ASSERT_EQ(fs::Open(dir_.File("SMTPRECV.LOG"), fs::Access::kReadWrite, fs::Share::kDenyNone,
                     fs::Disposition::kOpenExisting, &reader),
            fs::kOk);
  reader.Close();
  log_.PrintF(31, 0, "two\n");
  std::vector<std::string> lines = SplitPairLines(LogText());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "older line");
  EXPECT_NE(lines[1].find("one"), std::string::npos);
  EXPECT_NE(lines[2].find("two"), std::string::npos);
}

TEST_F(ServiceLogTest, KeptLogAppendsAtTheTrueEndAndFollowsItsName) {
  log_.PrintF(31, 0, "one");
  auto only = [&](const char* text) {
    std::vector<std::string> lines = SplitPairLines(LogText());
    // Looks for a NUL too, because a write at the old offset of an emptied file leaves a gap that
    // reads as zero bytes.
    return lines.size() == 1 && lines[0].ends_with(text) && LogText().find('\0') == std::string::npos;
  };
  // Emptied by someone else: the next line is the first, with no hole before it.
  fs::File emptier;
  // Empties the same file under the log's open handle. The name still leads to it, so the log
  // keeps the handle, and append mode is what brings the next line to the start.
  ASSERT_EQ(fs::Open(dir_.File("SMTPRECV.LOG"), fs::Access::kWrite, fs::Share::kDenyNone,
                     fs::Disposition::kCreateAlways, &emptier),
            fs::kOk);
  emptier.Close();
  log_.PrintF(31, 0, "two");
  EXPECT_TRUE(only(" two")) << LogText();
  // Removed, or replaced by another file: the lines go to the file that
  // has the name.
  ASSERT_EQ(fs::Remove(dir_.File("SMTPRECV.LOG")), fs::kOk);
  // The name is gone, so LogFileReady closes the old handle and creates the file again; otherwise
  // the line would go to the removed file.
  log_.PrintF(31, 0, "three");
  EXPECT_TRUE(only(" three")) << LogText();
  ASSERT_EQ(fs::WriteFileAtomic(dir_.File("SMTPRECV.LOG"), "fresh\r\n"), fs::kOk);
  log_.PrintF(31, 0, "four");
  std::vector<std::string> lines = SplitPairLines(LogText());
  ASSERT_EQ(lines.size(), 2u) << LogText();
  EXPECT_EQ(lines[0], "fresh");
  EXPECT_TRUE(lines[1].ends_with(" four"));
}

TEST_F(ServiceLogTest, LineTimesFollowTheChangeToSummerTime) {
  // Central European time, one hour ahead of UTC and two from the last Sunday of March. Set before
  // the first line, since the offset found then is reused within its quarter hour.
  platform::testing::ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  clock_.SetUtc(1774745940);   // 2026-03-29 00:59 UTC, a minute before the change
  log_.PrintF(31, 0, "before");
  // Advance takes milliseconds. This step goes from 1774745940 / 900 = 1971939 to 1774746000 / 900
  // = 1971940, a new quarter hour, so LocalNow looks the offset up again: 01:00 UTC plus 120
  // minutes is 03.00. A kept offset of 60 would print 02.00.
  clock_.Advance(60 * 1000);
  log_.PrintF(31, 0, "after");
  std::vector<std::string> lines = SplitPairLines(LogText());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[MA] 2026-03-29 01.59 before");
  EXPECT_EQ(lines[1], "[MA] 2026-03-29 03.00 after");
}

TEST_F(ServiceLogTest, ConcurrentThreadsNeverInterleaveLines) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] {
      // The thread number goes in as index and as text, so a line pieced together from two threads
      // shows up as a tag that does not match.
      for (int i = 0; i < 50; ++i) log_.PrintF(t, 0, "thread %d line %d %s", t, i, std::string(300, 'x').c_str());
    });
  }
  for (auto& t : threads) t.join();
  std::string text = LogText();
  std::vector<std::string> lines = SplitPairLines(text);
  ASSERT_EQ(lines.size(), 400u);
  std::regex whole(R"(\[ (\d)\] \d{4}-\d\d-\d\d \d\d\.\d\d thread (\d) line (\d+) x{300})");
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << "a broken line: " << line.substr(0, 60);
    EXPECT_EQ(m[1], m[2]);
    seen.insert(m[2].str() + "/" + m[3].str());
  }
  // 8 threads times 50 lines, each pair of thread and line number once: with 400 lines in the file
  // this rules out both lost and doubled ones.
  EXPECT_EQ(seen.size(), 400u);
  // Every line is CR LF terminated: as many CR LF pairs as lines.
  std::size_t crlf = 0;
  for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++crlf;
  EXPECT_EQ(crlf, 400u);
}

TEST_F(ServiceLogTest, UnwritableLogIsSkippedButConsoleStillGetsTheLine) {
  ServiceLog::Config config;
  config.program = ServiceProgram::kSmtpSend;
  // kOpenAlways can create the file but not its missing folder, so LogFileReady fails for this
  // line; Write then skips the file without an error and goes on to the console.
  config.logFile = dir_.File("missing-dir/SMTPSEND.LOG");
  config.toConsole = true;
  log_.Configure(config);
  testing::internal::CaptureStdout();
  log_.PrintF(5, 0, "still shown");
  std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("[MA] "), std::string::npos);
  EXPECT_NE(console.find("still shown\r\n"), std::string::npos);
}

TEST_F(ServiceLogTest, ReadLineKeepsLfAndStopsAtMaxOrEnd) {
  dir_.Write("a.txt", "first\nsecond line\nabc");
  fs::File f = FileOpen(log_, 1, dir_.File("a.txt"), 1);
  std::string buf;
  EXPECT_EQ(FileReadLine(log_, 1, buf, 100, f), 1);
  EXPECT_EQ(buf, "first\n");
  // A max of 6 cuts the line before its LF. The next call must give the rest, " line\n", which
  // works only if the handle was put back at byte 12.
  EXPECT_EQ(FileReadLine(log_, 1, buf, 6, f), 1);
  EXPECT_EQ(buf, "second");
  EXPECT_EQ(FileReadLine(log_, 1, buf, 100, f), 1);
  EXPECT_EQ(buf, " line\n");
  EXPECT_EQ(FileReadLine(log_, 1, buf, 100, f), 1);
  EXPECT_EQ(buf, "abc");
  EXPECT_EQ(FileReadLine(log_, 1, buf, 100, f), 0);
  EXPECT_EQ(buf, "");
  FileClose(log_, 1, f);
}

TEST_F(ServiceLogTest, ReadLineLeavesTheHandleJustAfterTheLine) {
  dir_.Write("b.txt", "one\r\ntwo\r\nrest");
  fs::File f = FileOpen(log_, 1, dir_.File("b.txt"), 1);
  std::string buf;
  // This call asks for 100 bytes, more than the file's 14, though the line is just 5 of them.
  // ReadAll goes on from the handle's position, so it finds the other 9 only if the handle was
  // moved back.
  ASSERT_EQ(FileReadLine(log_, 1, buf, 100, f), 1);
  std::string rest;
  ASSERT_EQ(f.ReadAll(&rest), fs::kOk);
  EXPECT_EQ(rest, "two\r\nrest");
  FileClose(log_, 1, f);
}

TEST_F(ServiceLogTest, WriteLineEndsLfLinesWithCrLfOnly) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"text\n", "text\r\n"}, {"text\r\n", "text\r\n"}, {"text", "text"},
      {"\n", "\r\n"},         {"", ""},                 {"a\nb", "a\nb"},
  };
  std::string expected;
  fs::File f = FileOpen(log_, 2, dir_.File("w.txt"), 2);
  for (Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(FileWriteLine(log_, 2, text, f), 1);
    EXPECT_EQ(text, c.out) << "the caller's buffer";
    expected += c.out;
  }
  FileClose(log_, 2, f);
  EXPECT_EQ(dir_.Read("w.txt"), expected);
}

TEST_F(ServiceLogTest, RenameNeverReplaces) {
  dir_.Write("old", "old data");
  dir_.Write("new", "new data");
  EXPECT_EQ(FileRename(log_, 0, dir_.File("old"), dir_.File("new")), 0);
  EXPECT_EQ(dir_.Read("old"), "old data");
  EXPECT_EQ(dir_.Read("new"), "new data");
  EXPECT_EQ(LogText(), "");   // nothing logged
  EXPECT_EQ(FileRename(log_, 0, dir_.File("old"), dir_.File("third")), 1);
  EXPECT_EQ(dir_.Read("third"), "old data");
  EXPECT_FALSE(fs::Exists(dir_.File("old")));
}

TEST_F(ServiceLogTest, FailuresLogTheirLineAndThrowTheErrorExit) {
  dir_.Write("busy", "x");
  fs::File holder = FileOpen(log_, 4, dir_.File("busy"), 1);   // no sharing: others are refused
  struct Case {
    std::function<void()> call;
    std::string logged;
  } cases[] = {
      {[&] { FileOpen(log_, 7, dir_.File("nothing"), 1); },
       "Error opening file (" + (dir_.File("nothing")) + ") for reading: "},
      {[&] { FileOpen(log_, 7, dir_.File("no-dir/x"), 2); },
       "Error opening file (" + (dir_.File("no-dir/x")) + ") for writing: "},
      {[&] { FileOpen(log_, 7, dir_.File("busy"), 1); },
       "Error opening file (" + (dir_.File("busy")) + ") for reading: "},
      {[&] { FileDelete(log_, 7, dir_.File("nothing")); }, "Could not remove file: "},
      {[&] { FileRename(log_, 7, dir_.File("nothing"), dir_.File("else")); }, "Could not rename file: "},
  };
  for (Case& c : cases) {
    // Each case starts with no log file, so the text read below is its own failure alone; the log
    // notices the missing name and makes a new file.
    fs::Remove(dir_.File("SMTPRECV.LOG"));
    // Caught by hand and not with EXPECT_THROW, so that the thread index in the exit can be
    // checked.
    try {
      c.call();
      ADD_FAILURE() << "no error exit for " << c.logged;
    } catch (const ServiceExit& e) {
      EXPECT_EQ(e.Index(), 7);
    }
    std::string log = LogText();
    EXPECT_EQ(log.rfind("[ 7] ", 0), 0u) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 3), ")\r\n") << log;   // "... (code)"
  }
  FileClose(log_, 4, holder);
}

// The reporting form (the Notes connector's): the same failures are logged
// and the work goes on with a closed handle; a failed write is not logged and
// says so in its result.
TEST_F(ServiceLogTest, ReportingFormLogsAndGoesOn) {
  ServiceLog::Config config = log_.GetConfig();
  config.fileFailures = FileFailures::kReport;
  log_.Configure(config);
  dir_.Write("busy", "x");
  fs::File holder = FileOpen(log_, 4, dir_.File("busy"), 1);
  struct Case {
    std::string path;
    int mode;
    std::string logged;
  } cases[] = {
      {dir_.File("nothing"), 1, "Error opening file (" + (dir_.File("nothing")) + ") for reading: "},
      {dir_.File("no-dir/x"), 2, "Error opening file (" + (dir_.File("no-dir/x")) + ") for writing: "},
      {dir_.File("busy"), 1, "Error opening file (" + (dir_.File("busy")) + ") for reading: "},
  };
  for (Case& c : cases) {
    fs::Remove(dir_.File("SMTPRECV.LOG"));
    fs::File f;
    EXPECT_NO_THROW(f = FileOpen(log_, 7, c.path, c.mode)) << c.logged;
    EXPECT_FALSE(f.IsOpen()) << c.logged;
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    // Filled beforehand to show that a failed read still clears the buffer.
    std::string line = "x";
    EXPECT_EQ(FileReadLine(log_, 7, line, 256, f), 0);
    EXPECT_EQ(line, "");
    EXPECT_NE(LogText().find("Error reading from file: "), std::string::npos) << LogText();
  }
  // Removed so that an empty LogText below proves the failed write logged nothing; holder was
  // opened with mode 1, which is why that write fails.
  fs::Remove(dir_.File("SMTPRECV.LOG"));
  std::string text = "line\n";
  EXPECT_EQ(FileWriteLine(log_, 7, text, holder), 0) << "a handle opened for reading takes no line";
  EXPECT_EQ(LogText(), "") << "write failures go to the console only";
  EXPECT_NO_THROW(FileClose(log_, 4, holder));
  EXPECT_EQ(dir_.Read("busy"), "x");
}

TEST(ServiceLogLine, TimeOfDayForm) {
  LocalTime t;
  t.hour = 5;
  t.minute = 6;
  t.second = 7;
  EXPECT_EQ(FormatTimeOfDayLogLine(t, "Exporting users"), "05.06.07 Exporting users\r\n");
  EXPECT_EQ(FormatTimeOfDayLogLine(t, "Waiting\n"), "05.06.07 Waiting\r\n");
  EXPECT_EQ(FormatTimeOfDayLogLine(t, "Done\r\n"), "05.06.07 Done\r\n");
}

TEST_F(ServiceLogTest, ExitMessagesOfEachThread) {
  struct Case {
    ServiceProgram program;
    int index;
    const char* message;
  } cases[] = {
      {ServiceProgram::kSmtpRecv, 31, "Program ended by error"},
      {ServiceProgram::kSmtpRecv, 30, "Program ended by error"},
      {ServiceProgram::kSmtpRecv, 12, "Thread 12 ended by error"},
      {ServiceProgram::kSmtpSend, 5, "Program ended by error"},
      {ServiceProgram::kSmtpSend, 6, "Thread ended by error, starting new thread"},
      {ServiceProgram::kSmtpSend, 2, "Thread 2 ended by error!"},
  };
  for (const Case& c : cases) EXPECT_EQ(ServiceExitMessage(c.program, c.index), c.message);

  // Code -1 stops LogServiceExit before PrintF. The same index with code 1 logs further down, so
  // it is the code that makes the difference.
  LogServiceExit(log_, ServiceExit(12, -1));
  EXPECT_EQ(LogText(), "");
  LogServiceExit(log_, ServiceExit(12, 1));
  EXPECT_NE(LogText().find("[12] "), std::string::npos);
  EXPECT_NE(LogText().find("Thread 12 ended by error\r\n"), std::string::npos);
  EXPECT_THROW(ExitOnError(3, 1), ServiceExit);
}

// 10047 and 10049 have texts for the receiver alone, so the sender gets the numbered form; 10004
// is not in the table and gives that form to the receiver as well.
TEST_F(ServiceLogTest, SystemAndSocketErrorTexts) {
  struct Case {
    ServiceProgram program;
    int code;
    const char* text;
  } cases[] = {
      {ServiceProgram::kSmtpRecv, 10047, "WSA:Protocol family not supported!"},
      {ServiceProgram::kSmtpSend, 10047, "WSA:Socket error (10047)"},
      {ServiceProgram::kSmtpRecv, 10049, "WSA:Can not bind to this address (or port)!"},
      {ServiceProgram::kSmtpSend, 10049, "WSA:Socket error (10049)"},
      {ServiceProgram::kSmtpSend, 10036, "WSA:Outstanding blocking call"},
      {ServiceProgram::kSmtpSend, 10057, "WSA:Socket closed by peer!"},
      {ServiceProgram::kSmtpRecv, 10093, "WSA:Nothing initialized"},
      {ServiceProgram::kSmtpRecv, 10004, "WSA:Socket error (10004)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WinsockErrorText(c.program, c.code), c.text) << c.code;
  }
  LogWinsockError(log_, 30, 10061);
  EXPECT_NE(LogText().find("[LT] "), std::string::npos);
  EXPECT_NE(LogText().find("WSA:Connection refused!\r\n"), std::string::npos);

  // Level 3, since the fixture's 2 would drop the level 3 line logged below. Done before the
  // failing open, so that closing the log file does not come between that failure and the reading
  // of its error.
  Configure(3, false);
  // The last failing call of the platform names the error.
  fs::File missing;
  ASSERT_NE(fs::Open("/no/such/folder/file", fs::Access::kRead, fs::Share::kDenyNone,
                     fs::Disposition::kOpenExisting, &missing),
            0);
  const int err = fs::LastErrno();
  ASSERT_NE(err, 0);
  LogSystemError(log_, 31, 3);
  EXPECT_NE(LogText().find("(" + std::to_string(err) + ") " + fs::ErrnoText(err)), std::string::npos);
}

// The blank inside the brackets goes as well, joining the two parts: blanks are removed wherever
// they stand, not just trimmed at the ends.
TEST(RemoveBlanks, DropsBlanksControlsAndHighBytes) {
  std::string text = " FROM: <a b@x.org>\t\r\n\x01\xe9\x7f";
  RemoveBlanks(text);
  EXPECT_EQ(text, "FROM:<ab@x.org>");
}

TEST(RunningInstance, OwnsTheTitleOrAsksTheOwnerToRestore) {
  ScratchDir dir;
  // Set before a title is taken and, being declared ahead of the owners, undone after they have
  // gone.
  platform::testing::ScopedEnv runtime("QOR_RUNTIME_DIR", dir.File("run"));

  RunningInstance instance;
  EXPECT_EQ(instance.Restore("SMTPRECV GATE1"), 1);
  platform::kernel::SingleInstance second;
  EXPECT_FALSE(second.Acquire("SMTPRECV GATE1")) << "the title is held for the program's life";
  instance.Release();

  // Another copy owns the title: we are told so and it is asked to restore.
  platform::kernel::SingleInstance other;
  ASSERT_TRUE(other.Acquire("SMTPRECV GATE2"));
  std::mutex mu;
  std::condition_variable cv;
  std::string got;
  // The listener must run before Restore sends its message. Its callback works on another thread,
  // hence mu and cv around got.
  ASSERT_TRUE(other.Listen([&](const std::string& m) {
    std::lock_guard<std::mutex> lock(mu);
    got = m;
    cv.notify_all();
  }));
  EXPECT_EQ(instance.Restore("SMTPRECV GATE2"), 0);
  std::unique_lock<std::mutex> lock(mu);
  // The condition covers a message that came before the wait began; the ten seconds only limit a
  // failing run.
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !got.empty(); }));
  EXPECT_EQ(got, "restore");
  // Stop waits for the listener thread, whose callback takes mu, so holding it here could
  // deadlock. Stop is called by hand because mu, cv and got are declared after other and would be
  // destroyed before it.
  lock.unlock();
  other.Stop();
}

// Each owner holds its own title and gives it up when it goes; two owners in
// one process do not take each other's title.
TEST(RunningInstance, EachOwnerHoldsItsTitleUntilItGoes) {
  ScratchDir dir;
  platform::testing::ScopedEnv runtime("QOR_RUNTIME_DIR", dir.File("run"));
  {
    // Both live to the end of this block; their destructors give the titles up with no call to
    // Release.
    RunningInstance recv, send;
    EXPECT_EQ(recv.Restore("SMTPRECV GATE3"), 1);
    EXPECT_EQ(send.Restore("SMTPSEND GATE3"), 1);
    for (const char* title : {"SMTPRECV GATE3", "SMTPSEND GATE3"}) {
      platform::kernel::SingleInstance probe;
      EXPECT_FALSE(probe.Acquire(title)) << title << " is still held";
    }
  }
  for (const char* title : {"SMTPRECV GATE3", "SMTPSEND GATE3"}) {
    platform::kernel::SingleInstance probe;
    EXPECT_TRUE(probe.Acquire(title)) << title << " went with its owner";
  }
}

}  // namespace
}  // namespace qor::transports
