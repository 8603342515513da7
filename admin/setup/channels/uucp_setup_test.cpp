/*
 * Tests UucpSetup without its dialog, by setting the page structs directly where the widgets
 * would. Most tests write a [UUCP] section, load the records from it, call Open and perhaps
 * LoadPage, change some values, and then read the files back after Ok or Cancel. Because pages are
 * written according to whether they were loaded, which LoadPage calls a test makes is part of what
 * it checks.
 */
#include "admin/setup/channels/uucp_setup.h"

#include <gtest/gtest.h>

#include "core/settings_records.h"
#include "core/settings_text.h"
#include "core/testing/core_gateway.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"

namespace qor::admin::setup::channels {
namespace {

using core::testing::CoreGateway;
using core::testing::TestUi;

struct Gateway {
  CoreGateway gw;
  // The settings must be written before the records are loaded from them. EXPECT is used because
  // the ASSERT macros return from the function, which a constructor doesn't allow.
  explicit Gateway(std::string_view ini) {
    gw.Settings(ini);
    EXPECT_EQ(core::LoadSettingRecords(gw.State(), core::kDefaultIniFile), 0);
  }
  core::GatewayState& State() { return gw.State(); }
  std::string Ini() { return gw.Read("QOR3.INI"); }
};

TEST(SetupUucp, LineFormsOfTheSideFiles) {
  EXPECT_EQ(NameOfLine("ISP:\"\" \"\" ogin: $u1"), "ISP");
  // Only the first colon divides name and script; the one in "ogin:" belongs to the script and
  // must survive.
  EXPECT_EQ(ScriptOfLine("ISP:\"\" \"\" ogin: $u1"), "\"\" \"\" ogin: $u1");
  EXPECT_EQ(InitOfModemLine("Hayes:ATZ:extra"), "ATZ");
  EXPECT_EQ(InitOfModemLine("Hayes:ATZ"), "");   // no second colon
  // The number is one higher than the index, and the case of the letters doesn't matter. A name
  // that is no COM port gives 0, the entry for COM 1.
  EXPECT_EQ(PortIndexOf("COM3"), 2);
  EXPECT_EQ(PortIndexOf("com 3"), 2);
  EXPECT_EQ(PortIndexOf("LPT1"), 0);
}

TEST(SetupUucp, ModemFormPortsModemsAndTheModemRule) {
  TestUi ui;
  // The stored modem is "Fast" while the list has "Fast Modem", so the test also covers a stored
  // name that is just the start of a listed one: index 1 is expected below.
  Gateway g("[UUCP]\r\nActive=ON\r\nPort=COM3\r\nBaud=19200\r\nModem=Fast\r\nInit=ATCUSTOM\r\n");
  g.gw.Write("MODEM.INS", "Hayes:ATZ:x\r\nFast Modem:AT&F:y\r\nBare:ATB\r\n");
  const std::string modems = g.gw.Read("MODEM.INS");
  UucpSetup u(g.State(), false, false, false, 24);
  u.Open();
  EXPECT_FALSE(u.IpForm());
  EXPECT_EQ(u.Caption(), "Internet Setup (UUCP)");
  EXPECT_EQ(u.HelpContext(), 170);
  EXPECT_FALSE(u.PageVisible(kUucpDialer));
  u.LoadPage(kUucpCommunication);
  EXPECT_EQ(u.comm.port, 2);
  // Counted from 0 in kBaudRates: 1200, 2400, 9600, 19200.
  EXPECT_EQ(u.comm.baud, 3);
  EXPECT_EQ(u.comm.modem, 1);
  EXPECT_EQ(u.comm.init, "AT&F");   // the chosen modem's string replaces the stored one
  // "Bare:ATB" has no second colon, so its string is empty, and choosing it clears the field
  // instead of keeping AT&F.
  u.ModemChosen(2);
  EXPECT_EQ(u.comm.init, "");
  u.ModemChosen(0);
  ASSERT_TRUE(u.Ok());
  const std::string ini = g.Ini();
  EXPECT_NE(ini.find("Port=COM3\r\nBaud=19200\r\nModem=Hayes\r\nInit=ATZ\r\n"), std::string::npos) << ini;
  // The modem form must not leave an IPPort key behind: the tests below show that this key, even
  // when empty, brings up the IP form.
  EXPECT_EQ(ini.find("IPPort"), std::string::npos);
  EXPECT_NE(ini.find("Int=60\r\n"), std::string::npos) << ini;   // before the pages
  EXPECT_EQ(g.gw.Read("MODEM.INS"), modems);
}

TEST(SetupUucp, IpFormPortAndSmtpGroup) {
  TestUi ui;
  Gateway g("[UUCP]\r\nActive=ON\r\nIPPort=541\r\nTel=uucp.example\r\nSender=SMTP\r\nNameServer=ns\r\nMailServIP=m\r\n");
  UucpSetup u(g.State(), false, false, false, 24);
  u.Open();
  EXPECT_TRUE(u.IpForm());
  EXPECT_EQ(u.Caption(), "Internet Setup (UUCP/IP)");
  u.LoadPage(kUucpCommunication);
  EXPECT_EQ(u.comm.ipPort, "541");
  EXPECT_TRUE(u.comm.useSmtp);
  // Switching SMTP off has to remove its three keys from the file, not write them empty, although
  // the page still holds their values.
  u.comm.useSmtp = false;
  ASSERT_TRUE(u.Ok());
  const std::string ini = g.Ini();
  EXPECT_NE(ini.find("IPPort=541\r\n"), std::string::npos) << ini;
  for (const char* gone : {"Sender=", "NameServer=", "MailServIP="})
    EXPECT_EQ(ini.find(gone), std::string::npos) << gone;
}

TEST(SetupUucp, EmptyIpFormWritesPort540AndTheSmtpServerComesFromTel) {
  TestUi ui;
  Gateway g("[UUCP]\r\nActive=ON\r\nIPPort=\r\n");
  UucpSetup u(g.State(), false, false, false, 24);
  u.Open();
  // Stands for a server typed on the General page, which is where the mail server's first value is
  // taken from.
  u.general.tel = "uucp.example";
  u.LoadPage(kUucpCommunication);
  u.EnterSmtpMailServer();
  EXPECT_EQ(u.comm.smtpMailServer, "uucp.example");
  // A user who empties the field must not find it filled again on the next entry.
  u.comm.smtpMailServer.clear();
  u.EnterSmtpMailServer();   // only once
  EXPECT_EQ(u.comm.smtpMailServer, "");
  u.comm.ipPort.clear();
  ASSERT_TRUE(u.Ok());
  EXPECT_NE(g.Ini().find("IPPort=540\r\n"), std::string::npos);
}

TEST(SetupUucp, ProviderScriptsLiveInMemoryUntilOk) {
  // "Alpha" is also the start of "Alphabet", so selecting or replacing a provider by the start of
  // its name could hit the wrong line.
  const std::string providers = "Alpha:\"\" \"\" ogin: a\r\nAlphabet:\"\" \"\" ogin: b\r\n";
  // The same edits are made twice in fresh gateways, ended once by Cancel and once by OK, so the
  // only difference in the files comes from the way out.
  for (bool ok : {false, true}) {
    TestUi ui;
    Gateway g("[UUCP]\r\nActive=ON\r\nProvider=Alpha\r\n");
    g.gw.Write("PROVIDER.INS", providers);
    UucpSetup u(g.State(), false, false, false, 24);
    u.Open();
    u.LoadPage(kUucpLoginScript);
    EXPECT_EQ(u.login.providers, (std::vector<std::string>{"Alpha", "Alphabet"}));
    EXPECT_EQ(u.login.provider, 0);
    EXPECT_EQ(u.login.script, "\"\" \"\" ogin: a");   // no Systems stored: the provider's
    u.AddToScript("word:", "$p1");
    u.SaveScript("Alpha", false);                      // replaced, Alphabet untouched
    u.login.script = "ogin: $u1";
    EXPECT_FALSE(u.ScriptHasOpening());
    u.SaveScript("New", true);                         // appended and selected
    // Two providers were loaded, so the appended one has index 2.
    EXPECT_EQ(u.login.provider, 2);
    EXPECT_EQ(u.ProviderLines().back(), "New:\"\" \"\" ogin: $u1");
    if (!ok) {
      u.Cancel();
      EXPECT_EQ(g.gw.Read("PROVIDER.INS"), providers);
      EXPECT_FALSE(g.gw.Exists("SYSTEMS"));
      continue;
    }
    // These blanks come after the last SaveScript. They must be trimmed from SYSTEMS and the
    // Systems key, and PROVIDER.INS keeps the line as it was saved.
    u.login.script += "   ";
    ASSERT_TRUE(u.Ok());
    EXPECT_EQ(g.gw.Read("PROVIDER.INS"),
              "Alpha:\"\" \"\" ogin: a word: $p1\r\nAlphabet:\"\" \"\" ogin: b\r\nNew:\"\" \"\" ogin: $u1\r\n");
    EXPECT_EQ(g.gw.Read("SYSTEMS"), "\"\" \"\" ogin: $u1\r\n");
    EXPECT_NE(g.Ini().find("Provider=New\r\n"), std::string::npos) << g.Ini();
    EXPECT_NE(g.Ini().find("Systems=\"\" \"\" ogin: $u1\r\n"), std::string::npos) << g.Ini();
  }
}

TEST(SetupUucp, EmptyScriptStillWritesSystems) {
  TestUi ui;
  Gateway g("[UUCP]\r\nActive=ON\r\n");
  UucpSetup u(g.State(), false, false, false, 24);
  u.Open();
  u.LoadPage(kUucpLoginScript);
  ASSERT_TRUE(u.Ok());
  // With no script, the file is still created and holds just a line end.
  EXPECT_EQ(g.gw.Read("SYSTEMS"), "\r\n");
}

TEST(SetupUucp, CancelAfterTheChooserPutsTheFlagsBack) {
  TestUi ui;
  Gateway g("[UUCP]\r\nActive=ON\r\nIPPort=540\r\n");
  auto& recs = g.State().Records;
  ASSERT_TRUE(recs.UucpIpMode);
  recs.UucpIpMode = false;
  recs.UucpModemMode = true;   // the chooser's "UUCP-g Modem Connection"
  // The saved flags are those from before the choice: modem off, IP on. The records now hold the
  // opposite, so Cancel has to change both.
  UucpSetup fromChooser(g.State(), true, false, true, 24);
  fromChooser.Open();
  EXPECT_FALSE(fromChooser.IpForm());
  fromChooser.Cancel();
  EXPECT_TRUE(recs.UucpIpMode);
  EXPECT_FALSE(recs.UucpModemMode);
  // The saved flags passed here are both false. If Cancel used them without fromChooser,
  // UucpIpMode would be cleared and the last check would fail.
  UucpSetup existing(g.State(), false, false, false, 24);
  existing.Open();
  existing.Cancel();
  EXPECT_TRUE(recs.UucpIpMode);   // an existing channel's Cancel leaves them
}

TEST(SetupUucp, GeneralPageGateNamesAndOwnerOnlyPasswords) {
  TestUi ui;
  Gateway g("[UUCP]\r\nActive=ON\r\nGateName=UUCPNET\r\nGateName=  \r\nGateName=OTHER\r\n");
  UucpSetup u(g.State(), false, false, false, 24);
  u.Open();
  // The gate name of blanks alone is dropped on loading, and the others keep their order.
  EXPECT_EQ(u.general.gateNames, (std::vector<std::string>{"UUCPNET", "OTHER"}));
  u.general.user1 = "quser";
  u.general.password1 = "qpass";
  u.general.gateNames.pop_back();
  ASSERT_TRUE(u.Ok());
  const std::string ini = g.Ini();
  // The unset second login name is written as an empty key between the other two.
  EXPECT_NE(ini.find("UserID1=quser\r\nUserID2=\r\nPW1=qpass\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("GateName=UUCPNET\r\n"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("OTHER"), std::string::npos) << ini;
  unsigned mode = 0;
  ASSERT_EQ(platform::fs::GetPermissions(g.gw.File("QOR3.INI"), &mode), 0);
  // The mask 077 picks the bits of group and others. A mode of 0600 gives 0, while 0644 would give
  // 044 and fail, which matters as the file now holds the password.
  EXPECT_EQ(mode & 077, 0u);
}

// OK without visiting the scheduler: the keys the page would have shown
// are written when missing, stored ones stay.
TEST(SetupUucp, AnUnvisitedSchedulerStillGivesTheProgramItsHours) {
  TestUi ui;
  // OfficeInt is the one scheduler key stored beforehand. Its 30 must remain and 15 must not be
  // added beside it, while the missing keys get their values.
  Gateway g("[UUCP]\r\nActive=ON\r\nIPPort=540\r\nOfficeInt=30\r\n");
  UucpSetup u(g.State(), false, false, false, 24);
  u.Open();
  ASSERT_TRUE(u.Ok());
  const std::string ini = g.Ini();
  for (const char* line : {"OfficeStart=8\r\n", "Officeend=18\r\n", "OfficeInt=30\r\n", "Int=60\r\n",
                           "ImmediateSend=1\r\n"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << ini;
  EXPECT_EQ(ini.find("OfficeInt=15"), std::string::npos) << ini;
}

}  // namespace
}  // namespace qor::admin::setup::channels
