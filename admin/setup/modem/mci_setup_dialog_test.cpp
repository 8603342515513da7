// The MCI Mail setup form under the offscreen platform, opened from a running
// main window by its item kind.
#include "admin/setup/modem/mci_setup_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "admin/forms/select_user_dialog.h"
#include "admin/console/testing/admin_test_window.h"
#include "admin/setup/common/channel_pages_form.h"
#include "admin/setup/modem/mci_form.h"
#include "admin/setup/modem/mci_setup.h"
#include "core/settings_records.h"
#include "core/settings_text.h"
#include "platform/qt/screenshot.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin::setup {
namespace {

// Initialised at namespace scope, so the Qt test application is registered before the first test
// body runs.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("setup_mci_window");
namespace ui = platform::ui;

// The first number carries a dash, so OK has to rename its section, and RECEIVE is a key the
// dialog does not show. Parity is left out to exercise its default. The leading line break keeps
// the first header off the last line of the base file.
const char kAccounts[] =
    "\r\n[MCIMail]\r\nDir=MCI\r\nTel=1-800-555-0199\r\nScriptFile=USA.SCR\r\nPort=COM2\r\nBaud=57600\r\n"
    "GateName=MCI\r\n\r\n"
    "[MCI:123-4567]\r\nPrefUser=Administrator Gate @ HQ\r\nUserName=QORGATE\r\nPW=secret\r\nAccountType=REMS\r\n"
    "RECEIVE=OFF\r\n\r\n"
    "[MCI:7654321]\r\nPrefUser=sales @ HQ\r\nUserName=SALES\r\nPW=s2\r\nAccountType=SINGLE\r\n";

// A running main window whose settings file has the MCI sections appended. The forms are installed
// and the records loaded in the constructor, so a test may still change records before Open.
struct MciWindow : testing::RunningWindow {
  explicit MciWindow(const std::string& extra = kAccounts) {
    InstallMciForms(window->Forms());
    base = gw.Read("QOR3.INI");
    gw.Write("QOR3.INI", base + extra);
    // Two script files, so the combo must both list them and pick the stored one.
    gw.Write("USA.SCR", "x");
    gw.Write("EUROPE.SCR", "x");
    // Fresh records before loading, so nothing read when the window started is left beside the
    // appended sections.
    s.Records() = core::SettingRecords();
    EXPECT_EQ(core::LoadSettingRecords(s.gateway, s.Records(), core::kDefaultIniFile), 0);
  }
  // Through the dispatcher, as the main window opens the item kind.
  void Open() { window->OpenProperties(11); }
  std::string Ini() const { return gw.Read("QOR3.INI"); }
  std::string base;
};

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A missing child is
// therefore reported but still comes back as null.
template <class T>
T* Child(QWidget* d, const char* name) {
  T* w = d->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Walks the whole accounts path in one session: show, switch, add, edit another, OK. It then
// compares the settings file as text, so key order and section order count as well as values.
TEST(SetupMciWindow, EveryPageAsStoredAndOkWritesTheAccountsInPlace) {
  MciWindow f;
  bool shown = false;
  // The hook is set before Open because the dialog is modal: Open returns only once the hook's
  // last click has closed it. The flag shown proves that the hook ran at all.
  SetDialogShownHook([&](QDialog* d) {
    shown = true;
    EXPECT_EQ(d->objectName(), "TMCISetup");
    EXPECT_EQ(d->windowTitle(), "MCI Mail Setup");
    auto* tabs = Child<QTabWidget>(d, "MCITab");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), "General");
    EXPECT_EQ(tabs->tabText(1), "MCI Accounts");
    EXPECT_EQ(tabs->tabText(2), "Scheduler");
    EXPECT_EQ(Child<QLineEdit>(d, "Tel")->text(), "1-800-555-0199");
    auto* scripts = Child<QComboBox>(d, "ScriptFile");
    EXPECT_EQ(scripts->count(), 2);
    EXPECT_EQ(scripts->currentText(), "USA.SCR");
    EXPECT_EQ(Child<QComboBox>(d, "Port")->currentText(), "COM 2");
    EXPECT_EQ(Child<QComboBox>(d, "Baud")->currentText(), "57600");
    // No Parity key is stored, so this is the page's default.
    EXPECT_EQ(Child<QComboBox>(d, "Parity")->currentText(), "None");
    EXPECT_EQ(Child<QLineEdit>(d, "GateName")->text(), "MCI");
    EXPECT_TRUE(Child<QPushButton>(d, "OKBtn")->isDefault());
    EXPECT_TRUE(platform::qt::SaveTabScreenshots(d, tabs, testing::ArtifactsDir(), "mci",
                                                  {"general", "accounts", "scheduler"}));

    tabs->setCurrentIndex(kMciAccounts);
    auto* list = Child<QListWidget>(d, "AccountList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(Child<QLineEdit>(d, "AccountNumber")->text(), "123-4567");
    EXPECT_EQ(Child<QComboBox>(d, "AccountType")->currentText(), "REMS Account");
    EXPECT_EQ(Child<QLineEdit>(d, "PW")->echoMode(), QLineEdit::Password);
    // The second account, then a new one typed in.
    list->setCurrentRow(1);
    EXPECT_EQ(Child<QLineEdit>(d, "UserName")->text(), "SALES");
    EXPECT_EQ(Child<QComboBox>(d, "AccountType")->currentText(), "Single Account");
    Child<QPushButton>(d, "NewAccount")->click();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "XXXXXXX");
    auto* number = Child<QLineEdit>(d, "AccountNumber");
    // An emptied number must not leave a blank row; the list shows a hint instead.
    number->clear();
    EXPECT_EQ(list->item(2)->text(), "7 Digits");
    // The list keeps the text as typed. At OK the dash is dropped, giving 55512345, and the cut to
    // seven characters leaves 5551234, the section expected below.
    QTest::keyClicks(number, "555-12345");
    EXPECT_EQ(list->item(2)->text(), "555-12345");
    QTest::keyClicks(Child<QLineEdit>(d, "UserName"), "NEWLOGIN");
    QTest::keyClicks(Child<QLineEdit>(d, "PW"), "pw3");
    EXPECT_TRUE(platform::qt::SaveScreenshot(d, testing::ArtifactsDir() + "/mci-accounts-new.png"));
    // The first account's password changes; its RECEIVE stays.
    list->setCurrentRow(0);
    auto* pw = Child<QLineEdit>(d, "PW");
    pw->clear();
    QTest::keyClicks(pw, "changed");
    Child<QPushButton>(d, "OKBtn")->click();
  });
  f.Open();
  EXPECT_TRUE(shown);
  const std::string ini = f.Ini();
  // One unbroken block shows that the section was renamed where it stood: still ahead of 7654321,
  // with the new password and with RECEIVE kept after the four keys.
  EXPECT_NE(ini.find("[MCI:1234567]\r\nPrefUser=Administrator Gate @ HQ\r\nUserName=QORGATE\r\nPW=changed\r\n"
                     "AccountType=REMS\r\nRECEIVE=OFF\r\n\r\n[MCI:7654321]\r\nPrefUser=sales @ HQ\r\nUserName=SALES\r\n"
                     "PW=s2\r\nAccountType=SINGLE\r\n"),
            std::string::npos)
      << ini;
  // The account type was never chosen, so REMS is what a new account starts with; the blank
  // preferred user is still written as a key.
  EXPECT_NE(ini.find("[MCI:5551234]\r\nPrefUser=\r\nUserName=NEWLOGIN\r\nPW=pw3\r\nAccountType=REMS\r\n"),
            std::string::npos)
      << ini;
  EXPECT_NE(ini.find("Port=COM2\r\nBaud=57600\r\n"), std::string::npos) << ini;
  // The dispatcher regenerated the module's settings file.
  const std::string module = f.gw.Read("MCI/QORMCI.INI");
  // The module's own file must carry the renamed and the new section alike, under the numbers
  // without dashes.
  for (const char* header : {"[MCIMAIL]\r\n", "[MCI:1234567]\r\nPrefUser", "[MCI:7654321]\r\n", "[MCI:5551234]\r\n"})
    EXPECT_NE(module.find(header), std::string::npos) << header << module;
}

