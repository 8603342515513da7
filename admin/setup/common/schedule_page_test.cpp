/*
 * Pins down the text conversions behind the scheduler, dialer and tracking pages, without showing
 * a window. The schedule tests go from shown to stored values and back, including midnight, empty
 * fields and texts that are no time. The dialer tests compose a command line, read it back and
 * check which field gets named when a value cannot go into that line. Field names are compared
 * with their colon, as the page labels them.
 */
#include "admin/setup/common/schedule_page.h"

#include <gtest/gtest.h>

#include "admin/setup/common/dialup_line.h"

namespace qor::admin::setup {
namespace {

TEST(SetupSchedulePage, ShownTimesStoreAsBareHours) {
  struct Case {
    const char* shown;
    const char* stored;
  };
  // The two 12 o'clock cases matter most: 12.00am must store as 0 and 12.00pm as 12, so the hour
  // cannot be copied or raised by 12 blindly.
  const Case cases[] = {{"8.00am", "8"}, {"08.00", "8"}, {"6.00pm", "18"}, {"12.00am", "0"},
                        {"12.00pm", "12"}, {"23.00", "23"}};
  for (const Case& c : cases) EXPECT_EQ(TimeTextToHour(c.shown), c.stored) << c.shown;
}

TEST(SetupSchedulePage, StoredHoursShowInTheHourMode) {
  EXPECT_EQ(HourToTimeText("8", "08.00", 24), "08.00");
  EXPECT_EQ(HourToTimeText("8", "08.00", 12), "8.00am");
  EXPECT_EQ(HourToTimeText("18", "18.00", 12), "6.00pm");
  // An empty stored hour takes the fallback, here 18.00, which differs from the 08.00 used by the
  // cases around it.
  EXPECT_EQ(HourToTimeText("", "18.00", 24), "18.00");
  EXPECT_EQ(HourToTimeText("08", "08.00", 24), "08.00");
  EXPECT_EQ(HourToTimeText("x", "08.00", 24), "08.00");   // no time: the default
}

TEST(SetupSchedulePage, SpinStepsWrapAtMidnight) {
  EXPECT_EQ(StepTimeText("23.00", 1, 24), "00.00");
  EXPECT_EQ(StepTimeText("00.00", -1, 24), "23.00");
  // Crossing noon has to change the suffix as well as the hour.
  EXPECT_EQ(StepTimeText("11.00am", 1, 12), "12.00pm");
}

TEST(SetupSchedulePage, WeekendDigitsRoundTrip) {
  // No weekend day gives an empty text, which is also what a page loaded from empty values saves.
  EXPECT_EQ(WeekendDigits({}), "");
  std::array<bool, 7> days = WeekendDays("71");
  EXPECT_TRUE(days[0]);
  EXPECT_TRUE(days[6]);
  EXPECT_FALSE(days[3]);
  EXPECT_EQ(WeekendDigits(days), "17");   // Sunday first, whatever the stored order
}

TEST(SetupSchedulePage, EmptyFieldsSaveTheirDefaults) {
  // Loading from empty values fills in the defaults, so the three fields are cleared afterwards to
  // make the save supply its own.
  SchedulePage page = LoadSchedulePage({}, 24);
  EXPECT_EQ(page.start, "08.00");
  EXPECT_EQ(page.end, "18.00");
  page.officeInt.clear();
  page.nightInt.clear();
  page.messages.clear();
  const ScheduleValues v = SaveSchedulePage(page);
  // The start was shown as 08.00 but is stored without its zero and minutes.
  EXPECT_EQ(v.officeStart, "8");
  EXPECT_EQ(v.officeEnd, "18");
  EXPECT_EQ(v.officeInt, "15");
  EXPECT_EQ(v.nightInt, "120");
  EXPECT_EQ(v.immediateSend, "1");
  EXPECT_EQ(v.weekend, "");
}

// Each composed line must read back into the same connection, login and password, so the blanks
// between the parts have to survive.
TEST(SetupDialUpLine, ComposeAndReadBack) {
  struct Case {
    bool pap;
    const char* login;
    const char* password;
    const char* line;
  };
  const Case cases[] = {
      {false, "", "", "C:\\QOR\\DIALUP.EXE ISP"},
      {true, "joe", "pw", "C:\\QOR\\DIALUP.EXE ISP joe pw"},
      {true, "", "", "C:\\QOR\\DIALUP.EXE ISP  "},   // two blanks
  };
  for (const Case& c : cases) {
    const std::string line = DialUpLine::Compose("C:\\QOR", "ISP", c.pap, c.login, c.password);
    EXPECT_EQ(line, c.line);
    // Reading takes the line together with the stored login flag. In the third case the line ends
    // in two blanks, which must read back as an empty login and password and not become part of
    // the connection.
    const DialerPage page = LoadDialerPage({line, "Title", c.pap});
    EXPECT_TRUE(page.use);
    EXPECT_EQ(page.connection, "ISP") << line;
    EXPECT_EQ(page.login, c.login);
    EXPECT_EQ(page.password, c.password);
  }
}

// The program path is recognised in lower case too, and a value without it is taken whole as the
// connection. An empty value means the dialer is not in use.
TEST(SetupDialUpLine, ValueWithoutTheProgramIsTheConnection) {
  EXPECT_EQ(DialUpLine::ConnectionText("MyISP"), "MyISP");
  EXPECT_EQ(DialUpLine::ConnectionText("c:\\qor\\dialup.exe MyISP"), "MyISP");
  EXPECT_FALSE(LoadDialerPage({"", "", false}).use);
}

// Each of these lines makes smtprecv, smtpsend and uucp stop with "Bad
// dialup values specified": the page names the field instead.
TEST(SetupDialUpLine, WhatTheTransportsRefuseIsRefusedByField) {
  struct Case {
    const char* connection;
    bool pap;
    std::string login;
    const char* password;
    const char* field;
    const char* why;
  } cases[] = {
      {"ISP", true, "joe", "", "Password:", "must not be empty when a login is given."},
      {"ISP", true, "", "s3cret", "Login:", "must not be empty when a password is given."},
      {"", false, "", "", "Connection:", "must not be empty."},
      {"", true, "joe", "s3cret", "Connection:", "must not be empty."},
      {"My ISP", false, "", "", "Connection:", "must not hold blanks: the dial-up line is split at blanks."},
      {"ISP", true, std::string(64, 'j'), "pw", "Login:", "may hold at most 63 characters."},
      // Accepted: both given, neither given (dials without a login), no PAP.
      {"ISP", true, "joe", "s3cret", "", ""},
      {"ISP", true, "", "", "", ""},
      {"ISP", false, "", "", "", ""},
  };
  // A refused page yields the field name and the reason together; an accepted one yields two empty
  // texts. The 64-character login is one over the limit of 63, and the case with no connection but
  // a full login shows that the connection is named.
  for (const Case& c : cases) {
    DialerPage page;
    page.use = true;
    page.connection = c.connection;
    page.pap = c.pap;
    page.login = c.login;
    page.password = c.password;
    std::string why;
    EXPECT_EQ(DialerFieldRefused(page, &why), c.field) << c.connection << "/" << c.login << "/" << c.password;
    EXPECT_EQ(why, c.why) << c.connection << "/" << c.login << "/" << c.password;
  }
  DialerPage off;
  std::string why;
  EXPECT_EQ(DialerFieldRefused(off, &why), "");   // the dialer unchecked writes no line
}

// The same page is changed step by step, so each check relies on the field before it having been
// mended: the connection is named first, then the login, then the password.
TEST(SetupDialUpLine, BlanksInTheThreeFieldsAreNamed) {
  DialerPage page;
  page.use = true;
  page.connection = "My ISP";
  EXPECT_EQ(DialerFieldWithBlank(page), "Connection:");
  page.connection = "ISP";
  page.pap = true;
  page.login = "a b";
  EXPECT_EQ(DialerFieldWithBlank(page), "Login:");
  page.login = "ab";
  page.password = "p w";
  EXPECT_EQ(DialerFieldWithBlank(page), "Password:");
  // The password still holds its blank here; only the flag changed, and that alone must silence
  // the complaint.
  page.pap = false;   // login and password are not written then
  EXPECT_EQ(DialerFieldWithBlank(page), "");
}

TEST(SetupTrackingPage, DirectoryWithoutItsLastElement) {
  // The stored value ends in a file element, L, which the page leaves out of the directory it
  // shows. An empty value means tracking is off.
  TrackingPage t = LoadTrackingPage("C:\\QOR\\GATES\\SMTP\\LOG\\L");
  EXPECT_TRUE(t.on);
  EXPECT_EQ(t.dir, "C:\\QOR\\GATES\\SMTP\\LOG");
  EXPECT_FALSE(LoadTrackingPage("").on);
}

}  // namespace
}  // namespace qor::admin::setup
