/*
 * Checks the settings reader and the snapshot store against real QOR3.INI files in a scratch
 * directory. Each test writes the file it needs, or none, reads it through ReadSettingsSnapshot
 * and looks at the values and at the log lines the fixture has collected.
 */
#include "sitedesk/settings.h"

#include <gtest/gtest.h>

#include "platform/testing/scratch_dir.h"
#include "sitedesk/web_log.h"

namespace qor::sitedesk {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every line the logger reports lands in lines_, where Count looks for it.
    log_.SetObserver([this](const std::string& l) { lines_.push_back(l); });
  }
  // Counts the lines that hold the text, not its occurrences: a line with the text twice adds 1.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : lines_) n += l.find(text) != std::string::npos;
    return n;
  }
  // Must stand before log_, whose initializer takes its path.
  platform::fs::testing::ScratchDir dir_;
  WebLogger log_{dir_.Path(), false};
  std::vector<std::string> lines_;
};

TEST_F(SettingsTest, MissingFileGivesDefaultsAndWarnings) {
  auto snap = ReadSettingsSnapshot(dir_.Path(), log_);
  const SitedeskSettings& s = snap->settings;
  EXPECT_EQ(s.login, "");
  EXPECT_EQ(s.password, "");
  EXPECT_FALSE(s.allowUserAdmin);
  EXPECT_FALSE(s.allowUserChanges);
  EXPECT_EQ(s.port, 80);
  EXPECT_EQ(s.timeoutSeconds, 60);
  EXPECT_EQ(s.debug, 0);
  EXPECT_EQ(Count("Warning: no admin user defined in QOR.INI"), 1);
  EXPECT_EQ(Count("Warning: no admin password defined in QOR.INI"), 1);
  // The unread file also costs one line for the list-server data, which stays empty.
  EXPECT_EQ(Count("Couldn't open '"), 1);
  EXPECT_EQ(snap->lists.table.Size(), 0u);
}

TEST_F(SettingsTest, KeysCaseBlindFirstWins) {
  // Sections and keys are written in mixed case on purpose, and PORT stands twice: 8080 is
  // expected because the first entry counts, not the later 9090.
  dir_.Write("QOR3.INI",
           "[wwwservice]\r\nlogin=admin\r\nPW=$6$salt$hash\r\nAllowUserAdmin=on\r\nPORT=8080\r\n"
           "TimeOut=3\r\nDEBUG=3\r\nSORTUSER=1\r\nCOMPANY=ACME\r\nPORT=9090\r\n"
           "[UUCP]\r\nTel=10.0.0.1\r\nDir=C:\\QOR\\UUCP\r\n[SMTP]\r\nDIR=C:\\QOR\\SMTP\r\n"
           "[XQTStartup]\r\nExtendedLog=C:\\QOR\\TRACK\\TR\r\n");
  auto snap = ReadSettingsSnapshot(dir_.Path(), log_);
  const SitedeskSettings& s = snap->settings;
  EXPECT_EQ(s.login, "admin");
  EXPECT_EQ(s.password, "$6$salt$hash");
  EXPECT_TRUE(s.allowUserAdmin);
  EXPECT_FALSE(s.allowUserChanges);   // missing means off
  EXPECT_EQ(s.port, 8080);
  EXPECT_EQ(s.timeoutSeconds, 3);
  EXPECT_EQ(s.debug, 3);
  EXPECT_EQ(s.sortUser, 1);
  EXPECT_EQ(s.companyHeading, "ACME");
  // Follows from the dots in Tel=10.0.0.1.
  EXPECT_TRUE(s.uucpOverIp);
  EXPECT_EQ(s.ModuleDir("smtp"), "C:\\QOR\\SMTP");
  EXPECT_EQ(s.ModuleDir("UUCP"), "C:\\QOR\\UUCP");
  // NOTES is a known module without a section in this file, so its directory is empty.
  EXPECT_EQ(s.ModuleDir("NOTES"), "");
  EXPECT_EQ(s.trackingLogPattern, "C:\\QOR\\TRACK\\TR");
  EXPECT_EQ(Count("Warning"), 0);
}

TEST_F(SettingsTest, EmptyPwIsNoWarningButAnEmptyPassword) {
  // PW is present but empty, and OFFX is neither ON nor OFF: the switch goes on for the whole word
  // ON alone.
  dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nLOGIN=admin\r\nPW=\r\nALLOWUSERCHANGES=OFFX\r\n");
  auto snap = ReadSettingsSnapshot(dir_.Path(), log_);
  EXPECT_EQ(snap->settings.password, "");
  EXPECT_FALSE(snap->settings.allowUserChanges);
  EXPECT_EQ(Count("Warning: no admin password"), 0);
}

TEST_F(SettingsTest, GatewayDirWithTrailingBackslashGetsNoSecond) {
  dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nLOGIN=x\r\n");
  // The directory is passed with its own backslash; reading the login proves that the file was
  // still found.
  auto snap = ReadSettingsSnapshot(dir_.Path() + "\\", log_);
  EXPECT_EQ(snap->settings.login, "x");
}

TEST_F(SettingsTest, StoreSwapsWhileOldSnapshotsLive) {
  SettingsStore store;
  dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nDEBUG=1\r\n");
  store.Replace(ReadSettingsSnapshot(dir_.Path(), log_));
  // Held across the second Replace, as a running request would hold it. It must go on showing
  // DEBUG 1 while the store already gives 2.
  std::shared_ptr<const SettingsSnapshot> held = store.Current();
  dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nDEBUG=2\r\n");
  store.Replace(ReadSettingsSnapshot(dir_.Path(), log_));
  EXPECT_EQ(held->settings.debug, 1);
  EXPECT_EQ(store.Current()->settings.debug, 2);
}

}  // namespace
}  // namespace qor::sitedesk
