/*
 * Checks the call schedule, the split of the DialUp value and the loading of settings. The
 * schedule tests build UucpSettings in memory and pass made-up clock readings, so they depend on
 * neither files nor the current time. The loading tests share a fixture with a real IN and OUT
 * directory, because LoadSettingsText checks the file system even when the settings text comes
 * from memory. Most of them append a few lines to a minimal valid section and compare the returned
 * message or the resulting fields.
 */
#include "transports/uucp/settings.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"

namespace qor::transports::uucp {
namespace {

namespace clk = platform::clock;

// weekday runs from 0 for Sunday to 6 for Saturday and also moves the date, so day and weekday
// agree: 6 gives 26 December, a Saturday.
clk::LocalTime At(int weekday, int hour, int minute) {
  clk::LocalTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 20 + weekday;   // 20 Dec 2026 is a Sunday
  t.weekday = weekday;
  t.hour = hour;
  t.minute = minute;
  return t;
}

// The Monday rows pin both edges of 8-18: hour 8 is in, hour 18 is out. The others use noon, so
// that only the weekday decides.
TEST(UucpSchedule, OfficeHoursByDayAndHour) {
  UucpSettings s;   // 8-18, WeekEnd 17
  struct Case {
    int weekday, hour;
    bool office;
  } cases[] = {
      {1, 7, false}, {1, 8, true}, {1, 17, true}, {1, 18, false},   // Monday edges
      {0, 12, false},                                                // Sunday (1)
      {6, 12, false},                                                // Saturday (7)
      {5, 12, true},                                                 // Friday
  };
  for (const Case& c : cases)
    EXPECT_EQ(InOfficeHours(s, At(c.weekday, c.hour, 0)), c.office)
        << "weekday " << c.weekday << " hour " << c.hour;

  // '2' stands for weekday 1. Sunday is now an office day, which shows that the new text replaces
  // the default 17 instead of adding to it.
  s.weekEnd = "2x9";   // Monday only; other characters ignored
  EXPECT_FALSE(InOfficeHours(s, At(1, 12, 0)));
  EXPECT_TRUE(InOfficeHours(s, At(0, 12, 0)));
}

TEST(UucpSchedule, TimeToNextCall) {
  UucpSettings s;   // OfficeInt 15, Int 120
  // An arbitrary start; only the difference between the two UTC values enters the result.
  const std::int64_t last = 1'000'000;
  struct Case {
    const char* what;
    int weekday, hour, interval;
    std::int64_t elapsed;
    int h, m, sec;
  } cases[] = {
      {"office, just called", 1, 10, 120, 0, 0, 15, 0},
      {"office, 14:30 left", 1, 10, 120, 30, 0, 14, 30},
      {"office, overdue by 70 s", 1, 10, 120, 15 * 60 + 70, 0, -1, -10},
      {"night, Int 120", 1, 22, 120, 60, 1, 59, 0},
      {"weekend uses Int", 6, 12, 120, 0, 2, 0, 0},
      {"night, Int 0: no calls", 1, 22, 0, 0, -1, -1, -1},
  };
  // Only interval changes between rows, so office rows keep using officeInt 15. The overdue row
  // has 900 - 970 = -70 seconds left, hence 0, -1, -10.
  for (const Case& c : cases) {
    s.interval = c.interval;
    CallCountdown r = TimeToNextCall(s, At(c.weekday, c.hour, 0), last + c.elapsed, last);
    EXPECT_EQ(r.hours, c.h) << c.what;
    EXPECT_EQ(r.minutes, c.m) << c.what;
    EXPECT_EQ(r.seconds, c.sec) << c.what;
  }
  s.interval = 0;
  EXPECT_TRUE(TimeToNextCall(s, At(1, 22, 0), last, last).NoCalls());
  // With officeInt 0 the remaining time is 0 - 10 seconds, so the call is already due. interval is
  // still 0 here, which shows that it does not stop calls in office hours.
  s.officeInt = 0;   // a call at the first tick after the last one
  CallCountdown now = TimeToNextCall(s, At(1, 10, 0), last + 10, last);
  EXPECT_LE(now.hours, 0);
  EXPECT_LE(now.minutes, 0);
}

// The minute before and after each edge matters, because the two kinds of window treat their ends
// differently. Equal ends are tried at 10:00, which is exactly minute 600.
TEST(UucpSchedule, PauseWindow) {
  UucpSettings s;
  struct Case {
    int start, end, hour, minute;
    bool paused;
  } cases[] = {
      // 22.00-06.00, over midnight
      {22 * 60, 6 * 60, 22, 0, false}, {22 * 60, 6 * 60, 22, 1, true}, {22 * 60, 6 * 60, 3, 0, true},
      {22 * 60, 6 * 60, 6, 0, true},   {22 * 60, 6 * 60, 6, 1, false}, {22 * 60, 6 * 60, 12, 0, false},
      // 12.00-13.30, within a day
      {12 * 60, 13 * 60 + 30, 11, 59, false}, {12 * 60, 13 * 60 + 30, 12, 0, true},
      {12 * 60, 13 * 60 + 30, 13, 29, true},  {12 * 60, 13 * 60 + 30, 13, 30, false},
      // equal: never
      {600, 600, 10, 0, false},
  };
  for (const Case& c : cases) {
    s.pauseStart = c.start;
    s.pauseEnd = c.end;
    EXPECT_EQ(InPauseWindow(s, At(1, c.hour, c.minute)), c.paused)
        << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
  }
}

// count includes the program path, so a path alone gives 1 and an empty value 0. Runs of blanks
// between fields act as one separator, but a blank inside the password belongs to it, and a
// trailing line end is dropped.
TEST(UucpSettingsDialUp, FieldSplit) {
  struct Case {
    const char* value;
    int count;
    const char* entry;
    const char* user;
    const char* password;
  } cases[] = {
      {"C:\\QOR\\DIALUP.EXE Provider", 2, "Provider", "", ""},
      {"C:\\QOR\\DIALUP.EXE Provider joe", 3, "Provider", "joe", ""},
      {"C:\\QOR\\DIALUP.EXE Provider joe se cret", 4, "Provider", "joe", "se cret"},
      {"C:\\QOR\\DIALUP.EXE   Provider  joe   pw\r\n", 4, "Provider", "joe", "pw"},
      {"C:\\QOR\\DIALUP.EXE", 1, "", "", ""},
      {"", 0, "", "", ""},
  };
  for (const Case& c : cases) {
    DialUpFields f = SplitDialUpValue(c.value);
    EXPECT_EQ(f.count, c.count) << c.value;
    EXPECT_EQ(f.entry, c.entry) << c.value;
    EXPECT_EQ(f.user, c.user) << c.value;
    EXPECT_EQ(f.password, c.password) << c.value;
  }
}

// GoogleTest builds a new fixture for each test, so files written or directories removed in one
// don't reach the next.
class UucpSettingsFile : public ::testing::Test {
 protected:
  // Both directories must exist before a load, or it stops with the directory message. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(platform::fs::MakeDirectories(root_.File("mod/IN")), platform::fs::kOk);
    ASSERT_EQ(platform::fs::MakeDirectories(root_.File("mod/OUT")), platform::fs::kOk);
  }
  // extra lands in the UUCP section until it opens another one, which is how a test adds
  // XQTStartup.
  std::string Ini(const std::string& extra) {
    return "[UUCP]\nActive=ON\nDIR=" + (root_.File("mod")) + "\n" + extra;
  }
  platform::fs::testing::ScratchDir root_;
};

TEST_F(UucpSettingsFile, DefaultsAndAdjustments) {
  UucpSettings s;
  // Each line triggers an adjustment: 1 idle minute is less than 300 / 60 = 5, so it is raised,
  // and the lower-case sender must still match SMTP.
  ASSERT_EQ(LoadSettingsText(Ini("Debug=3\nDebugLevel=1\nIpTimeOut=300\nIdleTimeOut=1\n"
                                 "Sender=smtp\n[XQTStartup]\nPAUSE=22.00-6.30\n"),
                             root_.Path(), &s),
            "");
  EXPECT_EQ(s.debugLevel, 3);   // the larger of the two
  EXPECT_EQ(s.idleTimeOut, 6);  // 300 / 60 + 1
  EXPECT_TRUE(s.receiveOnly);
  EXPECT_EQ(s.pauseStart, 22 * 60);
  EXPECT_EQ(s.pauseEnd, 6 * 60 + 30);
  EXPECT_EQ(s.ipPort, 540);
  EXPECT_EQ(s.officeInt, 15);
  EXPECT_EQ(s.immediateSend, 3);
  EXPECT_EQ(s.reDialTitle, "Reestablish Connection");
  EXPECT_FALSE(s.dialUp);
  EXPECT_EQ(s.maxFileSize, 100LL * 1024 * 1024);
}

// The lower-case key shows that names match in either case. Zero must survive as it is, while -5
// gives the default.
TEST_F(UucpSettingsFile, MaxFileSize) {
  struct Case {
    const char* line;
    long long bytes;
  } cases[] = {
      {"MaxFileSize=3000\n", 3000},
      {"maxfilesize=0\n", 0},   // no bound
      {"MaxFileSize=-5\n", 100LL * 1024 * 1024},
  };
  for (const Case& c : cases) {
    UucpSettings s;
    ASSERT_EQ(LoadSettingsText(Ini(c.line), root_.Path(), &s), "");
    EXPECT_EQ(s.maxFileSize, c.bytes) << c.line;
  }
}

// The cases follow the order of the checks, each text getting one step further than the one
// before, up to the dial-up value.
TEST_F(UucpSettingsFile, StartFailures) {
  UucpSettings s;
  EXPECT_EQ(LoadSettingsText("[UUCP]\nActive=OFF\n", root_.Path(), &s),
            "UUCP Program is not active. No nead to start UUCP program.");
  EXPECT_EQ(LoadSettingsText("[UUCP]\nActive=on\n", root_.Path(), &s),
            "No DIR param in the UUCP section in qor3.ini. Can't start the UUCP program.");
  EXPECT_EQ(LoadSettingsText("[UUCP]\nActive=ON\nDIR=" + (root_.File("none")) + "\n",
                             root_.Path(), &s),
            "Could not find all UUCP directory. Can't start the UUCP program.");
  // One field after the entry is refused, and the message must show asterisks in its place, not
  // the text itself.
  EXPECT_EQ(LoadSettingsText(Ini("DialUp=C:\\DIALUP.EXE Provider  s3cret\n"), root_.Path(), &s),
            "Bad dialup values specified: C:\\DIALUP.EXE Provider ********");
  // The directory exists but holds no qor3.ini, so the file search itself fails.
  EXPECT_EQ(LoadSettings((root_.File("mod")), &s), "Could not find qor3.ini, aborting program!");
  // Comes last because the dial-up case above needs both directories to get past the directory
  // check.
  ASSERT_EQ(platform::fs::RemoveDirectory(root_.File("mod/OUT")), platform::fs::kOk);
  EXPECT_EQ(LoadSettingsText(Ini(""), root_.Path(), &s),
            "Could not find all UUCP directory. Can't start the UUCP program.");
}

TEST_F(UucpSettingsFile, DialUpModeAndLongPasswordNotShown) {
  UucpSettings s;
  ASSERT_EQ(LoadSettingsText(Ini("DialUp=C:\\DIALUP.EXE Provider\n"), root_.Path(), &s), "");
  EXPECT_TRUE(s.dialUp);
  EXPECT_EQ(s.dialEntry, "Provider");
  EXPECT_EQ(s.dialUser, "");
  // A 70-character password makes the load fail. The test then checks just the start of the
  // message and that the password is not in it.
  std::string longPw(70, 'p');
  std::string err =
      LoadSettingsText(Ini("DialUp=C:\\DIALUP.EXE Provider joe " + longPw + "\n"), root_.Path(), &s);
  EXPECT_EQ(err.rfind("Bad dialup values specified: ", 0), 0u);
  EXPECT_EQ(err.find(longPw), std::string::npos);
}

TEST_F(UucpSettingsFile, ReadsQor3IniOfTheWorkingDirectory) {
  root_.Write("qor3.ini", Ini("NodeName=gateway01\nTel=127.0.0.1\nIPPort=7540\n"));
  UucpSettings s;
  // The blanks around the path must be trimmed before the file name is joined to it. Port 7540
  // differs from the default, so it can only come from the file.
  ASSERT_EQ(LoadSettings(" " + root_.Path() + " ", &s), "");
  EXPECT_EQ(s.nodeName, "gateway01");
  EXPECT_EQ(s.ipPort, 7540);
}

TEST_F(UucpSettingsFile, CountQueuedJobsNeedsBothFiles) {
  UucpSettings s;
  ASSERT_EQ(LoadSettingsText(Ini(""), root_.Path(), &s), "");
  root_.Write("mod/OUT/QOR00001.DAT", "x");
  root_.Write("mod/OUT/QOR00001.RCP", "x");
  // Has no .RCP beside it, so it must not count.
  root_.Write("mod/OUT/QOR00002.DAT", "no envelope");
  EXPECT_EQ(CountQueuedJobs(s), 1);
  // The complete pair is still on disk; the mode alone brings the count to 0.
  s.receiveOnly = true;
  EXPECT_EQ(CountQueuedJobs(s), 0);
}

}  // namespace
}  // namespace qor::transports::uucp
