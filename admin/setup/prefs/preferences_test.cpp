/*
 * Exercises the Preferences logic without any window, on a started test gateway. The tests change
 * settings or edit values, save, and then compare the settings file, the records in memory and
 * PGP's configuration file. Several open a second Preferences on the same gateway to prove that
 * values survive a round trip, or that nothing changed without OK. The password tests also
 * cross-check the stored hash with the openssl command and run the start-up check.
 */
#include "admin/setup/prefs/preferences.h"

#include <gtest/gtest.h>

#include "admin/console/testing/admin_gateway.h"
#include "core/settings_text.h"
#include "core/text_helpers.h"
#include "core/user_directory.h"
#include "platform/crypt/crypt.h"
#include "platform/kernel/kernel.h"

namespace qor::admin::setup {
namespace {

using testing::StartedAdmin;

std::string Value(const StartedAdmin& st, const char* section, const char* key) {
  return core::IniReadValue(st.s.gateway, section, key, core::kDefaultIniFile);
}

// Tells a missing key from one with an empty value, which reading the value alone cannot do: a
// cleared password leaves PW present but empty.
bool HasKey(const StartedAdmin& st, const char* section, const char* key) {
  return !core::IniReadAllValues(st.s.gateway, section, key, core::kDefaultIniFile).empty();
}

// The settings file changed and read again, as a new start would.
void Reload(StartedAdmin& st, const std::vector<std::array<const char*, 3>>& values) {
  for (const auto& [section, key, value] : values)
    core::IniWriteValue(st.s.gateway, section, key, value, core::kDefaultIniFile);
  // The records are reset first so that a value from the earlier load cannot survive for a key the
  // file does not have.
  st.s.Records() = core::SettingRecords();
  core::LoadSettingRecords(st.s.gateway, st.s.Records(), core::kDefaultIniFile);
}

// PGP is installed: every Gateway-page OK keeps its TZFix in step.
struct PgpAdmin : StartedAdmin {
  // Without this file, an OK with a time zone selected brings up the box that
  // MissingPgpIniIsReportedAndTheRestWritten expects.
  PgpAdmin() { gw.Write("PGP/PGP.INI", "TzFix=0\r\n"); }
};

// Finds the row by its stored value, so the tests do not depend on list positions. A value not in
// the list gives -1, the same as nothing selected.
int Row(const char* value) {
  for (std::size_t i = 0; i < TimeZones().size(); ++i)
    if (std::string(TimeZones()[i].value) == value) return static_cast<int>(i);
  return -1;
}

// The minutes are dropped and the sign of the hours kept: "+0100" gives -1 - 8 = -9, "-0330"
// counts as -3 and gives 3 - 8 = -5, and "-1200" gives 12 - 8 = 4.
TEST(SetupPreferences, TzFixIsMinusTheWholeHoursPlusEight) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"+0100", -9}, {"-0500", -3}, {"+0000", -8}, {"-0330", -5}, {"+0545", -13}, {"+1245", -20}, {"-1200", 4}};
  for (const auto& [zone, fix] : cases) EXPECT_EQ(PgpTzFix(zone), fix) << zone;
  EXPECT_EQ(TimeZones().size(), 36u);
  EXPECT_STREQ(TimeZones()[27].label, "ZE5C (5 3/4 hours east of GMT)");
  EXPECT_STREQ(TimeZones()[27].value, "+0545");
}

