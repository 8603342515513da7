/*
 * Runs VirusScanSetup against a started admin fixture and compares fields and files with what Open
 * and Save should leave. Each test writes its starting files first, because Open reads them and
 * also tidies up. It then changes the public fields, calls Save and reads the results back from
 * the VirusCmd key, VIRUS.BAT and VIRUS.TXT.
 */
#include "admin/setup/services/virus_scan.h"

#include <gtest/gtest.h>

#include "admin/console/testing/admin_gateway.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"

namespace qor::admin::setup {
namespace {

using testing::StartedAdmin;
namespace fs = platform::fs;
namespace ui = platform::ui;

std::string VirusCmd(const StartedAdmin& st) {
  return core::IniReadValue(st.s.gateway, "XQTStartup", "VirusCmd", core::kDefaultIniFile);
}
// Searches the raw settings text, so a key with an empty value still counts as present, which
// reading the value could not show.
bool HasVirusCmdLine(const StartedAdmin& st) {
  return st.gw.Read("QOR3.INI").find("VirusCmd") != std::string::npos;
}

// The last row gives both sources: the VirusCmd key wins and the batch file's command is ignored.
TEST(SetupVirusScan, ThePlatformFollowsTheSettingAndTheBatchFile) {
  struct Case {
    const char* virusCmd;   // nullptr: no key
    const char* batch;      // nullptr: no VIRUS.BAT
    VirusPlatform platform;
    const char* commandLine;
    bool keyAfterOpening;
  } cases[] = {
      {nullptr, nullptr, VirusPlatform::kDeactivated, "", false},
      {"", nullptr, VirusPlatform::kDeactivated, "", false},   // an empty key is removed
      {nullptr, "SCAN.EXE %1 /A\r\nDEL GATES\\FILES\\*.FLG\r\n", VirusPlatform::kDos, "SCAN.EXE %1 /A", false},
      {"WSCAN.EXE %1", nullptr, VirusPlatform::kWindows, "WSCAN.EXE %1", true},
      {"WSCAN.EXE %1", "SCAN.EXE\r\n", VirusPlatform::kWindows, "WSCAN.EXE %1", true},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each row keeps one row's key or batch file out of the next.
    StartedAdmin st;
    if (c.virusCmd) core::IniWriteValue(st.s.gateway, "XQTStartup", "VirusCmd", c.virusCmd, core::kDefaultIniFile);
    if (c.batch) st.gw.Write("VIRUS.BAT", c.batch);
    VirusScanSetup v(st.s.gateway);
    v.Open();
    EXPECT_EQ(v.platform, c.platform) << c.commandLine;
    EXPECT_EQ(v.commandLine, c.commandLine);
    EXPECT_EQ(HasVirusCmdLine(st), c.keyAfterOpening) << c.commandLine;
  }
}

TEST(SetupVirusScan, OpeningCleansUpAndGivesTheDefaultWarning) {
  StartedAdmin st;
  st.gw.Write("VIRUSCAN/ATTACH.DOC", "x");
  st.gw.Write("GATES/FILES/0001.FLG", "");
  // Same base name as the flag file above, so the test shows that the clean-up goes by extension.
  st.gw.Write("GATES/FILES/0001.ATT", "kept");
  st.gw.Write("VIRUS.RPT", "report");
  VirusScanSetup v(st.s.gateway);
  v.Open();
  EXPECT_FALSE(fs::Exists(st.gw.File("VIRUSCAN/ATTACH.DOC")));
  EXPECT_TRUE(fs::IsDirectory(st.gw.File("VIRUSCAN")));
  EXPECT_FALSE(fs::Exists(st.gw.File("GATES/FILES/0001.FLG")));
  EXPECT_TRUE(fs::Exists(st.gw.File("GATES/FILES/0001.ATT")));
  EXPECT_FALSE(fs::Exists(st.gw.File("VIRUS.RPT")));
  EXPECT_EQ(v.warning, DefaultVirusWarning());
  EXPECT_EQ(v.warning.front().size(), 43u);
  EXPECT_EQ(st.gw.Read("VIRUS.TXT"), "") << "made empty at once";
}

// One object is saved three times in a row, so each Save starts from the files the one before it
// left.
TEST(SetupVirusScan, EachPlatformWritesItsOwnFilesOnly) {
  StartedAdmin st;
  st.gw.Write("VIRUS.TXT", "line one\r\n\r\nline three\r\n");
  VirusScanSetup v(st.s.gateway);
  v.Open();
  EXPECT_EQ(v.warning, (std::vector<std::string>{"line one", "", "line three"}));

  v.platform = VirusPlatform::kDos;
  v.commandLine = "SCAN.EXE %1";
  ASSERT_TRUE(v.Save());
  // Save adds the DEL line itself; the first test shows Open leaving it out of commandLine again.
  EXPECT_EQ(st.gw.Read("VIRUS.BAT"), "SCAN.EXE %1\r\nDEL GATES\\FILES\\*.FLG\r\n");
  EXPECT_FALSE(HasVirusCmdLine(st));
  EXPECT_EQ(st.gw.Read("VIRUS.TXT"), "line one\r\n\r\nline three\r\n");

  // A line pasted from the settings file keeps its value only.
  v.platform = VirusPlatform::kWindows;
  v.commandLine = "VirusCmd=SCAN.EXE %1";
  v.warning = {"Removed."};
  ASSERT_TRUE(v.Save());
  // The switch from DOS to Windows moves the command from the batch file to the key.
  EXPECT_FALSE(fs::Exists(st.gw.File("VIRUS.BAT")));
  EXPECT_EQ(VirusCmd(st), "SCAN.EXE %1");
  EXPECT_EQ(st.gw.Read("VIRUS.TXT"), "Removed.\r\n");

  v.platform = VirusPlatform::kDeactivated;
  v.commandLine.clear();
  v.warning.clear();
  ASSERT_TRUE(v.Save());
  EXPECT_FALSE(HasVirusCmdLine(st));
  EXPECT_EQ(st.gw.Read("VIRUS.TXT"), "");
}

TEST(SetupVirusScan, DeactivatedWithACommandIsRefusedAndWritesNothing) {
  StartedAdmin st;
  st.gw.Write("VIRUS.BAT", "SCAN.EXE\r\n");
  VirusScanSetup v(st.s.gateway);
  v.Open();
  // Taken after Open, since opening may itself remove an empty key; any later difference would
  // come from Save.
  const std::string ini = st.gw.Read("QOR3.INI");
  // Open took SCAN.EXE from the batch file, so commandLine is still filled and contradicts this
  // platform.
  v.platform = VirusPlatform::kDeactivated;
  v.warning = {"changed"};
  st.boxes->Expect("The command line needs to be empty!", ui::kIdOk, "Virus Scanning");
  EXPECT_FALSE(v.Save());
  EXPECT_EQ(st.boxes->BeepCount(), 1);
  EXPECT_EQ(st.gw.Read("VIRUS.BAT"), "SCAN.EXE\r\n");
  EXPECT_EQ(st.gw.Read("QOR3.INI"), ini);
  EXPECT_EQ(st.gw.Read("VIRUS.TXT"), "");
}

}  // namespace
}  // namespace qor::admin::setup
