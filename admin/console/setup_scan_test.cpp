// The setup scan on the fixture and on a fresh gateway against golden lists,
// its fix-ups, and the channels behind an inactive one.
#include "admin/console/setup_scan.h"

#include <gtest/gtest.h>

#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/settings_text.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;

// Declining the password ends the start-up with kExit, so these tests need settings without a
// stored administrator password.
class Host : public StartupHost {
 public:
  bool AskPassword(std::string*) override { return false; }
};

// The rows of the scan after a start on the gateway's settings as written.
std::vector<ScanRow> StartAndScan(AdminGateway& gw) {
  AdminState s;
  gw.Prepare(s);
  Host host;
  std::vector<ScanRow> rows;
  // ASSERT_EQ cannot be used in a function that returns a value, so the failure is recorded by
  // hand and the caller gets an empty list.
  if (RunStartup(host, s) != StartupOutcome::kRun) {
    ADD_FAILURE() << "the administrator did not start";
    return rows;
  }
  ScanSetup(s, rows);
  return rows;
}

std::string RowsText(const std::vector<ScanRow>& rows, const std::string& gatewayDir) {
  std::string out;
  for (const ScanRow& r : rows) {
    std::string line = ScanRowKeyLine(r);
    // The gateway's directory differs from run to run, so it is replaced by a fixed mark before
    // the comparison. It must not be empty: an empty string is found at every position and the
    // loop would not end.
    for (std::size_t at = 0; (at = line.find(gatewayDir, at)) != std::string::npos;)
      line.replace(at, gatewayDir.size(), "@GW@");
    // Tabs become bars so that the separators can be seen in the golden file.
    for (char& c : line)
      if (c == '\t') c = '|';
    out += line + "\n";
  }
  return out;
}

// Compares with a golden list; the actual list goes to the artifacts for a
// person to compare when they differ.
void ExpectGolden(const std::string& actual, const std::string& name) {
  std::string golden;
  platform::fs::ReadFile(core::testing::SourcePath("admin/console/testdata/" + name), &golden);
  if (actual != golden) platform::fs::WriteFileAtomic(testing::ArtifactsDir() + "/" + name, actual);
  EXPECT_EQ(actual, golden) << name;
}

TEST(SetupScan, FixtureRowsAndStopFlags) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  AdminState s;
  gw.Prepare(s);
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  std::vector<ScanRow> rows;
  EXPECT_FALSE(ScanSetup(s, rows));
  ExpectGolden(RowsText(rows, gw.Path()), "scan_fixture.txt");
  // Errors stop a module; cc:Mail has only warnings and Notes nothing.
  for (int flag : {2, 5, 6, 22, 26}) EXPECT_TRUE(s.moduleStopFlags[static_cast<std::size_t>(flag)]) << flag;
  // Flags 3 and 4 belong to cc:Mail and Notes; no module of the scan uses flag 1.
  for (int flag : {1, 3, 4}) EXPECT_FALSE(s.moduleStopFlags[static_cast<std::size_t>(flag)]) << flag;
}

TEST(SetupScan, TheStatusLineSaysSoWhileTheScanRuns) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  AdminState s;
  gw.Prepare(s);
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  std::vector<std::string> shown;
  std::vector<ScanRow> rows;
  ScanSetup(s, rows, [&shown](const std::string& t) { shown.push_back(t); });
  // The empty text comes from the clean-up object as ScanSetup returns, so it is already in the
  // list here.
  EXPECT_EQ(shown, (std::vector<std::string>{"Scanning the Setup...", ""}));
  // Switched off, the scan says nothing.
  shown.clear();
  s.Records().AdminSettings.Scanning = false;
  EXPECT_TRUE(ScanSetup(s, rows, [&shown](const std::string& t) { shown.push_back(t); }));
  EXPECT_TRUE(shown.empty());
}

TEST(SetupScan, FreshGatewayShowsEveryModuleAndWritesTheFixUps) {
  AdminGateway gw(false);
  core::testing::TestUi boxes;
  // SMTP and UUCP are made active because inactive gates are skipped and would get no gate name.
  // The [MIME] header keeps the start-up from adding its own block.
  gw.Write("QOR3.INI", "[SMTP]\r\nActive=ON\r\n[UUCP]\r\nActive=ON\r\n[MIME]\r\n");
  // One box is expected: the start-up checks the group file first and does not go on to the user
  // file once that fails.
  boxes->Expect("GROUP.DB could not be found!");
  AdminState s;
  gw.Prepare(s);
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  std::vector<ScanRow> rows;
  EXPECT_FALSE(ScanSetup(s, rows));
  ExpectGolden(RowsText(rows, gw.Path()), "scan_fresh.txt");
  const std::string ini = gw.Read("QOR3.INI");
  for (const char* section : {"ccMail", "Notes", "MSMail", "Exchange", "MHS", "GroupWise"})
    EXPECT_EQ(core::IniReadValue(s.gateway, section, "PrimaryInternetName", core::kDefaultIniFile), "QOR") << section;
  EXPECT_EQ(core::IniReadValue(s.gateway, "Notes", "Int", core::kDefaultIniFile), "2");
  EXPECT_EQ(core::IniReadValue(s.gateway, "MSMail", "Int", core::kDefaultIniFile), "2");
  EXPECT_EQ(core::IniReadValue(s.gateway, "MCIMail", "GateName", core::kDefaultIniFile), "MCIMAIL");
  // Both names start out empty. SMTP is scanned first and takes INTERNET, which leaves UUCP for
  // the other gate.
  EXPECT_EQ(core::IniReadValue(s.gateway, "SMTP", "GateName", core::kDefaultIniFile), "INTERNET");
  EXPECT_EQ(core::IniReadValue(s.gateway, "UUCP", "GateName", core::kDefaultIniFile), "UUCP");
  // With nothing entered, cc:Mail and Notes now have errors as well, so 3 and 4 join the flags
  // raised on the fixture.
  for (int flag : {2, 3, 4, 5, 6, 22, 26}) EXPECT_TRUE(s.moduleStopFlags[static_cast<std::size_t>(flag)]) << flag;
}

