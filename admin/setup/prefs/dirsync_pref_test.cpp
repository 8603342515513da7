#include "admin/setup/prefs/dirsync_pref.h"

#include <gtest/gtest.h>

#include "admin/console/testing/admin_gateway.h"
#include "core/settings_text.h"

namespace qor::admin::setup {
namespace {

using testing::StartedAdmin;

std::string Value(const StartedAdmin& st, const char* section, const char* key) {
  return core::IniReadValue(st.s.gateway, section, key, core::kDefaultIniFile);
}

// The settings file changed and read again, as a new start would.
void Reload(StartedAdmin& st, const char* section, const char* key, const char* value, bool append = false) {
  if (append)
    core::IniAppendValue(st.s.gateway, section, key, value, core::kDefaultIniFile);
  else
    core::IniWriteValue(st.s.gateway, section, key, value, core::kDefaultIniFile);
  st.s.Records() = core::SettingRecords();
  core::LoadSettingRecords(st.s.gateway, st.s.Records(), core::kDefaultIniFile);
}

TEST(SetupDirSync, DaysAndAMissingStartTimeGoBackAsWritten) {
  StartedAdmin st;
  Reload(st, "Control", "SyncDays", "17");
  core::IniDeleteKey(st.s.gateway, "Control", "SyncTime", core::kDefaultIniFile);
  Reload(st, "Control", "SyncAdmin", "admin@HQ");
  DirSyncPref p(st.s.gateway);
  p.Open();
  EXPECT_EQ(p.days, (std::array<bool, 7>{true, false, false, false, false, false, true}));
  EXPECT_EQ(p.startAt, "00.00");
  EXPECT_EQ(p.reportTo, "admin@HQ");
  ASSERT_EQ(p.Save(), 0);
  EXPECT_EQ(Value(st, "Control", "SyncDays"), "17");
  EXPECT_EQ(Value(st, "Control", "SyncTime"), "00");
  EXPECT_EQ(Value(st, "Control", "SyncAdmin"), "admin@HQ");
  // Every OK writes the five modules' flags; without the Export page no NoExport line.
  for (const DirSyncModule& m : DirSyncModules()) EXPECT_FALSE(Value(st, m.section, "DirSync").empty()) << m.section;
  EXPECT_EQ(st.gw.Read("QOR3.INI").find("NoExport"), std::string::npos);
}

TEST(SetupDirSync, TheSpinStepsAnHourAndWrapsAtMidnight) {
  StartedAdmin st;
  Reload(st, "Control", "SyncTime", "23");
  DirSyncPref p(st.s.gateway);
  p.Open();
  EXPECT_EQ(p.startAt, "23.00");
  p.StepStart(+1);
  EXPECT_EQ(p.startAt, "00.00");
  p.StepStart(-1);
  p.StepStart(-1);
  EXPECT_EQ(p.startAt, "22.00");
  p.days = {false, true, false, false, false, true, false};   // Monday and Friday
  p.included = {true, false, true, false, false};
  ASSERT_EQ(p.Save(), 0);
  EXPECT_EQ(Value(st, "Control", "SyncTime"), "22");
  EXPECT_EQ(Value(st, "Control", "SyncDays"), "26");
  EXPECT_EQ(Value(st, "ccMail", "DirSync"), "ON");
  EXPECT_EQ(Value(st, "Notes", "DirSync"), "OFF");
  EXPECT_FALSE(st.s.Records().NotesSettings.DirSync);
}

TEST(SetupDirSync, ExportTargetsAreWrittenAsNoExportLinesInOrder) {
  StartedAdmin st;
  Reload(st, "ccMail", "NoExport", "notes", true);   // lower case, read as NOTES
  Reload(st, "Notes", "NoExport", "SOMETHING", true);
  DirSyncPref p(st.s.gateway);
  p.Open();
  p.LoadExport();
  ASSERT_EQ(p.Shown(), 0);
  ASSERT_EQ(p.Targets(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(p.Ticks(), (std::vector<bool>{false, true, true, true})) << "Lotus Notes shows unticked";
  // cc:Mail: not to MS Mail and not to GroupWise, but to Notes again.
  p.Tick(0, true);
  p.Tick(1, false);
  p.Tick(3, false);
  p.ShowTargets(2);   // the choices of cc:Mail are kept when another module is shown
  EXPECT_EQ(p.WorkingSlots(0)[0], "MSMAIL");
  EXPECT_EQ(p.WorkingSlots(0)[1], "GROUPWISE");
  ASSERT_EQ(p.Save(), 0);
  const std::string ini = st.gw.Read("QOR3.INI");
  std::size_t cc = ini.find("[ccMail]");
  std::size_t first = ini.find("NoExport=MSMAIL", cc), second = ini.find("NoExport=GROUPWISE", cc);
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(ini.find("NoExport=notes"), std::string::npos);
  // Notes was never shown: its stored value goes back as it was read.
  EXPECT_NE(ini.find("NoExport=SOMETHING"), std::string::npos);
}

}  // namespace
}  // namespace qor::admin::setup