TEST(SetupMciWindow, FieldsWaitForAnAccountAndDeleteAsksFirst) {
  MciWindow f;
  SetDialogShownHook([&](QDialog* d) {
    auto* tabs = Child<QTabWidget>(d, "MCITab");
    tabs->setCurrentIndex(kMciAccounts);
    auto* list = Child<QListWidget>(d, "AccountList");
    list->setCurrentRow(1);
    // The answer is queued before the click, because the question is asked and answered inside it.
    f.boxes->Expect("Delete MCI Account?", ui::kIdYes, "Delete");
    Child<QPushButton>(d, "DeleteAccount")->click();
    ASSERT_EQ(list->count(), 1);
    // One account remains, yet none is selected after a delete, so the fields are blank and
    // disabled until a row is clicked.
    EXPECT_FALSE(Child<QPushButton>(d, "DeleteAccount")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(d, "AccountNumber")->isEnabled());
    EXPECT_FALSE(Child<QToolButton>(d, "PrefUserPicker")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(d, "AccountNumber")->text(), "");
    EXPECT_EQ(Child<QComboBox>(d, "AccountType")->currentIndex(), -1);
    EXPECT_TRUE(platform::qt::SaveScreenshot(d, testing::ArtifactsDir() + "/mci-accounts-none-selected.png"));
    Child<QPushButton>(d, "OKBtn")->click();
  });
  f.Open();
  const std::string ini = f.Ini();
  EXPECT_EQ(ini.find("7654321"), std::string::npos) << ini;
  // This account was never edited, but OK still writes its section name without the dash.
  EXPECT_NE(ini.find("[MCI:1234567]"), std::string::npos) << ini;
}

