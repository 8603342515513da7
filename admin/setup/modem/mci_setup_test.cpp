/*
 * Drives the logic object behind the MCI Mail setup pages without opening a window. A test writes
 * a settings file into the fixture's gateway directory, builds an MciSetup on it, calls Show, sets
 * public fields the way the controls would, calls Ok, and compares the resulting text, records or
 * generated module file. Expected message boxes are queued before the call that opens them,
 * together with the button to answer. Pages load lazily: Show comes first, and the accounts or
 * scheduler page is read when PageShowing is called for it, so several tests depend on which pages
 * were never visited.
 */
#include "admin/setup/modem/mci_setup.h"

#include <gtest/gtest.h>

#include "admin/console/testing/admin_gateway.h"
#include "connectors/modem/common/modem_log.h"
#include "connectors/modem/mcilink/mci_call.h"
#include "connectors/modem/mcilink/mci_settings.h"
#include "core/module_ini.h"
#include "core/settings_records.h"
#include "core/settings_text.h"
#include "core/user_directory.h"
#include "core/user_record.h"
#include "platform/fs/fs.h"

namespace qor::admin::setup {
namespace {

using testing::StartedAdmin;
namespace ui = platform::ui;

// The fixture gateway with extra sections at the end of its settings file,
// read again as a new start would.
struct Mci : StartedAdmin {
  // The fixture's own text is kept in base before the extra sections are appended, so Added()
  // later returns the extra text together with whatever Ok wrote, and not just Ok's part.
  explicit Mci(const std::string& extra = "") {
    base = gw.Read("QOR3.INI");
    Rewrite(base + extra);
  }
  // The records are replaced by an empty object before loading, so nothing from an earlier load
  // can survive and hide a key that the new text lacks. The member base is left alone: after a
  // Rewrite that puts text in front of the fixture's settings, Added() no longer applies and a
  // test must look at Ini().
  void Rewrite(const std::string& ini) {
    gw.Write("QOR3.INI", ini);
    s.Records() = core::SettingRecords();
    EXPECT_EQ(core::LoadSettingRecords(s.gateway, s.Records(), core::kDefaultIniFile), 0);
  }
  std::string Ini() const { return gw.Read("QOR3.INI"); }
  // What OK added after the fixture's own settings.
  std::string Added() const {
    // First proves that the fixture's settings are still an unchanged prefix. The std::min keeps
    // substr from throwing when the file has become shorter than base; the result is then empty
    // and the prefix check has already reported the failure.
    const std::string ini = Ini();
    EXPECT_EQ(ini.substr(0, base.size()), base);
    return ini.substr(std::min(base.size(), ini.size()));
  }
  std::string base;
};

// Opens the accounts page of a logic object that was shown.
void ShowAccounts(MciSetup& m) {
  m.Show();
  ASSERT_TRUE(m.PageShowing(kMciAccounts));
}

// With no stored section the page offers the script files it finds, in upper case and sorted, and
// chooses USA.SCR at index 1 of {EUR.SCR, USA.SCR}. SMS1.SCR must stay out of that list. The exact
// comparison of the added text also fixes the key order and the blank line before the new section.
TEST(SetupMci, FirstOkWithoutSectionWritesTheDefaultsAndTheSchedule) {
  Mci f;
  f.gw.Write("USA.SCR", "x");
  f.gw.Write("EUR.scr", "x");
  f.gw.Write("SMS1.SCR", "x");   // the paging module's
  MciSetup m(f.s.gateway);
  m.Show();
  EXPECT_EQ(m.general.scripts, (std::vector<std::string>{"EUR.SCR", "USA.SCR"}));
  EXPECT_EQ(m.general.script, 1);
  EXPECT_EQ(m.general.port, 0);
  EXPECT_EQ(m.general.gateName, "MCIMAIL");
  ASSERT_TRUE(m.Ok());
  const std::string dir = f.s.gateway.GatewayDir + "\\GATES\\MCIMAIL";
  // The scheduler was never shown: the module still gets its hours and
  // intervals, not the page's other keys.
  EXPECT_EQ(f.Added(), "\r\n[MCIMail]\r\nDir=" + dir +
                           "\r\nTel=\r\nScriptFile=USA.SCR\r\nPort=COM1\r\nBaud=9600\r\nDataBits=8\r\nStopBits=1\r\n"
                           "Parity=N\r\nGateName=MCIMAIL\r\nOfficeStart=8\r\nOfficeend=18\r\nOfficeInt=15\r\nInt=120\r\n");
  EXPECT_TRUE(platform::fs::IsDirectory(f.gw.File("GATES/MCIMAIL/IN")));
  EXPECT_TRUE(platform::fs::IsDirectory(f.gw.File("GATES/MCIMAIL/OUT")));
  // Ok has to refresh the records in memory as well as the file, since the test does not load the
  // settings again before this check.
  EXPECT_EQ(f.s.Records().MciMailSettings.Int, "120");
}

// Stored keys stay where they stand and keep their values: OfficeStart 7, Int 30 and ImmediateSend
// 5 are still neighbours afterwards. Officeend and OfficeInt were missing and get 18 and 15.
// Weekend is missing too but belongs to the keys that need a visit to the scheduler page, so it
// must not appear.
TEST(SetupMci, UnvisitedSchedulerKeepsStoredValuesAndFillsOnlyMissingOnes) {
  Mci f("\r\n[MCIMail]\r\nDir=MCI\r\nOfficeStart=7\r\nInt=30\r\nImmediateSend=5\r\n");
  MciSetup m(f.s.gateway);
  m.Show();
  ASSERT_TRUE(m.Ok());
  const std::string added = f.Added();
  EXPECT_NE(added.find("OfficeStart=7\r\nInt=30\r\nImmediateSend=5\r\n"), std::string::npos) << added;
  EXPECT_NE(added.find("Officeend=18\r\nOfficeInt=15\r\n"), std::string::npos) << added;
  EXPECT_EQ(added.find("Weekend"), std::string::npos) << added;
  // A relative module directory is the gateway directory's.
  EXPECT_TRUE(platform::fs::IsDirectory(f.gw.File("MCI/IN")));
}

TEST(SetupMci, QueueDirectoriesThatCannotBeMadeAreReportedAndOkGoesOn) {
  Mci f("\r\n[MCIMail]\r\nDir=BLOCK\r\n");
  // A plain file named like the module directory makes creating IN and OUT below it fail, one box
  // for each. Ok still returns true, and Tel= directly after Dir=BLOCK shows that the missing keys
  // were written in spite of it.
  f.gw.Write("BLOCK", "a file where the module directory should be");
  MciSetup m(f.s.gateway);
  m.Show();
  f.boxes->Expect("IN could not be created.", ui::kIdOk, "I/O error");
  f.boxes->Expect("OUT could not be created.", ui::kIdOk, "I/O error");
  ASSERT_TRUE(m.Ok());
  EXPECT_NE(f.Added().find("Dir=BLOCK\r\nTel=\r\n"), std::string::npos) << f.Added();
}

// The integers are list positions and the last string is what Ok writes for them. In the second
// case each value is a list of alternatives and the first one counts: COM3/COM4 gives index 2 and
// 115200/2400 gives index 6. In the third, 300 is not offered, so baud falls back to index 2,
// which is 9600, and the empty values fall back to COM1, 8, 1 and N.
TEST(SetupMci, GeneralPageShowsStoredValuesAndWritesSingleOnes) {
  struct Case {
    const char *port, *baud, *dataBits, *stopBits, *parity;
    int portIndex, baudIndex, dataIndex, stopIndex, parityIndex;
    const char* written;
  };
  const Case cases[] = {
      {"COM2", "57600", "7", "2", "E", 1, 5, 0, 1, 0, "Port=COM2\r\nBaud=57600\r\nDataBits=7\r\nStopBits=2\r\nParity=E\r\n"},
      {"COM3/COM4", "115200/2400", "8/7", "1/2", "Odd", 2, 6, 1, 0, 1,
       "Port=COM3\r\nBaud=115200\r\nDataBits=8\r\nStopBits=1\r\nParity=O\r\n"},
      {"", "300", "", "", "", 0, 2, 1, 0, 2, "Port=COM1\r\nBaud=9600\r\nDataBits=8\r\nStopBits=1\r\nParity=N\r\n"},
  };
  for (const Case& c : cases) {
    // The five port keys are stored next to each other in the order of the expected string. As
    // stored keys are rewritten in place, one search for the joined lines checks them together.
    Mci f(std::string("\r\n[MCIMail]\r\nDir=MCI\r\nPort=") + c.port + "\r\nBaud=" + c.baud + "\r\nDataBits=" +
          c.dataBits + "\r\nStopBits=" + c.stopBits + "\r\nParity=" + c.parity + "\r\nScriptFile=usa.scr/eur.scr\r\n");
    f.gw.Write("USA.SCR", "x");
    MciSetup m(f.s.gateway);
    m.Show();
    EXPECT_EQ(m.general.port, c.portIndex) << c.port;
    EXPECT_EQ(m.general.baud, c.baudIndex) << c.baud;
    EXPECT_EQ(m.general.dataBits, c.dataIndex) << c.dataBits;
    EXPECT_EQ(m.general.stopBits, c.stopIndex) << c.stopBits;
    EXPECT_EQ(m.general.parity, c.parityIndex) << c.parity;
    EXPECT_EQ(m.general.script, 0) << "the first script of a list of alternatives";
    ASSERT_TRUE(m.Ok());
    EXPECT_NE(f.Ini().find(c.written), std::string::npos) << f.Ini();
  }
}

// After blanks are dropped, the fourth character alone decides, and 1 to 6 are accepted. COM12
// therefore becomes COM1, "com 3" becomes COM3, and COM7, COM0 or a text without a fourth
// character ends at COM1.
TEST(SetupMci, PortIsTakenFromItsFourthCharacter) {
  const std::pair<const char*, const char*> cases[] = {
      {"COM2:", "COM2"}, {"COM12", "COM1"}, {"com 3", "COM3"}, {"COM6/COM1", "COM6"},
      {"COM7", "COM1"},  {"COM0", "COM1"},  {"LPT", "COM1"},   {"", "COM1"}};
  for (const auto& [stored, written] : cases) {
    Mci f(std::string("\r\n[MCIMail]\r\nDir=MCI\r\nPort=") + stored + "\r\n");
    MciSetup m(f.s.gateway);
    m.Show();
    ASSERT_TRUE(m.Ok());
    EXPECT_EQ(core::IniReadValue(f.s.gateway, "MCIMail", "Port", core::kDefaultIniFile), written) << stored;
  }
}

// Dashes go first and the cut to seven comes second. For 123-45678 that gives 12345678 and then
// 1234567; cutting first would leave 123-456, one digit short. A new account starts with the
// placeholder XXXXXXX, and an emptied number is listed as "7 Digits" so that its row stays
// visible.
TEST(SetupMci, AccountNumbersLoseTheirDashesAndAreCutToSeven) {
  const std::pair<const char*, const char*> cases[] = {
      {"123-4567", "1234567"}, {"12345678", "1234567"}, {"1-2-3-4-5-6-7-8", "1234567"}, {"123", "123"}};
  for (const auto& [typed, section] : cases) EXPECT_EQ(MciSectionAccount(typed), section) << typed;

  Mci f("\r\n[MCIMail]\r\nDir=MCI\r\n");
  MciSetup m(f.s.gateway);
  ShowAccounts(m);
  ASSERT_TRUE(m.NewAccount());
  EXPECT_EQ(m.AccountList(), (std::vector<std::string>{"XXXXXXX"}));
  m.AccountNumberTyped("");
  EXPECT_EQ(m.AccountList(), (std::vector<std::string>{"7 Digits"}));
  m.AccountNumberTyped("123-45678");
  // These fields are set without selecting another account afterwards, so Ok itself must collect
  // what the page still shows before it writes.
  m.fields.userName = "GATEWAY";
  m.fields.pw = "pass word";
  m.fields.prefUser = "Postmaster @ HQ";
  ASSERT_TRUE(m.Ok());
  EXPECT_NE(f.Added().find("\r\n[MCI:1234567]\r\nPrefUser=Postmaster @ HQ\r\nUserName=GATEWAY\r\nPW=pass word\r\n"
                           "AccountType=REMS\r\n"),
            std::string::npos)
      << f.Added();
  EXPECT_EQ(f.s.Records().MciAccountCount, 1);
  EXPECT_EQ(f.s.Records().MciMailSettings.Account(1).AccountName, "1234567");
  // The password stands in clear for the module: the file is its owner's.
  unsigned mode = 0;
  ASSERT_EQ(platform::fs::GetPermissions(f.gw.File("QOR3.INI"), &mode), 0);
  // The mask 077 picks the permission bits of the group and of others; none of them may be set.
  EXPECT_EQ(mode & 077, 0u);
}

// Three accounts that differ where handling could go wrong: a number with a dash, a RECEIVE key
// that the page does not edit and that stands last in one section and first in another, and a type
// in lower case. The unrelated [Other] section at the end shows whether neighbours survive and
// where new accounts are put.
const char kThree[] =
    "\r\n[MCIMail]\r\nDir=MCI\r\n\r\n"
    "[MCI:111-1111]\r\nPrefUser=a @ HQ\r\nUserName=A\r\nPW=pa\r\nAccountType=REMS\r\nRECEIVE=OFF\r\n\r\n"
    "[MCI:2222222]\r\nPrefUser=b @ HQ\r\nUserName=B\r\nPW=pb\r\nAccountType=SINGLE\r\n\r\n"
    "[MCI:3333333]\r\nRECEIVE=OFF\r\nPrefUser=c @ HQ\r\nUserName=C\r\nPW=pc\r\nAccountType=inactive\r\n\r\n"
    "[Other]\r\nKey=1\r\n";

// The list shows the number as stored, dash included; it is normalised on writing, not on reading.
// The lower-case type inactive is still recognised as choice 2.
TEST(SetupMci, AccountsAreReadFromTheirSectionsAndShown) {
  Mci f(kThree);
  MciSetup m(f.s.gateway);
  ShowAccounts(m);
  EXPECT_EQ(m.AccountList(), (std::vector<std::string>{"111-1111", "2222222", "3333333"}));
  EXPECT_EQ(m.ShownAccount(), 0);
  EXPECT_EQ(m.fields.account, "111-1111");
  EXPECT_EQ(m.fields.type, 0);
  EXPECT_EQ(m.fields.userName, "A");
  m.SelectAccount(2);
  EXPECT_EQ(m.fields.type, 2) << "the module reads the type normalised";
  EXPECT_EQ(m.fields.prefUser, "c @ HQ");
}

// Selecting another account must first store the fields of the one being left, or the new password
// would be lost. The whole text is compared: 111-1111 loses its dash although nobody edited it,
// the renamed section keeps its keys and place, inactive keeps its spelling, and the new account
// goes behind [Other].
TEST(SetupMci, OkKeepsOtherKeysRenamesAChangedNumberAndAppendsNewAccounts) {
  Mci f(kThree);
  MciSetup m(f.s.gateway);
  ShowAccounts(m);
  m.fields.pw = "new";
  m.SelectAccount(1);
  m.AccountNumberTyped("444-4444");
  ASSERT_TRUE(m.NewAccount());
  m.AccountNumberTyped("5555555");
  m.fields.userName = "E";
  ASSERT_TRUE(m.Ok());
  EXPECT_EQ(f.Added(),
            "\r\n[MCIMail]\r\nDir=MCI\r\nTel=\r\nScriptFile=\r\nPort=COM1\r\nBaud=9600\r\nDataBits=8\r\nStopBits=1\r\n"
            "Parity=N\r\nGateName=MCIMAIL\r\nOfficeStart=8\r\nOfficeend=18\r\nOfficeInt=15\r\nInt=120\r\n\r\n"
            "[MCI:1111111]\r\nPrefUser=a @ HQ\r\nUserName=A\r\nPW=new\r\nAccountType=REMS\r\nRECEIVE=OFF\r\n\r\n"
            "[MCI:4444444]\r\nPrefUser=b @ HQ\r\nUserName=B\r\nPW=pb\r\nAccountType=SINGLE\r\n\r\n"
            "[MCI:3333333]\r\nRECEIVE=OFF\r\nPrefUser=c @ HQ\r\nUserName=C\r\nPW=pc\r\nAccountType=inactive\r\n\r\n"
            "[Other]\r\nKey=1\r\n\r\n"
            "[MCI:5555555]\r\nPrefUser=\r\nUserName=E\r\nPW=\r\nAccountType=REMS\r\n");
}

// Answering No leaves the list alone. After Yes nothing is selected, so the type is -1, the fields
// are disabled, and a further delete returns false without asking. In the records the third
// account moves up to entry 2 and entry 3 must be emptied, as Account() counts from 1.
TEST(SetupMci, DeletingTheSecondOfThreeLeavesTheOthersWhole) {
  Mci f(kThree);
  MciSetup m(f.s.gateway);
  ShowAccounts(m);
  m.SelectAccount(1);
  f.boxes->Expect("Delete MCI Account?", ui::kIdNo, "Delete");
  EXPECT_FALSE(m.DeleteAccount());
  EXPECT_EQ(m.AccountList().size(), 3u);
  f.boxes->Expect("Delete MCI Account?", ui::kIdYes, "Delete");
  ASSERT_TRUE(m.DeleteAccount());
  EXPECT_EQ(m.AccountList(), (std::vector<std::string>{"111-1111", "3333333"}));
  EXPECT_FALSE(m.FieldsEnabled());
  EXPECT_EQ(m.fields.type, -1);
  EXPECT_FALSE(m.DeleteAccount()) << "nothing selected";
  ASSERT_TRUE(m.Ok());
  const std::string ini = f.Ini();
  EXPECT_EQ(ini.find("2222222"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[MCI:1111111]\r\nPrefUser=a @ HQ\r\nUserName=A\r\nPW=pa\r\nAccountType=REMS\r\nRECEIVE=OFF\r\n\r\n"
                     "[MCI:3333333]\r\nRECEIVE=OFF\r\n"),
            std::string::npos)
      << ini;
  const core::SettingRecords& r = f.s.Records();
  EXPECT_EQ(r.MciAccountCount, 2);
  EXPECT_EQ(r.MciMailSettings.Account(1).AccountName, "1111111");
  EXPECT_EQ(r.MciMailSettings.Account(2).AccountName, "3333333");
  EXPECT_EQ(r.MciMailSettings.Account(3).AccountName, "");
}

// Renaming 2222222 straight to 3333333 would for a moment leave two sections with one name, and
// the second rename could then hit the wrong one. The keys of B must end under 3333333 and those
// of C under 2222222, with no tilde name left in the file.
TEST(SetupMci, SwappedNumbersTakeTheirKeysAlong) {
  Mci f(kThree);
  MciSetup m(f.s.gateway);
  ShowAccounts(m);
  m.SelectAccount(1);
  m.AccountNumberTyped("3333333");
  m.SelectAccount(2);
  m.AccountNumberTyped("2222222");
  ASSERT_TRUE(m.Ok());
  const std::string ini = f.Ini();
  EXPECT_NE(ini.find("[MCI:3333333]\r\nPrefUser=b @ HQ\r\nUserName=B\r\nPW=pb\r\nAccountType=SINGLE\r\n\r\n"
                     "[MCI:2222222]\r\nRECEIVE=OFF\r\nPrefUser=c @ HQ\r\n"),
            std::string::npos)
      << ini;
  EXPECT_EQ(ini.find('~'), std::string::npos) << ini;
}

// The refused index counts from 0. Numbers are compared as their section names: 111-1111 and
// 1111111 both give 1111111, so the later one, index 3, is refused; "--" is empty once its dashes
// are gone. Typing accepts these values, and Ok is what checks them before it touches the file,
// then selects the offending account so the user can correct it.
TEST(SetupMci, RefusedAccountsWriteNothing) {
  struct Case {
    const char* what;
    std::vector<const char*> numbers;   // typed for accounts 1, 2, 3 and a new fourth
    const char* box;
    int refused;
  };
  const Case cases[] = {
      {"two with one section", {"111-1111", "2222222", "3333333", "1111111"}, "entered twice", 3},
      {"case and blanks alike", {"abc", "ABC", "3333333", "4444444"}, "entered twice", 1},
      {"an empty number", {"111-1111", "--", "3333333", "4444444"}, "account number of every account", 1},
      {"the placeholder", {"111-1111", "2222222", "3333333", "XXXXXXX"}, "\"XXXXXXX\"", 3},
      {"a pattern", {"111-1111", "2222222", "33*", "4444444"}, "must not hold", 2},
      {"a bracket", {"111]1111", "2222222", "3333333", "4444444"}, "must not hold", 0},
  };
  for (const Case& c : cases) {
    Mci f(kThree);
    const std::string before = f.Ini();
    MciSetup m(f.s.gateway);
    ShowAccounts(m);
    ASSERT_TRUE(m.NewAccount());
    for (int i = 0; i < 4; ++i) {
      m.SelectAccount(i);
      m.AccountNumberTyped(c.numbers[static_cast<std::size_t>(i)]);
    }
    f.boxes->Expect(c.box, ui::kIdOk, "MCI Mail Setup");
    EXPECT_FALSE(m.Ok()) << c.what;
    EXPECT_EQ(m.RefusedAccount(), c.refused) << c.what;
    EXPECT_EQ(m.ShownAccount(), c.refused) << c.what;
    EXPECT_EQ(f.Ini(), before) << c.what;
  }
}

// A name such as 12* can be read from an existing file even though Ok would refuse it for a kept
// account. Removing it must compare literally: taken as a pattern, MCI:12* would match MCI:1234567
// as well and delete that section too.
TEST(SetupMci, RemovingAnAccountNamedLikeAPatternRemovesOnlyIt) {
  Mci f("\r\n[MCIMail]\r\nDir=MCI\r\n\r\n[MCI:12*]\r\nAccountType=REMS\r\n\r\n[MCI:1234567]\r\nRECEIVE=OFF\r\n"
        "AccountType=SINGLE\r\n");
  MciSetup m(f.s.gateway);
  ShowAccounts(m);
  ASSERT_EQ(m.AccountList(), (std::vector<std::string>{"12*", "1234567"}));
  f.boxes->Expect("Delete MCI Account?", ui::kIdYes, "Delete");
  ASSERT_TRUE(m.DeleteAccount());
  ASSERT_TRUE(m.Ok());
  const std::string ini = f.Ini();
  EXPECT_EQ(ini.find("12*"), std::string::npos) << ini;
  EXPECT_EQ(ini.find('~'), std::string::npos) << ini;
  EXPECT_NE(ini.find("[MCI:1234567]\r\nRECEIVE=OFF\r\nAccountType=SINGLE\r\n"), std::string::npos) << ini;
}

TEST(SetupMci, FortyAccountsAtMostAndTheFortyFirstOnlyBeeps) {
  std::string extra = "\r\n[MCIMail]\r\nDir=MCI\r\n";
  // Creates 38 accounts, 1000000 to 1000037, which leaves room for exactly two more. The third
  // NewAccount call must return false, beep once and leave the list at 40. Account 11 is later
  // expected to be 1000010 because entries count from 1 and the numbers from 1000000.
  for (int i = 0; i < 38; ++i) extra += "\r\n[MCI:" + std::to_string(1000000 + i) + "]\r\nAccountType=REMS\r\n";
  Mci f(extra);
  MciSetup m(f.s.gateway);
  ShowAccounts(m);
  EXPECT_EQ(m.AccountList().size(), 38u) << "more than the ten the start-up records hold";
  ASSERT_TRUE(m.NewAccount());
  m.AccountNumberTyped("2000000");
  ASSERT_TRUE(m.NewAccount());
  m.AccountNumberTyped("2000001");
  EXPECT_FALSE(m.NewAccount());
  EXPECT_EQ(f.boxes->BeepCount(), 1);
  EXPECT_EQ(m.AccountList().size(), 40u);
  EXPECT_EQ(m.AccountList().back(), "2000001");
  ASSERT_TRUE(m.Ok());
  EXPECT_EQ(core::IniCountSections(f.s.gateway, "MCI:*", core::kDefaultIniFile), 40);
  EXPECT_EQ(f.s.Records().MciAccountCount, 40);
  // The next start reads every one back, each into its own entry.
  core::SettingRecords again;
  ASSERT_EQ(core::LoadSettingRecords(f.s.gateway, again, core::kDefaultIniFile), 0);
  EXPECT_EQ(again.MciAccountCount, 40);
  EXPECT_EQ(again.MciMailSettings.Account(11).AccountName, "1000010");
  EXPECT_EQ(again.MciMailSettings.Account(40).AccountName, "2000001");
  EXPECT_TRUE(again.Warnings.empty());
}

// GROUP matches no choice, so the type is -1. Ok must treat that as "leave the stored type alone"
// and not write an empty one. The missing PrefUser is appended behind AccountType, because stored
// keys keep their order.
TEST(SetupMci, UnknownAccountTypeShowsNoChoiceAndIsKept) {
  Mci f("\r\n[MCIMail]\r\nDir=MCI\r\n\r\n[MCI:1]\r\nAccountType=REMS\r\n\r\n[MCI:2]\r\nAccountType=GROUP\r\n");
  MciSetup m(f.s.gateway);
  ShowAccounts(m);
  EXPECT_EQ(m.fields.type, 0);
  m.SelectAccount(1);
  EXPECT_EQ(m.fields.type, -1);
  ASSERT_TRUE(m.Ok());
  EXPECT_NE(f.Ini().find("[MCI:2]\r\nAccountType=GROUP\r\nPrefUser=\r\n"), std::string::npos) << f.Ini();
}

TEST(SetupMci, SchedulerInTwelveHourModeAndItsDefaults) {
  Mci f("\r\n[MCIMail]\r\nDir=MCI\r\nOfficeEnd=18\r\nWeekend=17\r\n");
  // Set after the fixture has loaded its records, since a load would replace it, and before the
  // scheduler page is opened, which formats its times by it: 18 appears as 6.00pm.
  f.s.Records().AdminSettings.Hour = 12;
  MciSetup m(f.s.gateway);
  m.Show();
  ASSERT_TRUE(m.PageShowing(kMciScheduler));
  EXPECT_FALSE(m.PageShowing(kMciScheduler)) << "loaded once";
  EXPECT_EQ(m.scheduler.start, "8.00am");
  EXPECT_EQ(m.scheduler.end, "6.00pm");
  EXPECT_EQ(m.scheduler.messages, "1");
  // Weekend=17 is read digit by digit, not as a number: 1 ticks days[0] and 7 ticks days[6].
  EXPECT_TRUE(m.scheduler.days[0]);
  EXPECT_TRUE(m.scheduler.days[6]);
  // One step back turns 8.00am into 7.00am, which is stored as 7. The emptied interval is written
  // as 15 again and ImmediateSend as 3, while clearing the days is a real choice and writes an
  // empty Weekend.
  m.scheduler.start = StepTimeText(m.scheduler.start, -1, 12);
  m.scheduler.messages.clear();
  m.scheduler.officeInt.clear();
  m.scheduler.days = {};
  ASSERT_TRUE(m.Ok());
  // Stored keys are written where they stand, the others at the section's end.
  EXPECT_NE(f.Added().find("Dir=MCI\r\nOfficeEnd=18\r\nWeekend=\r\nTel=\r\n"), std::string::npos) << f.Added();
  EXPECT_NE(f.Added().find("GateName=MCIMAIL\r\nOfficeStart=7\r\nOfficeInt=15\r\nInt=120\r\nImmediateSend=3\r\n"),
            std::string::npos)
      << f.Added();
  EXPECT_EQ(f.s.Records().MciMailSettings.OfficeEnd, "18");
}

// A user without a gateway address is refused with a box, and the field keeps its former text. The
// bare user is appended behind the administrator, so bare - 1 is the administrator's record.
TEST(SetupMci, PreferredUserIsTheChosenUsersGatewayAddress) {
  Mci f("\r\n[MCIMail]\r\nDir=MCI\r\n");
  const std::int32_t bare = admin::testing::AppendBareUser(f.s.gateway.Users);

  MciSetup m(f.s.gateway);
  ShowAccounts(m);
  ASSERT_TRUE(m.NewAccount());
  m.fields.prefUser = "kept @ HQ";
  f.boxes->Expect("Selected user doesn't have a QOR Address", ui::kIdOk, "Error");
  EXPECT_FALSE(m.TakePreferredUser(bare));
  EXPECT_EQ(m.fields.prefUser, "kept @ HQ");
  EXPECT_TRUE(m.TakePreferredUser(bare - 1));   // the fixture's administrator, added last
  EXPECT_EQ(m.fields.prefUser, "Administrator Gate @ HQ");
}

// GenerateModuleInis runs after Ok because it works from what Ok stored. Section names come out in
// upper case, the account sections follow the module's own, and unrelated sections such as [OTHER]
// stay out.
TEST(SetupMci, GeneratedModuleFileHoldsTheSectionAndEveryAccount) {
  Mci f(kThree);
  MciSetup m(f.s.gateway);
  ShowAccounts(m);
  ASSERT_TRUE(m.NewAccount());
  m.AccountNumberTyped("4444444");
  ASSERT_TRUE(m.Ok());
  core::GenerateModuleInis(f.s.gateway);
  const std::string module = f.gw.Read("MCI/QORMCI.INI");
  for (const char* header : {"[MCIMAIL]\r\n", "[MCI:1111111]\r\n", "[MCI:2222222]\r\n", "[MCI:3333333]\r\n",
                             "[MCI:4444444]\r\n"})
    EXPECT_NE(module.find(header), std::string::npos) << header << module;
  EXPECT_NE(module.find("RECEIVE=OFF"), std::string::npos) << module;
  EXPECT_EQ(module.find("[OTHER]"), std::string::npos) << module;
}

// The MCI Mail module itself reads what OK wrote, from the module settings
// file the administrator generates afterwards.
TEST(SetupMci, McilinkReadsTheSetup) {
  Mci f(kThree);
  f.gw.Write("USA.SCR", "x");
  MciSetup m(f.s.gateway);
  ShowAccounts(m);
  // The general page holds list positions: port 1 is COM2 and parity 0 is E, which is what the
  // module must read back below.
  m.general.tel = "18005550199";
  m.general.script = 0;
  m.general.port = 1;
  m.general.parity = 0;
  m.SelectAccount(1);
  m.AccountNumberTyped("222-2223");
  ASSERT_TRUE(m.NewAccount());
  m.AccountNumberTyped("4444444");
  m.fields.userName = "D";
  m.fields.pw = "pd";
  m.fields.prefUser = "d @ HQ";
  ASSERT_TRUE(m.Ok());
  core::GenerateModuleInis(f.s.gateway);

  connectors::modem::ModemLog log;
  connectors::mcilink::MciSettings read;
  ASSERT_EQ(connectors::mcilink::LoadMciSettings(f.gw.File("MCI"), log, &read), connectors::mcilink::StartUp::kLoaded);
  EXPECT_TRUE(read.readModuleFile);
  EXPECT_EQ(read.tel, "18005550199");
  EXPECT_EQ(read.scriptFile, "USA.SCR");
  EXPECT_EQ(read.port, "COM2");
  EXPECT_EQ(read.baud, "9600");
  EXPECT_EQ(read.parity, "E");
  // The scheduler page was never shown, yet the module gets its schedule.
  EXPECT_EQ(read.officeStart, 8);
  EXPECT_EQ(read.officeEnd, 18);
  EXPECT_EQ(read.officeInt, 15);
  EXPECT_EQ(read.intNight, 120);
  const auto accounts = connectors::mcilink::ReadMciAccounts(read.copy);
  ASSERT_EQ(accounts.size(), 4u);
  // The module reads account numbers as integers and the type in upper case, so the stored
  // inactive arrives as INACTIVE. An account without a RECEIVE key receives; RECEIVE=OFF turns
  // that off. The renamed second account must still bring its user name B along.
  EXPECT_EQ(accounts[0].number, 1111111);
  EXPECT_FALSE(accounts[0].receive);
  EXPECT_EQ(accounts[0].type, "REMS");
  EXPECT_EQ(accounts[0].password, "pa");
  EXPECT_EQ(accounts[1].number, 2222223);
  EXPECT_TRUE(accounts[1].receive);
  EXPECT_EQ(accounts[1].type, "SINGLE");
  EXPECT_EQ(accounts[1].userName, "B");
  EXPECT_EQ(accounts[2].number, 3333333);
  EXPECT_FALSE(accounts[2].receive);
  EXPECT_EQ(accounts[2].type, "INACTIVE");
  EXPECT_EQ(accounts[3].number, 4444444);
  EXPECT_EQ(accounts[3].type, "REMS");
  EXPECT_EQ(accounts[3].userName, "D");
  EXPECT_EQ(accounts[3].password, "pd");
  EXPECT_EQ(accounts[3].prefUser, "d @ HQ");
}

// Rewrite is needed because the account has to stand in front of the fixture's settings. Its
// header also has a blank before the bracket, which the list drops. Equal results of find and
// rfind rule out a second copy, and the generated module file shows that the keys moved with the
// section and the missing ones were added.
TEST(SetupMci, AnAccountBeforeTheModuleSectionIsMovedBehindItWhole) {
  Mci f;
  const std::string ini = f.Ini();
  const std::string before = "[MCI:111-1111 ]\r\nPrefUser=a @ HQ\r\nRECEIVE=OFF\r\nAccountType=REMS\r\n\r\n";
  f.Rewrite(before + ini + "\r\n[MCIMail]\r\nDir=MCI\r\n\r\n[MCI:2222222]\r\nAccountType=REMS\r\n");
  MciSetup m(f.s.gateway);
  ShowAccounts(m);
  ASSERT_EQ(m.AccountList(), (std::vector<std::string>{"111-1111", "2222222"}));
  ASSERT_TRUE(m.Ok());
  const std::string after = f.Ini();
  EXPECT_EQ(after.find("[MCI:1111111]"), after.rfind("[MCI:1111111]")) << after;
  EXPECT_EQ(after.find("111-1111"), std::string::npos) << after;
  EXPECT_GT(after.find("[MCI:1111111]"), after.find("[MCIMail]")) << after;
  EXPECT_EQ(after.find('~'), std::string::npos) << after;
  core::GenerateModuleInis(f.s.gateway);
  const std::string module = f.gw.Read("MCI/QORMCI.INI");
  EXPECT_NE(module.find("[MCI:1111111]\r\nPrefUser=a @ HQ\r\nRECEIVE=OFF\r\nAccountType=REMS\r\nUserName=\r\nPW=\r\n"),
            std::string::npos)
      << module;
  EXPECT_NE(module.find("[MCI:2222222]"), std::string::npos) << module;
}

}  // namespace
}  // namespace qor::admin::setup
