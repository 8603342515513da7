// The 300 ms tick with a virtual clock, the first-run upgrade of the user
// files, the layout saved at close and the launcher's file.
#include "admin/console/lifecycle.h"

#include <gtest/gtest.h>

#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/settings_text.h"
#include "core/testing/local_clock.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"
#include "platform/clock/clock.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;

// Refuses the password question. The tests still expect RunStartup to give kRun with it.
class Host : public StartupHost {
 public:
  bool AskPassword(std::string*) override { return false; }
};

// Plays the window's part: calls Tick at the timer's interval and logs each effect in the order
// TickEffects lists them.
TEST(Lifecycle, TickOrderOnAVirtualClock) {
  core::testing::LocalClock clock;
  clock.Set(2026, 12, 27, 21, 0, 0);
  AdminState s;
  bool launcherRuns = true;
  std::vector<std::string> log;
  // The timer fires every 300 ms of the clock.
  auto runFor = [&](int ms) {
    // One tick for each 300 ms, so runFor(300) is a single tick and runFor(6 * 300) is six.
    for (int t = 0; t < ms; t += kTimerIntervalMs) {
      clock.Clock().Advance(kTimerIntervalMs);
      TickEffects e = Tick(s, launcherRuns);
      if (e.launcherEnabled) log.push_back(*e.launcherEnabled ? "enable" : "disable");
      if (e.rebuildTree) log.push_back("rebuild");
      if (e.createFindForm) log.push_back("find");
    }
  };
  runFor(300);
  // The running launcher disables its button, and no rebuild was pending.
  EXPECT_EQ(log, (std::vector<std::string>{"disable", "find"}));   // the first tick makes the Find form
  log.clear();
  // A launch holds the button for 6 ticks even though the launcher is gone.
  launcherRuns = false;
  s.launchHoldOff = kLaunchHoldOffTicks;
  s.rebuildPending = true;
  // The rebuild goes out on the first of these ticks although the button is held; the other five
  // add nothing to the log.
  runFor(6 * 300);
  EXPECT_EQ(log, (std::vector<std::string>{"rebuild"}));
  log.clear();
  // The seventh tick finds the hold-off at 0 and the launcher gone, so the button comes back.
  runFor(300);
  EXPECT_EQ(log, (std::vector<std::string>{"enable"}));
  EXPECT_FALSE(s.rebuildPending);
}

TEST(Lifecycle, FirstRunUpgradeRewritesUsersAndGroupsOnce) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  std::string ini = gw.Read("QOR3.INI");
  // Takes FirstRun31 out and turns FirstRun30 ON, which startup must read as an upgrade still to
  // do on a gateway that has seen the earlier one. If the pair were not in the file, replace would
  // throw and the test would fail here.
  ini.replace(ini.find("FirstRun31=OFF\r\nFirstRun30=OFF\r\n"), 30, "FirstRun30=ON\r\n");
  gw.Write("QOR3.INI", ini);
  AdminState s;
  gw.Prepare(s);
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  ASSERT_TRUE(s.firstRun31Pending);
  ASSERT_TRUE(s.firstRun30Seen);
  core::UserRecord before;
  s.gateway.Users.UserFile.Reset();
  // Record 1 is the first user that the upgrade rewrites. The copy is taken beforehand to show
  // which fields survive.
  s.gateway.Users.UserFile.Seek(1);
  ASSERT_EQ(s.gateway.Users.UserFile.Read(before), 0);
  s.gateway.Users.UserFile.Close();

  // The base class does nothing in its methods, so the upgrade runs without a display.
  UpgradeProgress progress;
  ASSERT_TRUE(FirstRunUpgrade(s, progress));
  EXPECT_FALSE(s.firstRun31Pending);
  EXPECT_EQ(core::IniReadValue(s.gateway, "Administrator", "FirstRun31", core::kDefaultIniFile), "OFF");
  // FirstRun30 was ON before, so this value was written by the upgrade.
  EXPECT_EQ(core::IniReadValue(s.gateway, "Administrator", "FirstRun30", core::kDefaultIniFile), "OFF");

  core::UserRecord u, g;
  // Read back from the files, so the checks cover what was saved and not just the copy in memory.
  s.gateway.Users.UserFile.Reset();
  s.gateway.Users.UserFile.Seek(1);
  ASSERT_EQ(s.gateway.Users.UserFile.Read(u), 0);
  s.gateway.Users.UserFile.Close();
  s.gateway.Users.GroupFile.Reset();
  s.gateway.Users.GroupFile.Seek(1);
  ASSERT_EQ(s.gateway.Users.GroupFile.Read(g), 0);
  s.gateway.Users.GroupFile.Close();
  EXPECT_EQ(u.WebVisible(), before.WebVisible());   // FirstRun30 was ON: kept
  EXPECT_EQ(u.TranslatorActive(), -1);
  // Limits of a user become -1 while the flags checked next become 0.
  EXPECT_EQ(u.ReservedLimit(4), -1);
  EXPECT_EQ(u.ReservedFlag(0), 0);
  EXPECT_EQ(u.FirstName(), before.FirstName());
  // Groups get 0 whatever firstRun30Seen says, unlike the user above.
  EXPECT_EQ(g.WebVisible(), 0);
  EXPECT_EQ(g.TranslatorActive(), 0);
  EXPECT_EQ(g.ReservedStatus(), 0);
}

TEST(Lifecycle, LayoutKeysAndTheLauncher) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  AdminState s;
  gw.Prepare(s);
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  s.sortMode = 2;
  // Must come back in the saved Header as "1-130".
  s.columnTable[1].width = 130;
  SaveLayout(s, 10, 20, 900, 640, 240);
  EXPECT_EQ(core::IniReadValue(s.gateway, "Administrator", "AdminXYWH", core::kDefaultIniFile), "10,20,900,640,240");
  EXPECT_EQ(core::IniReadValue(s.gateway, "Administrator", "Header", core::kDefaultIniFile), "2-100,1-130,5-45,");
  EXPECT_EQ(core::IniReadValue(s.gateway, "Administrator", "SortUsers", core::kDefaultIniFile), "2");

  // Checked before the file is written, so the empty result stands for a gateway without a
  // launcher.
  EXPECT_EQ(FindLauncher(gw.Path()), "");
  gw.Write("launch.exe", "#!/bin/sh\n");   // found case-blind
  EXPECT_NE(FindLauncher(gw.Path()), "");
}

}  // namespace
}  // namespace qor::admin
