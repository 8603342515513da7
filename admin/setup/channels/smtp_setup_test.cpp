/*
 * Drives SmtpSetup, the logic under the channel dialog, without any widgets. A test writes a
 * settings file into a test gateway, loads the records from it, opens a setup, edits its page
 * structs and compares the files once Ok returns. The channel argument picks the form: -1 is plain
 * SMTP, -2 adds POP3, 0 asks for a new Intranet/VPN channel and 1 is an existing one. Pages that
 * Open leaves unloaded go through LoadPage before their struct is edited. A message box is
 * announced with Expect before the step that raises it.
 */
#include "admin/setup/channels/smtp_setup.h"

#include <gtest/gtest.h>

#include "core/file_mode.h"
#include "core/settings_records.h"
#include "core/settings_text.h"
#include "core/testing/core_gateway.h"
#include "core/testing/file_holder.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"

namespace qor::admin::setup::channels {
namespace {

using core::testing::CoreGateway;
using core::testing::TestUi;
namespace ui = platform::ui;

// Couples a test gateway with its loaded setting records. Reload is a separate void method because
// ASSERT_EQ returns from its function, which does not compile in a constructor. A failed load
// therefore marks the test as failed but does not stop the test body.
struct Gateway {
  CoreGateway gw;
  explicit Gateway(std::string_view ini) { Reload(ini); }
  void Reload(std::string_view ini) {
    gw.Settings(ini);
    ASSERT_EQ(core::LoadSettingRecords(gw.State(), core::kDefaultIniFile), 0);
  }
  core::GatewayState& State() { return gw.State(); }
  std::string Ini() { return gw.Read("QOR3.INI"); }
  std::string Dir(std::string_view sub) { return gw.Path() + "\\" + std::string(sub); }
};

// Cuts one section out of the file, header included, up to and with the line end before the next
// "[". For "[A]\r\nK=V\r\n[B]" the search stops at offset 8, and end + 2 gives the 10 characters
// "[A]\r\nK=V\r\n". A missing header gives an empty string, in which a check that a key is absent
// passes too, so pair such checks with one for a key that must be there.
std::string Section(const std::string& ini, const std::string& header) {
  const std::size_t start = ini.find("[" + header + "]");
  if (start == std::string::npos) return {};
  const std::size_t end = ini.find("\r\n[", start + 1);
  return ini.substr(start, end == std::string::npos ? std::string::npos : end + 2 - start);
}

// A page can be visible and still unloaded: with -2 the POP3 page shows at once but is read only
// on demand. A new VPN channel has no stored values to read later, so its pages are all filled by
// Open.
TEST(SetupSmtp, ModesCaptionsAndPages) {
  TestUi ui;
  Gateway g("[SMTP]\r\nDir=X\r\n");
  SmtpSetup plain(g.State(), -1, 24);
  ASSERT_TRUE(plain.Open());
  EXPECT_EQ(plain.Caption(), "Internet SMTP Setup");
  EXPECT_EQ(plain.HelpContext(), 190);
  EXPECT_FALSE(plain.PageVisible(kPop3Page));
  EXPECT_TRUE(plain.PageLoaded(kDomainsPage));
  EXPECT_TRUE(plain.PageLoaded(kAdvancedPage));
  EXPECT_FALSE(plain.PageLoaded(kSchedulerPage));
  SmtpSetup pop(g.State(), -2, 24);
  ASSERT_TRUE(pop.Open());
  EXPECT_TRUE(pop.PageVisible(kPop3Page));
  EXPECT_FALSE(pop.PageLoaded(kPop3Page));
  SmtpSetup vpn(g.State(), 0, 24);
  ASSERT_TRUE(vpn.Open());
  EXPECT_EQ(vpn.Caption(), "Intranet/VPN Channel Setup");
  EXPECT_EQ(vpn.HelpContext(), 200);
  EXPECT_FALSE(vpn.PageVisible(kPop3Page));
  EXPECT_TRUE(vpn.PageLoaded(kTrackingPage));   // a new channel loads every page
  EXPECT_EQ(vpn.general.displayName, "Untitled");
  EXPECT_EQ(vpn.general.listenPort, std::to_string(10000 + vpn.ChannelIndex()));
}

TEST(SetupSmtp, NewChannelsTakeTheLowestFreeSlots) {
  TestUi ui;
  // The existing channel takes slot 1, so the first new one must get slot 2.
  Gateway g("[SMTP]\r\nDir=X\r\n[NETWORK:Old]\r\nDisplay=Old\r\n");
  SmtpSetup first(g.State(), 0, 24);
  ASSERT_TRUE(first.Open());
  EXPECT_EQ(first.ChannelIndex(), 2);
  // The name goes in through DisplayNameTyped instead of the field, and the gate name follows it:
  // "Two" ends up in GateName below although no test line sets a gate name.
  first.DisplayNameTyped("One");
  ASSERT_TRUE(first.Ok());
  SmtpSetup cancelled(g.State(), 0, 24);
  ASSERT_TRUE(cancelled.Open());
  EXPECT_EQ(cancelled.ChannelIndex(), 3);
  cancelled.Cancel();
  // An empty ChannelName is what marks a slot as free. If Cancel left a name behind, the next new
  // channel would skip slot 3.
  EXPECT_TRUE(g.State().Records.ChannelSettings[3].ChannelName.empty());
  SmtpSetup again(g.State(), 0, 24);
  ASSERT_TRUE(again.Open());
  EXPECT_EQ(again.ChannelIndex(), 3);   // the cancelled slot again
  again.DisplayNameTyped("Two");
  ASSERT_TRUE(again.Ok());
  const std::string two = Section(g.Ini(), "NETWORK:Two");
  // The slot number shows up in two derived values: slot 3 gives the directory VPN_3 here and the
  // port 10000 + 3 = 10003 below.
  EXPECT_NE(two.find("Display=Two\r\nDir=" + g.gw.Path() + "\\GATES\\VPN_3\r\nDoReverseLookup=OFF\r\n"),
            std::string::npos)
      << two;
  EXPECT_NE(two.find("GateName=Two {*}\r\n"), std::string::npos) << two;
  EXPECT_NE(two.find("SrvIPPort=10003\r\n"), std::string::npos) << two;
  EXPECT_NE(two.find("Weekend=17\r\n"), std::string::npos) << two;
  EXPECT_NE(two.find("Active=ON\r\n"), std::string::npos) << two;
}

TEST(SetupSmtp, NoFreeSlotIsRefusedBeforeTheDialogOpens) {
  TestUi ui;
  Gateway g("[SMTP]\r\nDir=X\r\n");
  auto& recs = g.State().Records;
  // Slots count from 1 up to and including ChannelRecordCount. Naming them only in memory is
  // enough to fill them and leaves the settings file as it was, so the comparison at the end shows
  // that Open wrote nothing.
  for (int i = 1; i <= recs.ChannelRecordCount; ++i) recs.ChannelSettings[static_cast<std::size_t>(i)].ChannelName = "C" + std::to_string(i);
  const std::string before = g.Ini();
  ui->Expect("channel slot", ui::kIdOk);
  SmtpSetup s(g.State(), 0, 24);
  EXPECT_FALSE(s.Open());
  EXPECT_EQ(g.Ini(), before);
}

TEST(SetupSmtp, RenameLandsTheKeysInTheRenamedSection) {
  TestUi ui;
  Gateway g("[NETWORK:A]\r\nDisplay=A\r\nDomain=a.example\r\nGateName=AGATE {x.example}\r\n[Other]\r\nK=V\r\n");
  SmtpSetup s(g.State(), 1, 24);
  ASSERT_TRUE(s.Open());
  // The stored gate "AGATE {x.example}" is split on load into a name and a list of domains. Ok
  // joins them again with blanks between the domains, which gives "AGATE {x.example y.example}".
  EXPECT_EQ(s.general.connectionGateName, "AGATE");
  EXPECT_EQ(s.domains.destinationDomains, std::vector<std::string>{"x.example"});
  s.general.displayName = "B";
  s.general.domain = "b.example";
  s.domains.destinationDomains.push_back("y.example");
  ASSERT_TRUE(s.Ok());
  const std::string ini = g.Ini();
  // The old header has to go; if it stayed, the next load would find two channels, A and B.
  EXPECT_EQ(ini.find("[NETWORK:A]"), std::string::npos) << ini;
  const std::string b = Section(ini, "NETWORK:B");
  EXPECT_NE(b.find("Display=B\r\n"), std::string::npos) << b;
  EXPECT_NE(b.find("Domain=b.example\r\n"), std::string::npos) << b;
  EXPECT_NE(b.find("GateName=AGATE {x.example y.example}\r\n"), std::string::npos) << b;
  // The neighbouring section must come through the rename with its key intact.
  EXPECT_NE(ini.find("[Other]\r\nK=V\r\n"), std::string::npos);
}

TEST(SetupSmtp, DisplayNamesThatWouldBreakTheirSectionAreRefused) {
  struct Case {
    std::string name;
    const char* box;
  };
  // The long name has 41 characters, one over the limit. "o L D" collides because section names
  // are compared without regard to case and blanks, so it reduces to the same key as "Old".
  const Case cases[] = {{"", "empty"},
                        {std::string(41, 'n'), "40 characters"},
                        {"a]b", "\"[\" or \"]\""},
                        {"o L D", "another"}};   // the same section as "Old"
  for (const Case& c : cases) {
    TestUi ui;
    Gateway g("[NETWORK:Old]\r\nDisplay=Old\r\n");
    const std::string before = g.Ini();
    SmtpSetup s(g.State(), 0, 24);
    // Opening succeeds in each case; the refusal has to come from Ok, and before its first write,
    // as the unchanged file shows.
    ASSERT_TRUE(s.Open());
    s.general.displayName = c.name;
    ui->Expect(c.box, ui::kIdOk, "Intranet/VPN Channel Setup");
    EXPECT_FALSE(s.Ok()) << c.name;
    EXPECT_EQ(g.Ini(), before);
  }
}

TEST(SetupSmtp, SmtpKeysGateNamesAndDirSyncRecipients) {
  TestUi ui;
  // This section mixes older spellings with current ones. Ok is expected to drop the single IPPort
  // and write SndIPPort and SrvIPPort instead, both with 25 and not the 26 given here.
  Gateway g(
      "[SMTP]\r\nDir=Q\\SMTP\r\nGateName=INTERNET\r\nGateName=NET2 {x}\r\nIPPort=26\r\n"
      "DirSyncRecipient=plain.example\r\nDefaultOCV=WEIRD\r\nFingerCmd=ETRN example.net\r\n");
  SmtpSetup s(g.State(), -1, 24);
  ASSERT_TRUE(s.Open());
  // Only the name is shown for a gate; the "{x}" after NET2 is cut off.
  EXPECT_EQ(s.general.gateNames, (std::vector<std::string>{"INTERNET", "NET2"}));
  EXPECT_EQ(s.domains.dirSyncDomains, std::vector<std::string>{"plain.example"});
  // With -1 nothing is selected in the list, and Ok then leaves the stored text alone. A value the
  // dialog does not know thus survives a save.
  EXPECT_EQ(s.advanced.conversion, -1);   // an unknown conversion
  s.general.gateNames = {"NET3", "INTERNET"};
  s.LoadPage(kFingerPage);
  EXPECT_TRUE(s.finger.etrn);
  EXPECT_EQ(s.finger.command, "example.net");
  EXPECT_EQ(s.finger.port, "79");   // the record's default, not the ETRN port
  s.LoadPage(kDialerPage);
  // Switching the dialer on fills in a placeholder for the connection. It contains blanks, which
  // Ok refuses in dial-up fields, so the test has to replace it before saving.
  s.SwitchDialer(true);
  EXPECT_EQ(s.dialer.connection, "<name of your connection>");
  s.dialer.connection = "ISP";
  s.dialer.pap = true;
  ASSERT_TRUE(s.Ok());
  const std::string smtp = Section(g.Ini(), "SMTP");
  EXPECT_EQ(smtp.find("IPPort=26"), std::string::npos) << smtp;
  EXPECT_NE(smtp.find("SndIPPort=25\r\nSrvIPPort=25\r\n"), std::string::npos) << smtp;
  EXPECT_NE(smtp.find("DefaultOCV=WEIRD\r\n"), std::string::npos) << smtp;   // kept
  // The recipient's gate is the last GateName read at start.
  EXPECT_NE(smtp.find("DirSyncRecipient=-@NET2 {QDSMAIL@plain.example}\r\n"), std::string::npos) << smtp;
  // The gate names are replaced as a whole and keep the order of the list, so NET2 disappears here
  // even though the recipient above still names it.
  EXPECT_NE(smtp.find("GateName=NET3\r\nGateName=INTERNET\r\n"), std::string::npos) << smtp;
  EXPECT_NE(smtp.find("FingerCmd=etrn example.net\r\n"), std::string::npos) << smtp;
  // Connection, login and password are joined by single blanks. With the last two empty both
  // separators remain, hence the two blanks after ISP.
  EXPECT_NE(smtp.find("DialUp=" + g.gw.Path() + "\\DIALUP.EXE ISP  \r\nPAP=ON\r\n"), std::string::npos) << smtp;
  EXPECT_NE(smtp.find("DoReverseLookup=ON\r\n"), std::string::npos) << smtp;
  EXPECT_NE(smtp.find("Active=ON\r\n"), std::string::npos) << smtp;
  // A PAP password in the file: owner only.
  unsigned mode = 0;
  ASSERT_EQ(platform::fs::GetPermissions(g.gw.File("QOR3.INI"), &mode), 0);
  // The octal mask 077 covers the bits for group and others; zero means neither has access.
  EXPECT_EQ(mode & 077, 0u);
}

TEST(SetupSmtp, BlanksInTheDialUpFieldsAreRefused) {
  TestUi ui;
  Gateway g("[SMTP]\r\nDir=X\r\n");
  SmtpSetup s(g.State(), -1, 24);
  ASSERT_TRUE(s.Open());
  s.LoadPage(kDialerPage);
  s.dialer.use = true;
  // Blanks separate the parts of the DialUp command line, so "My ISP" would be read as connection
  // "My" with login "ISP".
  s.dialer.connection = "My ISP";
  const std::string before = g.Ini();
  ui->Expect("\"Connection:\"", ui::kIdOk);
  EXPECT_FALSE(s.Ok());
  EXPECT_EQ(g.Ini(), before);
}

TEST(SetupSmtp, APapLoginWithoutPasswordIsRefusedBeforeAnyKey) {
  TestUi ui;
  Gateway g("[SMTP]\r\nDir=X\r\n");
  SmtpSetup s(g.State(), -1, 24);
  ASSERT_TRUE(s.Open());
  s.LoadPage(kDialerPage);
  s.dialer.use = true;
  s.dialer.connection = "ISP";
  s.dialer.pap = true;
  s.dialer.login = "joe";
  const std::string before = g.Ini();
  ui->Expect("\"Password:\" must not be empty when a login is given.", ui::kIdOk, "Internet SMTP Setup");
  EXPECT_FALSE(s.Ok());
  EXPECT_EQ(g.Ini(), before);
  // The same object is used again after the refusal: the entered values are still there, and
  // adding the password is enough for Ok to go through.
  s.dialer.password = "s3cret";
  ASSERT_TRUE(s.Ok());
  EXPECT_NE(g.Ini().find("\\DIALUP.EXE ISP joe s3cret\r\n"), std::string::npos) << g.Ini();
}

TEST(SetupSmtp, SchedulerAndUncheckedDialer) {
  TestUi ui;
  Gateway g("[SMTP]\r\nDir=X\r\nDialUp=C:\\DIALUP.EXE ISP\r\nReDialTitle=T\r\nPAP=ON\r\n");
  SmtpSetup s(g.State(), -1, 12);
  ASSERT_TRUE(s.Open());
  s.LoadPage(kSchedulerPage);
  // The hour mode of 12 changes only how the page shows the time. The file keeps the plain hour,
  // as OfficeStart=8 below confirms.
  EXPECT_EQ(s.scheduler.start, "8.00am");
  s.scheduler.days = {};
  s.LoadPage(kDialerPage);
  s.dialer.use = false;
  ASSERT_TRUE(s.Ok());
  const std::string smtp = Section(g.Ini(), "SMTP");
  EXPECT_NE(smtp.find("OfficeStart=8\r\nOfficeEnd=18\r\nOfficeInt=15\r\nInt=120\r\nFingerInt=120\r\n"
                      "ImmediateSend=1\r\nWeekend=\r\n"),
            std::string::npos)
      << smtp;
  // Switching the dialer off removes DialUp and ReDialTitle, while PAP stays as a key and is set
  // to OFF.
  EXPECT_EQ(smtp.find("DialUp="), std::string::npos) << smtp;
  EXPECT_EQ(smtp.find("ReDialTitle="), std::string::npos) << smtp;
  EXPECT_NE(smtp.find("PAP=OFF\r\n"), std::string::npos) << smtp;
}

// A gateway with two queued messages. The base starts with empty settings because Dir needs the
// gateway's path, which exists only after construction; Reload then fills in the real section.
// Both the .RCP and the .R01 file are envelopes with a Connect line, while the .DAT file holds
// content that a change of server must not touch.
struct QueueGateway : Gateway {
  QueueGateway() : Gateway("") {
    Reload("[SMTP]\r\nDir=" + gw.Path() + "\\SMTP\r\nMailServIP=mail.x\r\n");
    gw.Write("SMTP/OUT/Q1.RCP", "Connect: mail.x\r\nFROM: <a@b>\r\nTO: <c@d>\r\n");
    gw.Write("SMTP/OUT/Q1.DAT", "data\r\n");
    gw.Write("SMTP/OUT/Q2.R01", "Connect: other\r\nFROM: <a@b>\r\n");
  }
};

TEST(SetupSmtp, ServerChangedOnlyInCaseOrBlanksOrClearedRewritesNothing) {
  // "MAIL.X " and " mail . x" equal the stored mail.x once case and blanks are ignored, and an
  // empty field names no server to send the queue to.
  for (const char* server : {"MAIL.X ", "", " mail . x"}) {
    TestUi ui;
    QueueGateway g;
    SmtpSetup s(g.State(), -1, 24);
    ASSERT_TRUE(s.Open());
    s.general.mailServer = server;
    ASSERT_TRUE(s.Ok());
    EXPECT_EQ(g.gw.Read("SMTP/OUT/Q1.RCP"), "Connect: mail.x\r\nFROM: <a@b>\r\nTO: <c@d>\r\n") << server;
  }
}

TEST(SetupSmtp, AHeldEnvelopeStopsOkAndOkAgainFinishes) {
  TestUi ui;
  QueueGateway g;
  SmtpSetup s(g.State(), -1, 24);
  ASSERT_TRUE(s.Open());
  s.general.mailServer = "127.0.0.1";
  {
    // The exclusive hold makes the rewrite of Q1.RCP fail. It ends with this block, so the second
    // Ok below finds the file free.
    core::testing::FileHolder holder(g.gw.File("SMTP/OUT/Q1.RCP"), core::kModeExclusive, 60000);
    ASSERT_TRUE(holder.Held()) << holder.Report();
    ui->Expect("Q1.RCP", ui::kIdOk, "I/O error #5");
    EXPECT_FALSE(s.Ok());
    // The keys before the rewrite stay written; those after it are not.
    EXPECT_NE(g.Ini().find("MailServIP=127.0.0.1\r\n"), std::string::npos);
    EXPECT_EQ(g.Ini().find("Active="), std::string::npos);
  }
  EXPECT_EQ(g.gw.Read("SMTP/OUT/Q1.RCP"), "Connect: mail.x\r\nFROM: <a@b>\r\nTO: <c@d>\r\n");
  // The settings file already holds the new server from the first attempt, yet the queue must
  // still be rewritten. Deciding by a comparison with that key alone would skip the envelopes on
  // the second try.
  ASSERT_TRUE(s.Ok());
  EXPECT_EQ(g.gw.Read("SMTP/OUT/Q1.RCP"), "Connect: 127.0.0.1\r\nFROM: <a@b>\r\nTO: <c@d>\r\n");
  // This envelope named "other" and not the previous server, and it is still redirected.
  EXPECT_EQ(g.gw.Read("SMTP/OUT/Q2.R01"), "Connect: 127.0.0.1\r\nFROM: <a@b>\r\n");
  EXPECT_EQ(g.gw.Read("SMTP/OUT/Q1.DAT"), "data\r\n");
  EXPECT_NE(g.Ini().find("Active=ON\r\n"), std::string::npos);
}

TEST(SetupSmtp, Pop3PageCreatesAndWritesReaderPwdOwnerOnly) {
  TestUi ui;
  Gateway g("");
  g.Reload("[SMTP]\r\nDir=" + g.gw.Path() + "\\SMTP\r\n");
  SmtpSetup s(g.State(), -2, 24);
  ASSERT_TRUE(s.Open());
  s.LoadPage(kPop3Page);
  ASSERT_TRUE(g.gw.Exists("SMTP/READER.PWD"));   // created when the page loads
  EXPECT_EQ(g.gw.Read("SMTP/READER.PWD"), "");
  s.pop3.AddUserAccount("Ann Lee", "ann@x.com");
  s.pop3.fields.login = "ann";
  s.pop3.fields.password = "a secret_";
  ASSERT_TRUE(s.Ok());
  // A line holds IP, address, login, password and display text, parted by blanks. The empty IP
  // leaves the leading blank, and the blank inside the password is stored as "_" so that it does
  // not split the field.
  EXPECT_EQ(g.gw.Read("SMTP/READER.PWD"), " ann@x.com ann a_secret_ Ann Lee\r\n");
  unsigned mode = 0;
  ASSERT_EQ(platform::fs::GetPermissions(g.gw.File("SMTP/READER.PWD"), &mode), 0);
  EXPECT_EQ(mode, 0600u);
}

// A login pasted with a trailing blank, or with a blank inside, would shift
// the password into the display text of its line. Every way of leaving the
// account refuses it and keeps it shown; once mended, nothing is lost and the
// list shows no password.
TEST(SetupSmtp, AnAccountWithABlankInItsFieldsCannotBeLeft) {
  TestUi ui;
  Gateway g("");
  g.Reload("[SMTP]\r\nDir=" + g.gw.Path() + "\\SMTP\r\n");
  g.gw.Write("SMTP/READER.PWD", "10.0.0.5 ann@x.test ann pw1 Ann One\r\n 1@x.test bob pw2 Bob Two\r\n");
  // Each entry is one way to leave the current account and returns whether that worked. The
  // lambdas capture nothing, which lets them be kept as plain function pointers.
  struct Leave {
    const char* what;
    bool (*run)(SmtpSetup&);
  } leaves[] = {
      {"another account", [](SmtpSetup& s) { return s.SelectAccount(1); }},
      {"Add Domain Account", [](SmtpSetup& s) { return s.AddDomainAccount(); }},
      {"Add User Account", [](SmtpSetup& s) { return s.AddUserAccount("Cy Three", "cy@x.test"); }},
      {"OK", [](SmtpSetup& s) { return s.Ok(); }},
  };
  for (const char* login : {"ann ", "ann smith"}) {
    for (const Leave& leave : leaves) {
      SCOPED_TRACE(std::string(leave.what) + " with login '" + login + "'");
      SmtpSetup s(g.State(), -2, 24);
      ASSERT_TRUE(s.Open());
      s.LoadPage(kPop3Page);
      ASSERT_EQ(s.pop3.Current(), 0);
      s.pop3.fields.login = login;
      ui->Expect("\"Login:\" of a POP3 account must not hold blanks.", ui::kIdOk, "Internet SMTP Setup");
      EXPECT_FALSE(leave.run(s));
      // The selection, the typed login and the number of lines must all be as before, so that a
      // refused Add leaves no half-made account in the list.
      EXPECT_EQ(s.pop3.Current(), 0);
      EXPECT_EQ(s.pop3.fields.login, login);
      EXPECT_EQ(s.pop3.Lines().size(), 2u);
      EXPECT_EQ(g.gw.Read("SMTP/READER.PWD"), "10.0.0.5 ann@x.test ann pw1 Ann One\r\n 1@x.test bob pw2 Bob Two\r\n");
    }
  }
  SmtpSetup s(g.State(), -2, 24);
  ASSERT_TRUE(s.Open());
  s.LoadPage(kPop3Page);
  s.pop3.fields.login = "ann";
  s.pop3.fields.password = "new pw";
  // Adding an account first stores the fields of the current one and then makes the new one
  // current. The assignments that follow therefore belong to the new domain account, and
  // SelectAccount(1) stores those in turn.
  ASSERT_TRUE(s.AddDomainAccount());
  s.pop3.fields.ip = "10.0.0.9";
  s.pop3.fields.login = "dom";
  s.pop3.fields.password = "d1";
  ASSERT_TRUE(s.SelectAccount(1));
  ASSERT_TRUE(s.Ok());
  EXPECT_EQ(g.gw.Read("SMTP/READER.PWD"),
            "10.0.0.5 ann@x.test ann new_pw Ann One\r\n 1@x.test bob pw2 Bob Two\r\n10.0.0.9 * dom d1 Domain Account\r\n");
  Pop3Accounts back;
  // Reading the file back turns "new_pw" into "new pw" again, and the fields show the first
  // account after a load.
  back.Load(g.gw.Read("SMTP/READER.PWD"));
  EXPECT_EQ(back.DisplayTexts(), (std::vector<std::string>{"Ann One", "Bob Two", "Domain Account"}));
  EXPECT_EQ(back.fields.password, "new pw");
}

// OK without visiting the scheduler: smtpsend would otherwise run with no
// office hours and a finger run every 10 minutes.
TEST(SetupSmtp, AnUnvisitedSchedulerStillGivesTheProgramItsHours) {
  TestUi ui;
  Gateway g("[SMTP]\r\nDir=X\r\nOfficeEnd=17\r\n");
  SmtpSetup s(g.State(), -1, 24);
  ASSERT_TRUE(s.Open());
  // The test means something only while the scheduler page is unloaded; were Open to load it, the
  // hours would come from the page instead.
  ASSERT_FALSE(s.PageLoaded(kSchedulerPage));
  ASSERT_TRUE(s.Ok());
  const std::string ini = g.Ini();
  for (const char* line : {"OfficeStart=8\r\n", "OfficeEnd=17\r\n", "OfficeInt=15\r\n", "FingerInt=120\r\n",
                           "Int=120\r\n", "ImmediateSend=1\r\n"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << ini;
  // The stored 17 must win over the default of 18; defaults fill only what is missing.
  EXPECT_EQ(ini.find("OfficeEnd=18"), std::string::npos) << ini;
}

}  // namespace
}  // namespace qor::admin::setup::channels