TEST(SetupScan, ActiveIntranetChannelsBehindAnInactiveOneAreChecked) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  std::string ini = gw.Read("QOR3.INI");
  // 17 is the length of the text searched for, line end included. If the fixture lost that text,
  // find would give npos and replace would throw.
  ini.replace(ini.find("[SMTP]\r\nActive=ON"), 17, "[SMTP]\r\nActive=OFF");
  // Old takes slot 1 and Branch slot 2, which is the check number expected below. The domain has
  // no dot, and the addresses and host name are left out, so all four channel messages appear.
  ini += "[NETWORK:Old]\r\nActive=OFF\r\n[NETWORK:Branch]\r\nActive=ON\r\nDomain=branch\r\n";
  gw.Write("QOR3.INI", ini);
  const std::vector<ScanRow> rows = StartAndScan(gw);
  std::vector<std::string> branch;
  for (const ScanRow& r : rows) {
    // Slot 0 is inactive, so no row may carry the SMTP prefix.
    EXPECT_EQ(r.text.find("SMTP: "), std::string::npos) << r.text;
    if (r.text.starts_with("Branch: ")) {
      branch.push_back(r.text);
      EXPECT_EQ(r.kind, 10);
      EXPECT_EQ(r.check, 2);
    }
  }
  EXPECT_EQ(branch, (std::vector<std::string>{"Branch: Internet domain name is not correct.",
                                              "Branch: A mail server IP number has not been entered.",
                                              "Branch: A local IP number has not been entered.",
                                              "Branch: Local host name has not been entered."}));
}

TEST(SetupScan, EveryMciAccountIsCheckedPastTheTenth) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  std::string ini = gw.Read("QOR3.INI");
  // Twelve complete accounts but the eleventh (no password) and the twelfth
  // (a short number): each warned about under its own name.
  for (int i = 1; i <= 12; ++i) {
    // Numbers 1 to 11 give seven digits, 1000001 to 1000011. The twelfth is "12" with a password,
    // so its length is its only fault.
    const std::string account = i == 12 ? "12" : std::to_string(1000000 + i);
    ini += "[MCI:" + account + "]\r\nPrefUser=u" + std::to_string(i) + "@QOR\r\nUserName=login\r\n" +
           (i == 11 ? "" : "PW=secret\r\n");
  }
  gw.Write("QOR3.INI", ini);
  const std::vector<ScanRow> rows = StartAndScan(gw);
  std::vector<std::string> accounts;
  for (const ScanRow& r : rows)
    if (r.text.find("Account ") != std::string::npos) accounts.push_back(r.text);
  // The exact list also shows that the ten complete accounts before these gave no warning.
  EXPECT_EQ(accounts, (std::vector<std::string>{"MCI Mail: Account 1000011 does not have a password.",
                                                "MCI Mail: Account 12 is not correct."}));
}

TEST(SetupScan, CheckAccessOffGivesNoProbeWarnings) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  std::string ini = gw.Read("QOR3.INI");
  // 14 is the length of "CheckAccess=ON", so only the first match is switched off and the rest of
  // the file stays.
  ini.replace(ini.find("CheckAccess=ON"), 14, "CheckAccess=OFF");
  gw.Write("QOR3.INI", ini);
  const std::vector<ScanRow> rows = StartAndScan(gw);
  for (const ScanRow& r : rows) EXPECT_EQ(r.text.find("No write access"), std::string::npos) << r.text;
  // Without any rows the loop above would pass without checking anything, as it would after a
  // failed start.
  EXPECT_FALSE(rows.empty());
}

TEST(SetupScan, ScanningOffLeavesEverythingAlone) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  std::string ini = gw.Read("QOR3.INI");
  ini.replace(ini.find("Scanning=ON"), 11, "Scanning=OFF");
  gw.Write("QOR3.INI", ini);
  AdminState s;
  gw.Prepare(s);
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  // This row stands for an earlier result. It would be gone if the scan cleared the list before
  // looking at the switch.
  std::vector<ScanRow> rows = {{1, 1, 1, "kept"}};
  EXPECT_TRUE(ScanSetup(s, rows));
  EXPECT_EQ(rows.size(), 1u);
  // The start-up resets the flags, so one that is set here could only come from the scan.
  for (bool f : s.moduleStopFlags) EXPECT_FALSE(f);
}

}  // namespace
}  // namespace qor::admin
