/*
 * Checks what LoadSettingRecords leaves in the setting records for small settings texts. The
 * fixture writes a text to a scratch file, loads it into a new SettingRecords and returns that, so
 * a test compares plain fields and no record carries over from one load to the next. The value
 * modes run from a table of texts and check functions; lists, field lengths, channels and MCI
 * accounts have tests of their own, several of which also pin the number of warnings. The last two
 * tests call the loader directly, for a missing file and for the records kept in the gateway
 * state.
 */
#include "core/settings_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/file_utils.h"
#include "core/module_ini.h"
#include "core/settings_text.h"
#include "core/gateway_state.h"
#include "core/testing/temp_dir.h"
#include "core/testing/test_ui.h"

namespace qor::core {
namespace {

using testing::CurrentDirGuard;
using testing::ReadText;
using testing::ScratchDir;
using testing::TestUi;
using testing::WriteText;

class SettingRecordsTest : public ::testing::Test {
 protected:
  GatewayState state_;
  // Lines joined with CR LF, written as a settings file and loaded.
  SettingRecords Load(std::string_view text) {
    std::string path = dir_.File("QOR3.INI");
    WriteText(path, text);
    SettingRecords r;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. After a
    // failed load the test goes on and compares whatever the records hold.
    EXPECT_EQ(LoadSettingRecords(state_, r, path), 0);
    return r;
  }