// Case and blanks do not matter in finding the line: "  ;tz fix = 3" has its key at the second
// character once the blanks are gone, so it is replaced and loses its semicolon. With two marks in
// front the key is too far in, and a new line is appended.
TEST(SetupPreferences, OnlyTheFirstTzFixLineIsReplaced) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* what;
    Lines in, out;
  };
  const std::vector<Case> cases = {
      {"at the first character", {"MyName=x", "TzFix=0", "Verbose=1"}, {"MyName=x", "TZFix = -9", "Verbose=1"}},
      {"at the second, blanks aside", {"  ;tz fix = 3"}, {"TZFix = -9"}},
      {"at the third is no TZFix line", {"##TZFix=1"}, {"##TZFix=1", "TZFix = -9"}},
      {"none: appended", {"Armor=on"}, {"Armor=on", "TZFix = -9"}},
      {"an empty file", {}, {"TZFix = -9"}},
      {"a second one is kept", {"TZFix=1", "x", "TZFIX = 2"}, {"TZFix = -9", "x", "TZFIX = 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WithPgpTzFix(c.in, -9), c.out) << c.what;
}

TEST(SetupPreferences, GatewayPageWritesItsKeysAndPgpIniWhole) {
  PgpAdmin st;
  // Two TZFix lines in different case, with another setting ahead of them: the first must be
  // replaced where it stands, the second kept.
  st.gw.Write("PGP/PGP.INI", "Armor=on\r\nTzFix=0\r\nTZFIX=5\r\n");
  const std::string before = st.gw.Read("QOR3.INI");
  Preferences p(st.s.gateway);
  p.Open();
  ASSERT_TRUE(p.Loaded(Preferences::kGateway));
  // Opening loads the Gateway page alone, and Save writes just the loaded pages. The checks on the
  // other pages' keys further down rest on this.
  EXPECT_FALSE(p.Loaded(Preferences::kLogReports));
  EXPECT_EQ(p.adminAddress, "Administrator Gate @ HQ");
  EXPECT_EQ(p.wrap, 1);
  EXPECT_EQ(p.timeZone, Row("+0100"));
  EXPECT_FALSE(p.pause);
  // With pause off, the fields still show a window of 01.00 to 02.00, ready for when it is
  // switched on.
  EXPECT_EQ(p.pauseStart, "01.00");
  EXPECT_EQ(p.pauseEnd, "02.00");
  p.timeZone = Row("-0500");
  p.copyAddress = "copy@HQ";
  p.sizeBetweenResets = true;
  ASSERT_EQ(p.Save(), 0);
  EXPECT_EQ(st.gw.Read("PGP/PGP.INI"), "Armor=on\r\nTZFix = -3\r\nTZFIX=5\r\n");
  EXPECT_EQ(Value(st, "XQTStartup", "TZ"), "-0500");
  // Save updates the records in memory as well as the file, so the running program sees the new
  // zone without reading the file again.
  EXPECT_EQ(st.s.Records().TimeZone, "-0500");
  EXPECT_EQ(Value(st, "XQTStartup", "CopyAdmin"), "copy@HQ");
  EXPECT_EQ(Value(st, "Control", "MsgLimit"), "PERIOD");
  // With pause off no window is stored, although the fields show times.
  EXPECT_FALSE(HasKey(st, "XQTStartup", "Pause"));
  // The other pages were never shown: none of their keys came or went.
  for (const char* key : {"LogAdmin", "LogDays", "LogTime", "StatAdmin", "StatDays", "StatTime"})
    EXPECT_FALSE(HasKey(st, "Control", key)) << key;
  for (const char* key : {"PW", "Hour"}) EXPECT_FALSE(HasKey(st, "Administrator", key)) << key;
  EXPECT_EQ(Value(st, "Administrator", "ReadUsers"), "ON");
  EXPECT_NE(before, st.gw.Read("QOR3.INI"));

  // An empty copy address deletes the key.
  p.Open();
  p.copyAddress.clear();
  ASSERT_EQ(p.Save(), 0);
  EXPECT_FALSE(HasKey(st, "XQTStartup", "CopyAdmin"));
}

// Values that match no row load as -1, and Save then skips them. The zone text begins like an
// offset but is not taken as one. With no zone selected, PGP's file stays untouched too.
TEST(SetupPreferences, UnknownWrapAndZoneAreLeftAsTheyAre) {
  PgpAdmin st;
  st.gw.Write("PGP/PGP.INI", "TzFix=0\r\n");
  Reload(st, {{"XQTStartup", "Wrap", "SOMETIMES"}, {"XQTStartup", "TZ", "+0200 CEST"}});
  Preferences p(st.s.gateway);
  p.Open();
  EXPECT_EQ(p.wrap, -1);
  EXPECT_EQ(p.timeZone, -1);
  ASSERT_EQ(p.Save(), 0);
  EXPECT_EQ(Value(st, "XQTStartup", "Wrap"), "SOMETIMES");
  EXPECT_EQ(Value(st, "XQTStartup", "TZ"), "+0200 CEST");
  EXPECT_EQ(st.gw.Read("PGP/PGP.INI"), "TzFix=0\r\n");
}

TEST(SetupPreferences, MissingPgpIniIsReportedAndTheRestWritten) {
  // Uses the plain fixture on purpose, because PgpAdmin would create the file.
  StartedAdmin st;
  st.boxes->Expect("PGP/PGP.INI could not be found!", platform::ui::kIdOk, "I/O Error #2");
  Preferences p(st.s.gateway);
  p.Open();
  p.timeZone = Row("+0545");
  // The missing file is reported in a box but does not count as a failed write: Save returns 0 and
  // the zone is still stored.
  ASSERT_EQ(p.Save(), 0);
  EXPECT_EQ(Value(st, "XQTStartup", "TZ"), "+0545");
  EXPECT_EQ(Value(st, "Control", "MsgLimit"), "PERIOD") << "the start-up default";
}

// The fields hold text in the chosen hour mode, while the file always gets the 24-hour form:
// "10.00pm" to "6.00am" is stored as "22.00-06.00", a window that runs past midnight.
TEST(SetupPreferences, PauseIsWrittenIn24HourFormWhateverTheHourMode) {
  PgpAdmin st;
  Reload(st, {{"Administrator", "Hour", "12"}});
  Preferences p(st.s.gateway);
  p.Open();
  EXPECT_EQ(p.hourMode, 12);
  EXPECT_EQ(p.pauseStart, "1.00am");
  p.pause = true;
  p.pauseStart = "10.00pm";
  p.pauseEnd = "6.00am";
  ASSERT_EQ(p.Save(), 0);
  EXPECT_EQ(Value(st, "XQTStartup", "Pause"), "22.00-06.00");
  EXPECT_EQ(st.s.Records().PauseWindow, "22.00-06.00");

  // Read back, stepped ten minutes across midnight and shown in 24 hours.
  Preferences q(st.s.gateway);
  q.Open();
  ASSERT_TRUE(q.pause);
  EXPECT_EQ(q.pauseStart, "10.00pm");
  q.SetHourMode(24);
  EXPECT_EQ(q.pauseEnd, "06.00");
  // Ten minutes up from 23.50 wraps to 00.00. The two steps down then go back over midnight to
  // 23.50 and on to 23.40.
  q.pauseStart = "23.50";
  q.StepPauseStart(+1);
  EXPECT_EQ(q.pauseStart, "00.00");
  q.StepPauseStart(-1);
  q.StepPauseStart(-1);
  EXPECT_EQ(q.pauseStart, "23.40");
  // Switching pause off deletes the key and empties the record, so the former window is not kept.
  q.pause = false;
  ASSERT_EQ(q.Save(), 0);
  EXPECT_FALSE(HasKey(st, "XQTStartup", "Pause"));
  EXPECT_EQ(st.s.Records().PauseWindow, "");
}

TEST(SetupPreferences, ReportTasksSwitchAndAreWrittenAsHoursAndDayDigits) {
  PgpAdmin st;
  // The day text holds one valid digit among others that must be ignored, and the hour is given
  // without a leading zero.
  Reload(st, {{"Control", "StatAdmin", "stat@HQ"}, {"Control", "StatDays", "1x9"}, {"Control", "StatTime", "7"}});
  Preferences p(st.s.gateway);
  p.Open();
  p.Show(Preferences::kLogReports);
  EXPECT_EQ(p.task, Preferences::kLogTask);
  EXPECT_EQ(p.reportTo, "");
  EXPECT_EQ(p.reportTime, "00.00");
  p.reportTo = "log@HQ";
  // Sunday is index 0 but day digit 1, so indexes 1 and 5 are stored as "26".
  p.days = {false, true, false, false, false, true, false};   // Monday and Friday
  p.StepReportTime(-1);
  EXPECT_EQ(p.reportTime, "23.00");

  // Changing the task keeps the log values inside the object and shows the statistics ones; the
  // change back below must find them unaltered.
  p.ChooseTask(Preferences::kStatTask);
  EXPECT_EQ(p.reportTo, "stat@HQ");
  EXPECT_EQ(p.days, (std::array<bool, 7>{true, false, false, false, false, false, false})) << "x and 9 ignored";
  EXPECT_EQ(p.reportTime, "07.00");
  p.StepReportTime(+1);

  p.ChooseTask(Preferences::kLogTask);
  EXPECT_EQ(p.reportTo, "log@HQ");
  EXPECT_EQ(p.reportTime, "23.00");
  // Nothing reached the records before OK.
  EXPECT_EQ(st.s.Records().AdminSettings.LogAdmin, "");

  ASSERT_EQ(p.Save(), 0);
  EXPECT_EQ(Value(st, "Control", "LogAdmin"), "log@HQ");
  EXPECT_EQ(Value(st, "Control", "LogDays"), "26");
  EXPECT_EQ(Value(st, "Control", "LogTime"), "23");
  // The stored "1x9" is written back as "1", since the text is rebuilt from the seven flags.
  EXPECT_EQ(Value(st, "Control", "StatDays"), "1");
  // Stepped from 07.00 to 08.00 and stored as a two-digit hour.
  EXPECT_EQ(Value(st, "Control", "StatTime"), "08");
  EXPECT_EQ(st.s.Records().AdminSettings.StatTime, "08");
}

// Showing the page once is enough for both tasks to be written. An empty address or an empty set
// of days deletes its key, while the time is stored even at midnight, as "00".
TEST(SetupPreferences, AVisitedEmptyLogTaskDeletesItsKeysAndStartsAtMidnight) {
  PgpAdmin st;
  Reload(st, {{"Control", "LogAdmin", "log@HQ"}, {"Control", "LogDays", "2"}});
  Preferences p(st.s.gateway);
  p.Open();
  p.Show(Preferences::kLogReports);
  p.reportTo.clear();
  p.days = {};
  ASSERT_EQ(p.Save(), 0);
  EXPECT_FALSE(HasKey(st, "Control", "LogAdmin"));
  EXPECT_FALSE(HasKey(st, "Control", "LogDays"));
  EXPECT_EQ(Value(st, "Control", "LogTime"), "00");
  EXPECT_EQ(Value(st, "Control", "StatTime"), "00");
  EXPECT_FALSE(HasKey(st, "Control", "StatAdmin"));
}

TEST(SetupPreferences, HourModeAndSwitchesChangeTheAdministratorOnlyWithOk) {
  PgpAdmin st;
  {
    // This object goes out of scope without a Save, which is what Cancel amounts to; the records
    // checked after the block must be unchanged.
    Preferences cancelled(st.s.gateway);
    cancelled.Open();
    cancelled.Show(Preferences::kAdministrator);
    cancelled.SetHourMode(12);
    EXPECT_EQ(cancelled.pauseStart, "1.00am") << "the shown times follow the mode at once";
    cancelled.scanning = false;
  }
  EXPECT_NE(st.s.Records().AdminSettings.Hour, 12);
  EXPECT_TRUE(st.s.Records().AdminSettings.Scanning);

  Preferences p(st.s.gateway);
  p.Open();
  p.Show(Preferences::kAdministrator);
  EXPECT_EQ(p.hourMode, 24);
  EXPECT_TRUE(p.scanning);
  EXPECT_TRUE(p.readUsers);
  p.SetHourMode(12);
  p.scanning = false;
  p.readUsers = false;
  ASSERT_EQ(p.Save(), 0);
  EXPECT_EQ(Value(st, "Administrator", "Hour"), "12");
  EXPECT_EQ(Value(st, "Administrator", "Scanning"), "OFF");
  EXPECT_EQ(Value(st, "Administrator", "ReadUsers"), "OFF");
  EXPECT_EQ(st.s.Records().AdminSettings.Hour, 12);
  // Save also applies the switch to the running gateway, so the user cache is turned off without a
  // restart.
  EXPECT_FALSE(st.s.gateway.UserCacheOn);
  EXPECT_FALSE(HasKey(st, "Administrator", "PW")) << "an untouched empty field writes no PW";
}

// openssl's own SHA-512 crypt of the password, with the salt of a stored hash.
std::string OpensslHash(const PgpAdmin& st, const std::string& password, const std::string& stored) {
  // Skips the three characters of "$6$" and takes the text up to the next dollar sign: in
  // "$6$abc$..." that sign is at 6, so 6 - 3 = 3 characters, "abc", are cut out.
  std::string salt = stored.substr(3, stored.find('$', 3) - 3);
  // The password goes through a file to standard input, so its characters need no shell quoting.
  // The line end closes the line openssl reads and is not part of the password.
  st.gw.Write("pw.in", password + "\n");
  // Runs in the gateway's directory, where the relative names pw.in and pw.out are found.
  platform::kernel::ProcessResult r = platform::kernel::RunProcess(
      {"sh", "-c", "openssl passwd -6 -salt '" + salt + "' -stdin < pw.in > pw.out"}, 30000, st.gw.Path());
  EXPECT_TRUE(r.started && r.exitCode == 0);
  std::string out = st.gw.Read("pw.out");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The blocks build on each other: each opens a new Preferences on the same gateway and starts from
// the password the one before it left.
TEST(SetupPreferences, PasswordIsStoredAsAHashAndNeverShown) {
  PgpAdmin st;
  auto open = [&st](Preferences& p) {
    p.Open();
    p.Show(Preferences::kAdministrator);
  };
  // Typed: its hash is written, and openssl makes the same from the salt.
  {
    Preferences p(st.s.gateway);
    open(p);
    EXPECT_EQ(p.PasswordText(), "");
    p.EditPassword("S3cret pass");
    ASSERT_EQ(p.Save(), 0);
  }
  const std::string stored = Value(st, "Administrator", "PW");
  ASSERT_TRUE(platform::crypt::IsPasswordHash(stored)) << stored;
  EXPECT_EQ(stored.find("S3cret"), std::string::npos);
  EXPECT_EQ(OpensslHash(st, "S3cret pass", stored), stored);
  // The record in memory must carry the same hash as the file, not the typed text.
  EXPECT_EQ(st.s.Records().AdminSettings.PW, stored);
  EXPECT_TRUE(AdministratorPasswordMatches(stored, "S3cret pass"));
  EXPECT_FALSE(AdministratorPasswordMatches(stored, "S3cret Pass"));

  // Untouched: the field shows the placeholder and PW stays byte for byte.
  {
    Preferences p(st.s.gateway);
    open(p);
    EXPECT_EQ(p.PasswordText(), kPasswordPlaceholder);
    p.scanning = false;
    // Saves another change on the same page while the placeholder is showing. The byte comparison
    // below would fail if the placeholder itself were hashed and stored.
    ASSERT_EQ(p.Save(), 0);
  }
  EXPECT_EQ(Value(st, "Administrator", "PW"), stored);

  // Cleared: an empty PW, and the next start asks for nothing.
  {
    Preferences p(st.s.gateway);
    open(p);
    // Passing an empty text still counts as an edit, so an empty PW is written; a field never
    // touched writes none.
    p.EditPassword("");
    ASSERT_EQ(p.Save(), 0);
  }
  EXPECT_TRUE(HasKey(st, "Administrator", "PW"));
  EXPECT_EQ(Value(st, "Administrator", "PW"), "");
  {
    // A new state prepared from the same gateway stands in for the next start of the program.
    AdminState again;
    st.gw.Prepare(again);
    testing::NoPasswordHost host;
    EXPECT_EQ(RunStartup(host, again), StartupOutcome::kRun);
  }

  // An older packed password is still taken by the start-up check.
  std::string packed;
  // The packed form differs from a hash, yet the same function must accept both, so that passwords
  // stored earlier keep working.
  ASSERT_EQ(core::PackPassword("old one", packed, 255), 0);
  EXPECT_TRUE(AdministratorPasswordMatches(packed, "old one"));
  EXPECT_FALSE(AdministratorPasswordMatches(packed, "old two"));
}

TEST(SetupPreferences, GatewayPickersNeedAGatewayAddress) {
  PgpAdmin st;
  // A user record without any gateway address, appended to PRIV.DB.
  const std::int32_t bare = admin::testing::AppendBareUser(st.s.gateway.Users);

  Preferences p(st.s.gateway);
  p.Open();
  p.Show(Preferences::kLogReports);
  p.copyAddress = "keep@HQ";
  // One box is expected although the bare user is picked twice: the copy picker reports the
  // missing address, the report picker does not.
  st.boxes->Expect("Selected user does not have a QOR address.", platform::ui::kIdOk, "No Address");
  EXPECT_FALSE(p.TakeCopyUser(bare));
  EXPECT_EQ(p.copyAddress, "keep@HQ");
  p.reportTo = "x";
  p.TakeReportUser(bare);
  EXPECT_EQ(p.reportTo, "") << "the report picker takes the empty address without a box";
  EXPECT_EQ(st.boxes->BeepCount(), 1);

  // Cleared first, so that the address checked below can come from nowhere but the picker.
  p.adminAddress.clear();
  const std::int32_t admin = bare - 1;   // the fixture's administrator, added last
  p.TakeReportUser(admin);
  EXPECT_TRUE(p.TakeAdminUser(admin));
  EXPECT_EQ(p.adminAddress, "Administrator Gate @ HQ");
  EXPECT_EQ(p.reportTo, "Administrator Gate @ HQ");
}

}  // namespace
}  // namespace qor::admin::setup