TEST(SetupMciWindow, ThePlaceholderIsRefusedAndTheDialogStaysOpen) {
  MciWindow f;
  const std::string before = f.Ini();
  int oks = 0;
  SetDialogShownHook([&](QDialog* d) {
    Child<QTabWidget>(d, "MCITab")->setCurrentIndex(kMciAccounts);
    Child<QPushButton>(d, "NewAccount")->click();
    auto* tabs = Child<QTabWidget>(d, "MCITab");
    // Moves away from the accounts tab, so that finding it current after OK proves the refusal
    // brought it back.
    tabs->setCurrentIndex(kMciGeneral);
    f.boxes->Expect("\"XXXXXXX\"", ui::kIdOk, "MCI Mail Setup");
    Child<QPushButton>(d, "OKBtn")->click();
    ++oks;
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(tabs->currentIndex(), kMciAccounts) << "the refused account is shown";
    // Row 2 is the new account, behind the two loaded ones.
    EXPECT_EQ(Child<QListWidget>(d, "AccountList")->currentRow(), 2);
    // The refusal comes before the first write: the valid accounts are not saved either, and even
    // the dashed section name is unchanged.
    EXPECT_EQ(f.Ini(), before);
    // The refused dialog is still open, and Open would not return without this.
    Child<QPushButton>(d, "CancelBtn")->click();
  });
  f.Open();
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(f.Ini(), before);
}

TEST(SetupMciWindow, PickerTakesTheChosenUsersGatewayAddress) {
  MciWindow f;
  std::string picked;
  // The hook runs twice, nested: the picker click below opens the user window, which calls the
  // hook again. The cast tells the two dialogs apart.
  SetDialogShownHook([&](QDialog* d) {
    if (auto* select = dynamic_cast<SelectUserWindow*>(d)) {
      QList<QListWidgetItem*> found;
      // The user list shows one group at a time, so groups are tried in turn until one holds the
      // user.
      for (int g = 0; g < select->GroupBox()->count() && found.isEmpty(); ++g) {
        select->GroupBox()->setCurrentIndex(g);
        found = select->UserList()->findItems("Administrator Gate", Qt::MatchStartsWith);
      }
      ASSERT_FALSE(found.isEmpty());
      select->UserList()->setCurrentItem(found.front());
      select->OkButton()->click();
      return;
    }
    Child<QTabWidget>(d, "MCITab")->setCurrentIndex(kMciAccounts);
    Child<QListWidget>(d, "AccountList")->setCurrentRow(1);
    Child<QToolButton>(d, "PrefUserPicker")->click();
    // The click returns only after the user window has closed, so the field already holds the
    // chosen address.
    picked = Child<QLineEdit>(d, "PrefUser")->text().toStdString();
    Child<QPushButton>(d, "OKBtn")->click();
  });
  f.Open();
  EXPECT_EQ(picked, "Administrator Gate @ HQ");
  EXPECT_NE(f.Ini().find("[MCI:7654321]\r\nPrefUser=Administrator Gate @ HQ\r\n"), std::string::npos) << f.Ini();
}

TEST(SetupMciWindow, TwelveHourSchedulerStepsAndCancelWritesNothing) {
  MciWindow f;
  // Set before Open, since the scheduler page receives its hour mode when the dialog is built.
  f.s.Records().AdminSettings.Hour = 12;
  f.gw.Write("QOR3.HLP", "help");
  const std::string before = f.Ini();
  SetDialogShownHook([&](QDialog* d) {
    Child<QTabWidget>(d, "MCITab")->setCurrentIndex(kMciScheduler);
    // Looked up through its Qt base class and then cast, so the widget of this name has to be a
    // TimeField.
    auto* end = static_cast<TimeField*>(Child<QAbstractSpinBox>(d, "OfficeEnd"));
    EXPECT_EQ(end->Text(), "6.00pm");
    end->stepBy(1);
    EXPECT_EQ(end->Text(), "7.00pm");
    // Leaves an edit pending on a second page, so Cancel has more than the scheduler step to
    // discard.
    Child<QLineEdit>(d, "Tel")->setText("changed");
    Child<QPushButton>(d, "HelpBtn")->click();
    Child<QPushButton>(d, "CancelBtn")->click();
  });
  f.Open();
  EXPECT_EQ(f.Ini(), before);
  ASSERT_EQ(f.boxes->HelpRequests().size(), 1u);
  EXPECT_EQ(f.boxes->HelpRequests()[0].second, 220);

  SetDialogShownHook([&](QDialog* d) {
    Child<QTabWidget>(d, "MCITab")->setCurrentIndex(kMciScheduler);
    // Opened again, one step from 18 gives the 19 expected below. Had the cancelled step survived,
    // the result would be 20.
    static_cast<TimeField*>(Child<QAbstractSpinBox>(d, "OfficeEnd"))->stepBy(1);
    Child<QPushButton>(d, "OKBtn")->click();
  });
  f.Open();
  EXPECT_NE(f.Ini().find("OfficeStart=8\r\nOfficeend=19\r\nOfficeInt=15\r\nInt=120\r\nImmediateSend=1\r\nWeekend=17\r\n"),
            std::string::npos)
      << f.Ini();
}

}  // namespace
}  // namespace qor::admin::setup