  ScratchDir dir_;
  TestUi ui_;
};

TEST_F(SettingRecordsTest, EmptyFileGivesOnlyTheDefaults) {
  SettingRecords r = Load("");
  const AdminSettingsRec& a = r.AdminSettings;
  EXPECT_EQ(a.Wrap, "ON");
  EXPECT_EQ(a.MsgLimit, "PERIOD");
  // 24 is also what remains when an Hour line is anything but exactly "12", as two rows of
  // ValueModes show.
  EXPECT_EQ(a.Hour, 24);
  EXPECT_FALSE(a.AllowUserAdmin);
  EXPECT_TRUE(a.AllowUserChanges);
  EXPECT_TRUE(a.Scanning);
  EXPECT_EQ(a.PW, "");
  EXPECT_EQ(a.QORAdmin, "");
  EXPECT_EQ(r.TimeZone, "+0000");
  EXPECT_EQ(r.PauseWindow, "");
  EXPECT_EQ(r.NotesSettings.OrgLevel, "3");
  EXPECT_EQ(r.MsMailSettings.MailData, "M:\\MAILDATA");
  // DirSync starts out true in all six mail records because its key only ever clears it.
  for (bool dirSync : {r.CcMailSettings.DirSync, r.NotesSettings.DirSync, r.MsMailSettings.DirSync,
                       r.ExchangeSettings.DirSync, r.GroupWiseSettings.DirSync,
                       r.MhsSettings.DirSync})
    EXPECT_TRUE(dirSync);
  EXPECT_FALSE(r.CcMailSettings.AE);
  EXPECT_EQ(r.UucpSettings.DelivFail, "ON");
  EXPECT_EQ(r.UucpSettings.Weekend, "17");
  EXPECT_FALSE(r.UucpSettings.Active);
  EXPECT_FALSE(r.UucpModemMode);
  EXPECT_FALSE(r.UucpIpMode);
  // No channel section in the file, so the count is 0 + 10 spare records. The table runs from 0 to
  // the count inclusive, hence 11 elements. Both checks are fatal because the lines below index
  // the table.
  ASSERT_EQ(r.ChannelRecordCount, 10);
  ASSERT_EQ(r.ChannelSettings.size(), 11u);
  EXPECT_EQ(r.ChannelSettings[0].FingerPort, "79");
  EXPECT_EQ(r.ChannelSettings[0].DelivFail, "ON");
  EXPECT_EQ(r.ChannelSettings[0].Weekend, "17");
  EXPECT_EQ(r.ChannelSettings[1].FingerPort, "");   // spare records get no defaults
  EXPECT_EQ(r.ChannelSettings[1].Weekend, "");
  EXPECT_EQ(r.MciMailSettings.Weekend, "17");
  EXPECT_EQ(r.MciAccountCount, 0);
  EXPECT_EQ(r.PagehandSettings.GateName, "PAGEHAND {*}");
  EXPECT_EQ(r.PagehandSettings.MinInt, "30");
  EXPECT_EQ(r.PagehandSettings.TotSize, "1000");
  EXPECT_EQ(r.PagehandSettings.WebThreads, "4");
  EXPECT_TRUE(r.PagehandSettings.Images);
  EXPECT_FALSE(r.PagehandSettings.Onsite);
  EXPECT_EQ(r.MailbackSettings.GateName, "");
  EXPECT_FALSE(r.MimeSeen);
  EXPECT_TRUE(r.Warnings.empty());
}

// One row: a settings text and what it must leave in the records.
struct ModeCase {
  // Goes into the trace of a failed check; without it a failure inside the shared loop would not
  // tell which row it came from.
  const char* name;
  const char* text;
  // Receives the loaded records by reference to a temporary, so it may not keep that reference
  // after it returns.
  std::function<void(const SettingRecords&)> check;
};

// One row per value mode or special key. Where a mode differs from its neighbour only in what a
// second line does, the row repeats the key: ON then OFF leaves Active set, while ON then "maybe"
// clears Encrypt.
TEST_F(SettingRecordsTest, ValueModes) {
  const ModeCase cases[] = {
      {"as written keeps blanks and case", "[ccMail]\r\nDir = C:\\Gate\\cc \r\n",
       [](const SettingRecords& r) { EXPECT_EQ(r.CcMailSettings.Dir, " C:\\Gate\\cc "); }},
      {"as written takes everything after the first =", "[Exchange]\r\nContainer=a=b\r\n",
       [](const SettingRecords& r) { EXPECT_EQ(r.ExchangeSettings.Container, "a=b"); }},
      {"keys compare normalised", "[ MS Mail ]\r\n  mail data = X:\\MD\r\n",
       [](const SettingRecords& r) { EXPECT_EQ(r.MsMailSettings.MailData, " X:\\MD"); }},
      {"normalised", "[Notes]\r\nOrgLevel = 2 x\r\n",
       [](const SettingRecords& r) { EXPECT_EQ(r.NotesSettings.OrgLevel, "2X"); }},
      {"ON sets", "[UUCP]\r\nActive= on\r\n",
       [](const SettingRecords& r) { EXPECT_TRUE(r.UucpSettings.Active); }},
      {"ON sets and nothing clears", "[UUCP]\r\nActive=ON\r\nActive=OFF\r\n",
       [](const SettingRecords& r) { EXPECT_TRUE(r.UucpSettings.Active); }},
      {"ON sets ignores other words", "[ListServ]\r\nMemberCheck=yes\r\n",
       [](const SettingRecords& r) { EXPECT_FALSE(r.ListServSettings.MemberCheck); }},
      {"ON/else", "[UUCP]\r\nEncrypt=ON\r\nEncrypt=maybe\r\nPAP=On\r\n",
       [](const SettingRecords& r) {
         // ON/else writes the flag on each line, so "maybe" undoes the ON before it. A flag of the
         // ON sets kind would still be true here.
         EXPECT_FALSE(r.UucpSettings.Encrypt);
         EXPECT_TRUE(r.UucpSettings.PAP);
       }},
      {"OFF clears", "[ccMail]\r\nDirSync=o f f\r\n[Notes]\r\nDirSync=no\r\n",
       [](const SettingRecords& r) {
         // Blanks inside the value are dropped before the comparison, so "o f f" counts as OFF.
         // "no" is not OFF and leaves the default true.
         EXPECT_FALSE(r.CcMailSettings.DirSync);
         EXPECT_TRUE(r.NotesSettings.DirSync);
       }},
      {"Scanning: cleared by OFF, set otherwise",
       "[Administrator]\r\nScanning=OFF\r\nScanning=whatever\r\n",
       [](const SettingRecords& r) { EXPECT_TRUE(r.AdminSettings.Scanning); }},
      {"integer", "[Notes]\r\nInt= 15\r\n[MSMail]\r\nInt=-3\r\n",
       [](const SettingRecords& r) {
         // The blank after "=" and the minus sign are both accepted as part of a number, and
         // neither adds a warning.
         EXPECT_EQ(r.NotesSettings.Int, 15);
         EXPECT_EQ(r.MsMailSettings.Int, -3);
         EXPECT_TRUE(r.Warnings.empty());
       }},
      {"Images and Onsite", "[API:Pagehand]\r\nImages=no\r\nOnsite=Yes\r\n",
       [](const SettingRecords& r) {
         // Images falls on "no", a word that DirSync ignores, and Onsite rises on "Yes", a word
         // that MemberCheck ignores. These two keys can't be folded into the plain ON and OFF
         // modes.
         EXPECT_FALSE(r.PagehandSettings.Images);
         EXPECT_TRUE(r.PagehandSettings.Onsite);
       }},
      {"Pagehand dialer as written", "[API:Pagehand]\r\nDialUp=C:\\QOR\\DIALUP.EXE My ISP bob pw\r\nPAP=on\r\n"
                                     "ReDialTitle=Again please\r\n",
       [](const SettingRecords& r) {
         EXPECT_EQ(r.PagehandSettings.DialUp, "C:\\QOR\\DIALUP.EXE My ISP bob pw");
         EXPECT_EQ(r.PagehandSettings.ReDialTitle, "Again please");
         EXPECT_TRUE(r.PagehandSettings.PAP);
       }},
      {"Hour 12 exactly", "[Administrator]\r\nHour=12\r\n",
       [](const SettingRecords& r) { EXPECT_EQ(r.AdminSettings.Hour, 12); }},
      {"Hour 12 with a blank keeps 24", "[Administrator]\r\nHour=12 \r\n",
       [](const SettingRecords& r) { EXPECT_EQ(r.AdminSettings.Hour, 24); }},
      {"PW only when not empty", "[Administrator]\r\nPW=abc\r\nPW=\r\n[WWWService]\r\nPW=\r\n",
       [](const SettingRecords& r) {
         // The second, empty PW line is passed over instead of overwriting, an exception to the
         // rule that the last line wins.
         EXPECT_EQ(r.AdminSettings.PW, "abc");
         EXPECT_EQ(r.AdminSettings.WebPW, "");
       }},
      {"time zone and pause window normalised",
       "[XQTStartup]\r\nTZ= +01 00\r\nPause=22.00 - 23.00\r\n",
       [](const SettingRecords& r) {
         EXPECT_EQ(r.TimeZone, "+0100");
         EXPECT_EQ(r.PauseWindow, "22.00-23.00");
         // The source keeps a reference to the records, so r has to live longer than it does; here
         // both end with this check.
         RecordsStartupSource source(r);
         EXPECT_EQ(source.TimeZone(), "+0100");
         EXPECT_EQ(source.PauseWindow(), "22.00-23.00");
       }},
      {"a header right after a key line starts the new section",
       "[ccMail]\r\nDir=A\r\n[Notes]\r\nDir=B\r\n[Unknown]\r\nDir=C\r\n",
       [](const SettingRecords& r) {
         // The Dir under [Unknown] must not reach the section that was open before it, or
         // NotesSettings.Dir would be "C".
         EXPECT_EQ(r.CcMailSettings.Dir, "A");
         EXPECT_EQ(r.NotesSettings.Dir, "B");
       }},
      {"keys of other sections fill nothing", "Dir=X\r\n[PAGING]\r\nDir=Y\r\n[MIME]\r\na=b\r\n",
       [](const SettingRecords& r) {
         // Record 0 belongs to [SMTP]. A Dir line before the first header or in [PAGING] would
         // show up here if the reader started out with, or fell back to, that record.
         EXPECT_EQ(r.ChannelSettings[0].Dir, "");
         EXPECT_EQ(r.MciMailSettings.Dir, "");
         EXPECT_TRUE(r.MimeSeen);
       }},
      {"UUCP over TCP", "[UUCP]\r\nActive=ON\r\nIPPort=540\r\n",
       [](const SettingRecords& r) {
         // The two mode flags exclude each other: an IPPort line selects IP mode, and the modem
         // default applied after the reading must then leave the channel alone.
         EXPECT_TRUE(r.UucpIpMode);
         EXPECT_FALSE(r.UucpModemMode);
       }},
      {"an active UUCP channel without IPPort runs over a modem", "[UUCP]\r\nActive=ON\r\n",
       [](const SettingRecords& r) {
         EXPECT_TRUE(r.UucpModemMode);
         EXPECT_FALSE(r.UucpIpMode);
       }},
      {"window keys", "[Administrator]\r\nReadUsers=off\r\nCheckAccess=Off\r\nSortUsers=2\r\n"
                      "AdminXYWH=1, 2,3,4\r\nDisplayUsers=x\r\nFirstRun31=OFF\r\n",
       [](const SettingRecords& r) {
         // These fields are optional, and an unset optional is not equal to false. The comparison
         // therefore proves that the key was seen as well as that it was OFF.
         EXPECT_EQ(r.WindowKeys.ReadUsersOn, false);
         EXPECT_EQ(r.WindowKeys.CheckAccessOn, false);
         EXPECT_EQ(r.WindowKeys.SortUsers, 2);
         EXPECT_EQ(r.WindowKeys.AdminXYWH, "1, 2,3,4");
         EXPECT_TRUE(r.WindowKeys.DisplayUsersSeen);
         EXPECT_TRUE(r.WindowKeys.FirstRun31Off);
         EXPECT_FALSE(r.WindowKeys.FirstRun30Seen);
       }},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row overwrites the same scratch file and loads into new records, so a row can't lean on
    // what an earlier one set.
    c.check(Load(c.text));
  }
}

TEST_F(SettingRecordsTest, RepeatedKeyLastWins) {
  SettingRecords r = Load(
      "[ccMail]\r\nDir=A\r\nDir=B\r\n"
      "[SMTP]\r\nNameServer=1.1.1.1\r\nDomain=a.org\r\n"
      "[SMTP]\r\nNameServer=2.2.2.2\r\n");
  EXPECT_EQ(r.CcMailSettings.Dir, "B");
  EXPECT_EQ(r.ChannelSettings[0].NameServer, "2.2.2.2");
  // The second [SMTP] header goes back to record 0 without clearing it, so a key that only the
  // first section has keeps its value.
  EXPECT_EQ(r.ChannelSettings[0].Domain, "a.org");
  EXPECT_EQ(r.ChannelSettings[0].ChannelName, "SMTP");
  EXPECT_EQ(r.ChannelRecordCount, 12);   // both [SMTP] sections counted
}

TEST_F(SettingRecordsTest, ListKeysStayInTheirRoom) {
  std::string text = "[ccMail]\r\n";
  // Seven lines for six entries: the seventh has to be refused, and the AE line after it shows
  // whether the field behind the list was touched.
  for (int i = 1; i <= 7; ++i) text += "NoExport=kind " + std::to_string(i) + "\r\n";
  text += "AE=ON\r\n[Notes]\r\nNoExport=x\r\nNoExport=y\r\n[ZUMA]\r\n";
  // Ten lines for nine entries. Here the last one replaces MB9 in the final entry and adds no
  // warning, unlike the NoExport and ListServ lists.
  for (int i = 1; i <= 10; ++i) text += "Display=MB" + std::to_string(i) + ":S\r\n";
  text += "GateName=MB\r\n[ListServ]\r\n";
  for (int i = 1; i <= 12; ++i) text += "Display=L" + std::to_string(i) + ".SUB:l\r\n";
  text += "[ListServ]\r\n";   // the count runs on over the whole file
  // The first section gave 12 names, so this one continues at index 12 with L13. L20 takes the
  // last index, 19, and L21 is one too many.
  for (int i = 13; i <= 21; ++i) text += "Display=L" + std::to_string(i) + ".SUB:l\r\n";
  text += "GateName=LS\r\n";
  SettingRecords r = Load(text);

  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(r.CcMailSettings.NoExportList[std::size_t(i)], "KIND" + std::to_string(i + 1));
  EXPECT_TRUE(r.CcMailSettings.AE);   // the neighbour behind the list is intact
  EXPECT_EQ(r.NotesSettings.NoExportList[0], "X");
  EXPECT_EQ(r.NotesSettings.NoExportList[1], "Y");
  EXPECT_EQ(r.NotesSettings.NoExportList[2], "");
  EXPECT_EQ(r.MailbackSettings.DisplayList[7], "MB8:S");
  EXPECT_EQ(r.MailbackSettings.DisplayList[8], "MB10:S");   // the 10th lands on the 9th
  EXPECT_EQ(r.MailbackSettings.GateName, "MB");
  EXPECT_EQ(r.ListServSettings.DisplayList[12], "L13.SUB:l");
  EXPECT_EQ(r.ListServSettings.DisplayList[19], "L20.SUB:l");
  EXPECT_EQ(r.ListServSettings.GateName, "LS");
  // The seventh NoExport and the 21st list were noted, not stored.
  ASSERT_EQ(r.Warnings.size(), 2u);
  // The warning quotes the line as written, "kind 7", although the list itself stores the
  // normalised form, such as "KIND6".
  EXPECT_NE(r.Warnings[0].find("kind 7"), std::string::npos);
  EXPECT_NE(r.Warnings[1].find("L21.SUB"), std::string::npos);
}

TEST_F(SettingRecordsTest, LongValuesAreCutToTheirFields) {
  // Twenty characters are too long for the fields of 15, and 300 are too long for those of 255.
  // The time zone has a limit of 20 and gets 25 below.
  const std::string twenty(20, '7');
  const std::string long300(300, 'd');
  SettingRecords r = Load("[UUCP]\r\nOfficeStart=" + twenty + "\r\nWeekend=" + twenty +
                          "\r\n[SMTP]\r\nFingerInt=" + twenty + "\r\nDir=" + long300 +
                          "\r\n[XQTStartup]\r\nTZ=" + std::string(25, '1') +
                          "\r\n[Administrator]\r\nPW=" + long300 + "\r\n");
  EXPECT_EQ(r.UucpSettings.OfficeStart, std::string(15, '7'));
  EXPECT_EQ(r.UucpSettings.Weekend, std::string(15, '7'));
  EXPECT_EQ(r.ChannelSettings[0].FingerInt, std::string(15, '7'));
  EXPECT_EQ(r.ChannelSettings[0].Dir, std::string(255, 'd'));
  EXPECT_EQ(r.TimeZone, std::string(20, '1'));
  EXPECT_EQ(r.AdminSettings.PW, std::string(255, 'd'));
}

TEST_F(SettingRecordsTest, TextInAnIntegerKeyFallsBackToTheDefault) {
  SettingRecords r = Load("[Notes]\r\nInt=ten\r\n[MSMail]\r\nInt=5\r\nInt=5x\r\n"
                          "[Administrator]\r\nSortUsers=first\r\n");
  EXPECT_EQ(r.NotesSettings.Int, 0);
  // The line "5x" resets the field to 0 and does not leave the 5 from the line before. SortUsers
  // has no numeric default, so there the failed line leaves the optional unset.
  EXPECT_EQ(r.MsMailSettings.Int, 0);
  EXPECT_FALSE(r.WindowKeys.SortUsers.has_value());
  // One warning for each line that failed: "ten", "5x" and "first". The valid "Int=5" adds none.
  ASSERT_EQ(r.Warnings.size(), 3u);
  EXPECT_NE(r.Warnings[0].find("ten"), std::string::npos);
}

TEST_F(SettingRecordsTest, ChannelTable) {
  SettingRecords r = Load(
      "[NETWORK:Branch One]\r\nDir=C:\\B1\r\nActive=ON\r\n"
      "[SMTP]\r\nDoReverseLookup=on\r\n"
      "[network:branch one]\r\nDoReverseLookup=ON\r\nWeekend=1\r\n");
  // Three channel sections and ten spare records. Network sections take records from 1 up in file
  // order, and [SMTP] takes record 0 even though it stands second in the file.
  ASSERT_EQ(r.ChannelRecordCount, 13);
  const ChannelSettingsRec& first = r.ChannelSettings[1];
  const ChannelSettingsRec& second = r.ChannelSettings[2];
  EXPECT_EQ(first.ChannelName, "Branch One");
  // The two names differ only in case, yet each header opens a record of its own and keeps its
  // spelling.
  EXPECT_EQ(second.ChannelName, "branch one");
  EXPECT_EQ(first.Dir, "C:\\B1");
  EXPECT_TRUE(first.Active);
  EXPECT_EQ(first.DoReverseLookup, "OFF");    // set when the section begins
  EXPECT_EQ(second.DoReverseLookup, "ON");    // and overridden by its line
  EXPECT_EQ(second.Weekend, "1");
  EXPECT_EQ(r.ChannelSettings[0].DoReverseLookup, "ON");
  EXPECT_EQ(r.ChannelSettings[0].Weekend, "17");
  EXPECT_EQ(r.ChannelSettings[3].ChannelName, "");
}

TEST_F(SettingRecordsTest, ChannelSectionsBeyondTheTableAreSkipped) {
  std::string text;
  // 105 sections and 10 spares would make 115, but the count stops at 100, the highest index of a
  // table of 101.
  for (int i = 1; i <= 105; ++i)
    text += "[NETWORK:N" + std::to_string(i) + "]\r\nDir=D" + std::to_string(i) + "\r\n";
  SettingRecords r = Load(text);
  ASSERT_EQ(r.ChannelRecordCount, 100);
  ASSERT_EQ(r.ChannelSettings.size(), 101u);
  EXPECT_EQ(r.ChannelSettings[100].ChannelName, "N100");
  EXPECT_EQ(r.ChannelSettings[100].Dir, "D100");
  // Skipped sections must not spill into the record of [SMTP].
  EXPECT_EQ(r.ChannelSettings[0].Dir, "");
  // One warning for each of N101 to N105; their Dir lines are dropped without a further one.
  EXPECT_EQ(r.Warnings.size(), 5u);
}

// Accounts are numbered by the order of their headers, not by the name after the colon. "early" is
// number 1 although it precedes [MCIMail], the loop gives numbers 2 to 12 and the long name is 13.
TEST_F(SettingRecordsTest, MciAccounts) {
  std::string text = "[MCI:early]\r\nUserName=Early\r\nColor=red\r\n[MCIMail]\r\nDir=C:\\MCI\r\n"
                     "ScriptFile=dial script\r\n";
  for (int i = 2; i <= 12; ++i)
    text += "[MCI:" + std::to_string(i) + "]\r\nPW=pw" + std::to_string(i) + "\r\n";
  text += "[MCI: very long account name]\r\n\r\n";
  SettingRecords r = Load(text);
  // Every account its own entry, past the tenth too (the setup dialog keeps 40).
  EXPECT_EQ(r.MciAccountCount, 13);
  EXPECT_EQ(r.MciMailSettings.Account(1).UserName, "Early");
  EXPECT_EQ(r.MciMailSettings.Account(1).AccountName, "EARLY");
  for (int n = 2; n <= 12; ++n) {
    EXPECT_EQ(r.MciMailSettings.Account(n).PW, "pw" + std::to_string(n)) << n;
    EXPECT_EQ(r.MciMailSettings.Account(n).AccountName, std::to_string(n)) << n;
  }
  // The name is normalised first and then cut to ten characters: "VERYLONGACCOUNTNAME" becomes
  // "VERYLONGAC".
  EXPECT_EQ(r.MciMailSettings.Account(13).AccountName, "VERYLONGAC");
  EXPECT_EQ(r.MciMailSettings.Account(14).PW, "");
  EXPECT_EQ(r.MciMailSettings.Dir, "C:\\MCI");
  EXPECT_EQ(r.MciMailSettings.ScriptFile, "DIALSCRIPT");
  // The unknown key Color is ignored in silence; a warning is kept for values and lists that could
  // not be taken.
  EXPECT_TRUE(r.Warnings.empty());
}

TEST_F(SettingRecordsTest, MciAccountsPastTheRoomAreSkippedNotMixedIn) {
  std::string text;
  for (int i = 1; i <= 42; ++i)
    text += "[MCI:" + std::to_string(i) + "]\r\nPW=pw" + std::to_string(i) + "\r\n" +
            (i == 41 ? "UserName=late\r\n" : "");
  text += "[MCI: very long account name]\r\nPW=long\r\n";
  SettingRecords r = Load(text);
  EXPECT_EQ(r.MciAccountCount, 40);
  EXPECT_EQ(r.MciMailSettings.Account(40).PW, "pw40");
  // The UserName line stands in section 41. If the keys of a refused account still went to the
  // last one, "late" would appear here.
  EXPECT_EQ(r.MciMailSettings.Account(40).UserName, "");
  EXPECT_EQ(r.MciMailSettings.Account(40).AccountName, "40");
  // 43 headers for 40 entries: accounts 41 and 42 and the long name are each noted once, with the
  // header as written.
  ASSERT_EQ(r.Warnings.size(), 3u);
  EXPECT_NE(r.Warnings[0].find("[MCI:41]"), std::string::npos) << r.Warnings[0];
  EXPECT_NE(r.Warnings[2].find("[MCI: very long account name]"), std::string::npos) << r.Warnings[2];
}

TEST_F(SettingRecordsTest, MissingFileLeavesTheDefaults) {
  ui_->Expect("could not be found");   // once, not once per section count
  SettingRecords r;
  // 2 is the DOS code for a file that was not found. The defaults must be in place even though
  // nothing was read.
  EXPECT_EQ(LoadSettingRecords(state_, r, dir_.File("NONE.INI")), 2);
  EXPECT_EQ(r.AdminSettings.Wrap, "ON");
  EXPECT_EQ(r.ChannelRecordCount, 10);
}

TEST_F(SettingRecordsTest, ModuleSettingsFilesTakeTimeZoneAndPauseFromTheRecords) {
  CurrentDirGuard cwd;
  state_.GatewayDir = dir_.Path();
  state_.IniFileName = "QOR3.INI";
  ASSERT_EQ(ChangeToDirectory(state_, dir_.Path()), 0);
  const std::string smtp = dir_.File("smtp");
  ASSERT_TRUE(ForceDirectory(smtp, false));
  WriteText(dir_.File("QOR3.INI"), "[XQTStartup]\r\nTZ=-05 00\r\nPause=01.00-02.00\r\n\r\n"
                                   "[SMTP]\r\nDir=" + smtp + "\r\n");
  // The marker stands for the main settings file, so the directory and the file name have to be
  // set in the state before this call.
  ASSERT_EQ(LoadSettingRecords(state_, kDefaultIniFile), 0);
  EXPECT_EQ(state_.Records.TimeZone, "-0500");
  GenerateModuleInis(state_);
  std::string generated = ReadText(smtp + "/QORSMTP.INI");
  // rfind with start position 0 can match only at the very beginning, so this tests for a prefix
  // without searching the whole text.
  EXPECT_EQ(generated.rfind("[XQTStartup]\r\nTZ=-0500\r\nPause=01.00-02.00\r\n\r\n[SMTP]\r\n", 0),
            0u)
      << generated;
  // Takes the records out of use as the startup source again before the state goes away.
  state_.ModuleStartup = nullptr;
  state_.GatewayDir.clear();
}

}  // namespace
}  // namespace qor::core
