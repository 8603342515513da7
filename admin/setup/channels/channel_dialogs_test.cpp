/*
 * Drives the channel windows through real Qt widgets and checks the files and records they leave
 * behind. Each window runs modally, so a test first installs a hook with SetDialogShownHook;
 * Execute shows the dialog, the hook fills in fields and closes it, and only then does Execute
 * return for the checks. Message boxes are answered by the expectations queued in TestUi. Most
 * tests build on Fixture, which loads the settings from an INI text given by the test. Screenshots
 * of the pages are saved on the way.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "admin/forms/select_user_dialog.h"
#include "admin/forms/setup_forms.h"
#include "admin/forms/small_dialogs.h"
#include "admin/forms/testing/large_font_window.h"
#include "admin/console/testing/admin_gateway.h"
#include "admin/setup/channels/channel_chooser_dialog.h"
#include "admin/setup/channels/smtp_setup_dialog.h"
#include "admin/setup/channels/uucp_setup_dialog.h"
#include "core/settings_records.h"
#include "core/settings_text.h"
#include "core/testing/test_ui.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin::setup::channels {
namespace {

// Initialised at namespace scope, so the call is made before any test body runs and creates a
// widget.
const auto* const kApp = platform::qt::testing::AddQtTestApp("setup_channels_dialogs");

using admin::testing::AdminGateway;
using admin::testing::ArtifactsDir;

// A gateway directory with the given INI text, loaded into the state. A test that rewrites the INI
// afterwards has to load the records again.
struct Fixture {
  AdminGateway gw{false};
  AdminState state;
  core::testing::TestUi boxes;
  explicit Fixture(std::string_view ini) {
    gw.Write("QOR3.INI", ini);
    state.gateway.GatewayDir = gw.Path();
    EXPECT_EQ(core::LoadSettingRecords(state.gateway, core::kDefaultIniFile), 0);
  }
  std::string Ini() const { return gw.Read("QOR3.INI"); }
  // The hooks capture locals of the test by reference, so none may stay installed after the test
  // ends.
  ~Fixture() { SetDialogShownHook(nullptr); }
};

void Shot(QWidget* w, const std::string& name) {
  // Lets pending layout and paint events run first, so that the picture shows the page just
  // selected.
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(QString::fromStdString(ArtifactsDir() + "/" + name + ".png"))) << name;
}

// Finds a widget by its object name, which ties these tests to the names the windows set. A wrong
// name or type is reported with the name and gives null.
template <typename T>
T* Child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

TEST(SetupChannelChooserGui, OkWaitsForAChoice) {
  Fixture f("");
  ChooserWindow w(f.state.gateway);
  // A value Execute cannot store, so the later check proves that it was written.
  int chosen = -9;
  SetDialogShownHook([&](QDialog* d) {
    auto* c = static_cast<ChooserWindow*>(d);
    EXPECT_FALSE(c->OkButton()->isEnabled());
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(c->Item(i)->isChecked());
    // A real click is needed: OK is enabled by the button group's click signal, which setChecked
    // would not send.
    QTest::mouseClick(c->Item(3), Qt::LeftButton);
    EXPECT_TRUE(c->OkButton()->isEnabled());
    Shot(d, "chooser-general");
    c->OkButton()->click();
  });
  EXPECT_EQ(w.Execute(&chosen), 1);
  EXPECT_EQ(chosen, 3);
  EXPECT_EQ(w.windowTitle(), "New Internet/Intranet Channel");

  // A fresh window, since the first one keeps its checked item.
  ChooserWindow cancelled(f.state.gateway);
  SetDialogShownHook([](QDialog* d) { d->reject(); });
  EXPECT_EQ(cancelled.Execute(&chosen), 2);
}

// Picture names by page index; they have to follow the order of the window's tabs and cover
// kSmtpPageCount pages.
const char* const kSmtpPages[] = {"general",  "internet-domains", "pop3-accounts", "scheduler", "dialer",
                                  "finger-etrn", "advanced",     "filtering",     "tracking"};

// Visits each page, fills in a few fields and compares the written files exactly, to catch both
// lost and unexpected output.
TEST(SetupSmtpGui, EveryPageOfSmtpWithPop3AndTheFilesItWrites) {
  Fixture f("");
  const std::string dir = f.gw.Path() + "\\GATES\\SMTP";
  // The directory is known only once the fixture exists, so the INI is written a second time and
  // loaded again below.
  f.gw.Write("QOR3.INI", "[SMTP]\r\nDir=" + dir + "\r\nGateName=INTERNET\r\n");
  ASSERT_EQ(core::LoadSettingRecords(f.state.gateway, core::kDefaultIniFile), 0);
  // The leading semicolon marks the account as switched off; ticking ActivateAccount below has to
  // remove it and keep the rest of the line.
  f.gw.Write("GATES/SMTP/READER.PWD", ";10.0.0.5 joe@x.example joe pass_word Joe Smith\r\n");
  // The index picks the form: -2 is SMTP with POP3, -1 in a later test is SMTP without it, and 0
  // starts a new Intranet/VPN channel.
  SmtpSetupWindow w(f.state.gateway, -2);
  SetDialogShownHook([&](QDialog* d) {
    auto* s = static_cast<SmtpSetupWindow*>(d);
    EXPECT_EQ(d->windowTitle(), "Internet SMTP Setup");
    EXPECT_TRUE(s->Pages()->isTabVisible(kPop3Page));
    for (int p = 0; p < kSmtpPageCount; ++p) {
      s->Pages()->setCurrentIndex(p);
      Shot(d, std::string("smtp-") + kSmtpPages[p]);
    }
    Child<QLineEdit>(d, "Domain")->setText("gw.example");
    Child<QLineEdit>(d, "MailServIP")->setText("mail.example");
    Child<QCheckBox>(d, "ActivateAccount")->setChecked(true);
    Child<QCheckBox>(d, "IpOn")->setChecked(true);
    Child<QLineEdit>(d, "IpEdit")->setText("127.0.0.*");
    Child<QPushButton>(d, "IpAdd")->click();
    // Chosen after the address was added, so the list must go to IP.NO although accepting is the
    // default.
    Child<QRadioButton>(d, "IpDeny")->setChecked(true);
    s->OkButton()->click();
  });
  EXPECT_EQ(w.Execute(), 1);
  EXPECT_EQ(f.gw.Read("GATES/SMTP/READER.PWD"), "10.0.0.5 joe@x.example joe pass_word Joe Smith\r\n");
  EXPECT_EQ(f.gw.Read("GATES/SMTP/IP.NO"), "127.0.0.*\r\n");
  // Compares the whole file, so the order of the keys and the defaults of untouched fields are
  // checked along with the two values typed in.
  EXPECT_EQ(f.Ini(),
            "[SMTP]\r\nDir=" + dir +
                "\r\nDoReverseLookup=ON\r\nDomain=gw.example\r\nMailServIP=mail.example\r\n"
                "LocalIP=0.0.0.0\r\nLocalHost=\r\nSndIPPort=25\r\nSrvIPPort=25\r\nOfficeStart=8\r\nOfficeEnd=18\r\n"
                "OfficeInt=15\r\nInt=120\r\nFingerInt=120\r\nImmediateSend=1\r\nWeekend=17\r\nPAP=OFF\r\n"
                "SenderThreads=4\r\nServerThreads=32\r\nTimeOut=60\r\nDefaultOCV=MIME\r\nDelivFail=ON\r\n"
                "BounceMsg=OFF\r\nGateName=INTERNET\r\nActive=ON\r\n\r\n");
}

// A login with a blank would break up the account's line, whose fields are separated by blanks.
// Both ways of leaving the account, selecting another and adding one, have to be refused.
TEST(SetupSmtpGui, AnAccountWithABlankInItsLoginStaysSelected) {
  Fixture f("");
  const std::string dir = f.gw.Path() + "\\GATES\\SMTP";
  f.gw.Write("QOR3.INI", "[SMTP]\r\nDir=" + dir + "\r\n");
  ASSERT_EQ(core::LoadSettingRecords(f.state.gateway, core::kDefaultIniFile), 0);
  const std::string accounts = "10.0.0.5 ann@x.test ann pw1 Ann One\r\n 1@x.test bob pw2 Bob Two\r\n";
  f.gw.Write("GATES/SMTP/READER.PWD", accounts);
  SmtpSetupWindow w(f.state.gateway, -2);
  SetDialogShownHook([&](QDialog* d) {
    auto* s = static_cast<SmtpSetupWindow*>(d);
    s->Pages()->setCurrentIndex(kPop3Page);
    auto* list = Child<QListWidget>(d, "Accounts");
    Child<QLineEdit>(d, "AccountLogin")->setText("ann ");
    // Queued before the row changes, because the box appears during setCurrentRow.
    f.boxes->Expect("\"Login:\" of a POP3 account must not hold blanks.", platform::ui::kIdOk);
    list->setCurrentRow(1);
    // The selection has to jump back to the first account, and the rejected text must stay in the
    // field to be corrected.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(Child<QLineEdit>(d, "AccountLogin")->text(), "ann ");
    f.boxes->Expect("\"Login:\" of a POP3 account must not hold blanks.", platform::ui::kIdOk);
    Child<QPushButton>(d, "AddDomainAccount")->click();
    // Still two accounts: the refused Add must not have made a third.
    EXPECT_EQ(list->count(), 2);
    Shot(d, "smtp-pop3-refused-login");
    d->reject();
  });
  EXPECT_EQ(w.Execute(), 2);
  // After Cancel the file must match byte for byte, including the second line with its leading
  // blank.
  EXPECT_EQ(f.gw.Read("GATES/SMTP/READER.PWD"), accounts);
}

TEST(SetupSmtpGui, AtALargerFontEveryPageShowsItsLabelsWhole) {
  // Comes before the window so that the window is laid out with the larger font.
  admin::testing::LargeFont big;
  Fixture f("");
  const std::string dir = f.gw.Path() + "\\GATES\\SMTP";
  f.gw.Write("QOR3.INI", "[SMTP]\r\nDir=" + dir + "\r\nGateName=INTERNET\r\n");
  ASSERT_EQ(core::LoadSettingRecords(f.state.gateway, core::kDefaultIniFile), 0);
  SmtpSetupWindow w(f.state.gateway, -2);
  SetDialogShownHook([&](QDialog* d) {
    auto* s = static_cast<SmtpSetupWindow*>(d);
    for (int p = 0; p < kSmtpPageCount; ++p) {
      s->Pages()->setCurrentIndex(p);
      // Widths are settled only after the layout events of the newly shown page have run.
      QApplication::processEvents();
      // No label is cut: each is at least as wide as its text asks.
      for (QLabel* label : s->Pages()->currentWidget()->findChildren<QLabel*>()) {
        // Hidden and empty labels have nothing to cut, and wrapping ones may be narrower than
        // their text.
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()) continue;
        EXPECT_GE(label->width(), label->minimumSizeHint().width())
            << kSmtpPages[p] << ": " << label->text().toStdString();
      }
      Shot(d, std::string("smtp-") + kSmtpPages[p] + "-large");
    }
    // Leaves through the keyboard, so Escape is tested as Cancel too.
    QTest::keyClick(d, Qt::Key_Escape);
  });
  EXPECT_EQ(w.Execute(), 2);
}

TEST(SetupSmtpGui, PlainSmtpHidesThePop3PageAndCancelWritesNothing) {
  Fixture f("[SMTP]\r\nDir=X\r\n");
  // Taken after loading, so that any difference later comes from the window and not from reading
  // the settings.
  const std::string before = f.Ini();
  SmtpSetupWindow w(f.state.gateway, -1);
  SetDialogShownHook([&](QDialog* d) {
    auto* s = static_cast<SmtpSetupWindow*>(d);
    EXPECT_FALSE(s->Pages()->isTabVisible(kPop3Page));
    // The General page holds two panels, and plain SMTP shows the first; the VPN form in the next
    // test hides that one.
    EXPECT_TRUE(s->GeneralPanels()->isTabVisible(0));
    EXPECT_FALSE(s->GeneralPanels()->isTabVisible(1));
    QTest::keyClick(d, Qt::Key_Escape);
  });
  EXPECT_EQ(w.Execute(), 2);
  EXPECT_EQ(f.Ini(), before);
}

// Typing the display name has to fill in the gate name at once, and OK has to write a section
// named after the channel.
TEST(SetupVpnGui, NewChannelNamedWhileTyping) {
  Fixture f("");
  SmtpSetupWindow w(f.state.gateway, 0);
  SetDialogShownHook([&](QDialog* d) {
    auto* s = static_cast<SmtpSetupWindow*>(d);
    EXPECT_EQ(d->windowTitle(), "Intranet/VPN Channel Setup");
    EXPECT_FALSE(s->GeneralPanels()->isTabVisible(0));
    auto* name = Child<QLineEdit>(d, "DisplayName");
    // Selects the present text so that the typed name replaces it instead of being added to it.
    name->selectAll();
    // Sends single key strokes, because the gate name has to follow while the user types.
    QTest::keyClicks(name, "Branch");
    EXPECT_EQ(Child<QLineEdit>(d, "ConnectionGateName")->text(), "Branch");
    Child<QLineEdit>(d, "DestinationIP")->setText("127.0.0.1");
    Shot(d, "vpn-general");
    s->OkButton()->click();
  });
  EXPECT_EQ(w.Execute(), 1);
  const std::string ini = f.Ini();
  EXPECT_NE(ini.find("[NETWORK:Branch]\r\nDisplay=Branch\r\n"), std::string::npos) << ini;
  // The file holds the gate name with " {*}" added, although the field showed only "Branch".
  EXPECT_NE(ini.find("GateName=Branch {*}\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("MailServIP=127.0.0.1\r\n"), std::string::npos) << ini;
}

TEST(SetupVpnGui, CancelFreesTheSlot) {
  Fixture f("");
  SmtpSetupWindow w(f.state.gateway, 0);
  SetDialogShownHook([](QDialog* d) { d->reject(); });
  EXPECT_EQ(w.Execute(), 2);
  // The slots count from 1. The INI is empty, so a name found here could only come from the
  // cancelled window.
  for (int i = 1; i <= f.state.Records().ChannelRecordCount; ++i)
    EXPECT_TRUE(f.state.Records().ChannelSettings[static_cast<std::size_t>(i)].ChannelName.empty());
  EXPECT_EQ(f.Ini(), "");
}

// Picture names by page index, in the order of the UUCP window's tabs.
const char* const kUucpPages[] = {"general", "communication", "scheduler", "login-script",
                                  "dialer",  "tracking",      "advanced"};

TEST(SetupUucpGui, IpFormEveryPage) {
  Fixture f("[UUCP]\r\nActive=ON\r\nIPPort=541\r\nTel=uucp.example\r\n");
  // The text before the first colon is the provider's name; the rest is the login script that
  // choosing it puts into the settings.
  f.gw.Write("PROVIDER.INS", "Example:\"\" \"\" ogin: $u1 word: $p1\r\n");
  UucpSetupWindow w(f.state.gateway, false, false, false);
  SetDialogShownHook([&](QDialog* d) {
    auto* u = static_cast<UucpSetupWindow*>(d);
    EXPECT_EQ(d->windowTitle(), "Internet Setup (UUCP/IP)");
    for (int p = 0; p < kUucpPageCount; ++p) {
      u->Pages()->setCurrentIndex(p);
      Shot(d, std::string("uucp-") + kUucpPages[p]);
    }
    EXPECT_EQ(Child<QComboBox>(d, "Port")->currentText(), "541");
    auto* providers = Child<QComboBox>(d, "Providers");
    providers->setCurrentIndex(0);
    // setCurrentIndex does not send activated, so the signal is sent by hand; without it the
    // provider's script would not be taken over.
    emit providers->activated(0);   // as a click on the entry
    Child<QLineEdit>(d, "UserID1")->setText("quser");
    Child<QLineEdit>(d, "PW1")->setText("qpass");
    u->OkButton()->click();
  });
  EXPECT_EQ(w.Execute(), 1);
  const std::string ini = f.Ini();
  EXPECT_NE(ini.find("IPPort=541\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("UserID1=quser\r\n"), std::string::npos) << ini;
  // The script keeps $u1 and $p1 as they are, in the INI and in SYSTEMS alike; the typed user ID
  // is stored under its own key.
  EXPECT_NE(ini.find("Systems=\"\" \"\" ogin: $u1 word: $p1\r\n"), std::string::npos) << ini;
  EXPECT_EQ(f.gw.Read("SYSTEMS"), "\"\" \"\" ogin: $u1 word: $p1\r\n");
}

// Cancel after the chooser has to restore the mode flags as they were before the choice, not just
// leave the file alone.
TEST(SetupUucpGui, ModemFormAndCancelAfterTheChooser) {
  Fixture f("[UUCP]\r\nActive=ON\r\nIPPort=540\r\n");
  const std::string before = f.Ini();
  auto& recs = f.state.Records();
  // Sets the flags as a modem choice would: IP off and modem on, the opposite of the saved values
  // handed to the window.
  recs.UucpIpMode = false;
  recs.UucpModemMode = true;
  // The arguments after the state are: opened from the chooser, saved modem flag off, saved IP
  // flag on.
  UucpSetupWindow w(f.state.gateway, true, false, true);
  SetDialogShownHook([&](QDialog* d) {
    auto* u = static_cast<UucpSetupWindow*>(d);
    EXPECT_EQ(d->windowTitle(), "Internet Setup (UUCP)");
    EXPECT_FALSE(u->Pages()->isTabVisible(kUucpDialer));
    u->Pages()->setCurrentIndex(kUucpCommunication);
    Shot(d, "uucp-communication-modem");
    d->reject();
  });
  EXPECT_EQ(w.Execute(), 2);
  // Both flags are back at the saved values, the reverse of what was set above.
  EXPECT_TRUE(recs.UucpIpMode);
  EXPECT_FALSE(recs.UucpModemMode);
  EXPECT_EQ(f.Ini(), before);
}

// A channel whose messages must be encrypted shows its conversion greyed
// from the start, and unticking frees it; SMTP greys the original message
// for the fourth delivery choice too.
TEST(SetupChannelFormsGui, StoredEncryptionGreysTheConversion) {
  // Shared by both windows, which use the same object names for these fields; smtp adds the check
  // that only the SMTP form has.
  const auto check = [](QDialog* d, QTabWidget* pages, int advanced, bool smtp) {
    pages->setCurrentIndex(advanced);
    QApplication::processEvents();
    auto* conversion = Child<QComboBox>(d, "DefaultOCV");
    EXPECT_TRUE(Child<QCheckBox>(d, "Encrypt")->isChecked());
    EXPECT_FALSE(conversion->isEnabled());
    // Clicks the box instead of setting it, as a user would, and expects the conversion to be
    // freed at once.
    Child<QCheckBox>(d, "Encrypt")->click();
    EXPECT_TRUE(conversion->isEnabled());
    if (smtp) {
      // Index 3 is the fourth choice, as the list counts from 0.
      Child<QComboBox>(d, "DelivFail")->setCurrentIndex(3);
      EXPECT_FALSE(Child<QCheckBox>(d, "BounceMsg")->isEnabled());
    }
    d->reject();
  };
  {
    Fixture f("[SMTP]\r\nDir=X\r\nEncrypt=ON\r\n");
    SmtpSetupWindow w(f.state.gateway, -1);
    SetDialogShownHook([&](QDialog* d) { check(d, static_cast<SmtpSetupWindow*>(d)->Pages(), kAdvancedPage, true); });
    EXPECT_EQ(w.Execute(), 2);
  }
  Fixture f("[UUCP]\r\nActive=ON\r\nIPPort=540\r\nEncrypt=ON\r\n");
  UucpSetupWindow w(f.state.gateway, false, false, false);
  SetDialogShownHook([&](QDialog* d) { check(d, static_cast<UucpSetupWindow*>(d)->Pages(), kUucpAdvanced, false); });
  EXPECT_EQ(w.Execute(), 2);
}

// Only checks that the table has the entries; no window is opened.
TEST(SetupChannelFormsGui, InstalledIntoTheTable) {
  SetupForms forms;
  InstallChannelForms(forms);
  EXPECT_TRUE(forms.Installed(SetupForm::kInternetChannel));
  EXPECT_TRUE(forms.Installed(SetupForm::kSmtp));
  EXPECT_TRUE(forms.Installed(SetupForm::kUucp));
}


// Runs the picker that the SMTP form is given, against a started admin with stored users, without
// opening the form itself.
TEST(SetupSmtpGui, AUserAccountTakesThePickedUsersInternetAddress) {
  admin::testing::StartedAdmin st;
  PickUser pick = PickUserThroughSelectUser(st.s.gateway);
  ASSERT_TRUE(pick);
  SetDialogShownHook([](QDialog* d) {
    auto* w = dynamic_cast<SelectUserWindow*>(d);
    // The cast proves that the picker opened Select a User and not some other dialog. A failed
    // ASSERT leaves only the hook, not the test.
    ASSERT_NE(w, nullptr);
    // The group comes first, because the user list is filled from the chosen group.
    w->GroupBox()->setCurrentIndex(w->GroupBox()->findText("Headquarters"));
    QList<QListWidgetItem*> found = w->UserList()->findItems("Hansen Paul", Qt::MatchStartsWith);
    ASSERT_FALSE(found.isEmpty());
    w->UserList()->setCurrentItem(found.front());
    w->OkButton()->click();
  });
  std::string text, address;
  EXPECT_TRUE(pick(nullptr, text, address));
  SetDialogShownHook(nullptr);
  // Only the beginning is compared, since the picker's text may go on after the name.
  EXPECT_EQ(text.rfind("Hansen Paul", 0), 0u) << text;
  EXPECT_EQ(address, "paul.hansen@example.test");
  // Cancel picks nobody.
  SetDialogShownHook([](QDialog* d) { d->reject(); });
  EXPECT_FALSE(pick(nullptr, text, address));
  // There is no Fixture here to reset the hook, so the test does it itself.
  SetDialogShownHook(nullptr);
}

}  // namespace
}  // namespace qor::admin::setup::channels
