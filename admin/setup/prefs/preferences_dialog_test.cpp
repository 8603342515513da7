// The preferences form offscreen, opened from the console's table of forms:
// its three pages shown, edited as the administrator would and stored.
#include "admin/setup/prefs/preferences_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QKeyEvent>
#include <QToolButton>

#include "admin/forms/select_user_dialog.h"
#include "admin/forms/setup_forms.h"
#include "admin/console/testing/admin_test_window.h"
#include "core/settings_text.h"
#include "platform/crypt/crypt.h"
#include "platform/qt/testing/qt_test_app.h"

// The call runs during static initialisation, so it is done before the tests start.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("setup_prefs_forms");

namespace qor::admin::setup {
namespace {

// Provides a running console window with the preferences form installed. The PGP file is written
// first because OK on the Gateway page rewrites its TZFix line.
struct PreferencesWindow : testing::RunningWindow {
  PreferencesWindow() {
    gw.Write("PGP/PGP.INI", "Armor=on\r\nTzFix=0\r\n");
    InstallPreferencesForm(window->Forms());
  }
  // Opened as the console opens it: properties kind 51.
  void Open() { window->OpenProperties(51); }
  std::string Value(const char* section, const char* key) const {
    return core::IniReadValue(s.gateway, section, key, core::kDefaultIniFile);
  }
};

// Types into a field as the keyboard would.
void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  for (QChar c : text) {
    // Real key presses are sent because setText does not emit textEdited, the signal through which
    // the dialog learns of typing.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
}

// Looks a widget up by type and object name, so the names set in the dialog must not change
// without the tests. A missing one is reported with its name.
template <typename W>
W* Child(QDialog* d, const char* name) {
  W* w = d->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

TEST(PreferencesForm, ThreePagesEditedAndStored) {
  PreferencesWindow t;
  int shown = 0;
  // The hook works on the dialog while it is open modally, so it has to end by clicking a button;
  // otherwise Open would not return.
  SetDialogShownHook([&shown](QDialog* d) {
    ++shown;
    auto* pages = Child<QTabWidget>(d, "PageControl1");
    EXPECT_EQ(d->windowTitle(), "Preferences");
    EXPECT_EQ(Child<QLineEdit>(d, "QORAdmin")->text(), "Administrator Gate @ HQ");
    EXPECT_EQ(Child<QComboBox>(d, "Wrap")->currentText(), "Insert CR/LF");
    EXPECT_EQ(Child<QComboBox>(d, "TimeZone")->currentText(), "CET (Central European Time)");
    // The field itself is not disabled; its enclosing widget is, because Pause is off.
    EXPECT_FALSE(Child<QLineEdit>(d, "PauseStart")->isEnabled());
    Child<QComboBox>(d, "TimeZone")->setCurrentIndex(6);   // EST
    Child<QCheckBox>(d, "Pause")->setChecked(true);
    // Three steps of ten minutes take the end from 02.00 to 02.30.
    for (int i = 0; i < 3; ++i) Child<QToolButton>(d, "PauseEndUp")->click();
    EXPECT_EQ(Child<QLineEdit>(d, "PauseEnd")->text(), "02.30");
    testing::SaveShot(d, "preferences-gateway.png");

    pages->setCurrentIndex(1);
    auto* days = Child<QListWidget>(d, "WeekDays");
    // Rows 1 and 5 are Monday and Friday. They are stored as day digits one higher than the row,
    // giving the "26" expected below.
    days->item(1)->setCheckState(Qt::Checked);
    days->item(5)->setCheckState(Qt::Checked);
    Type(Child<QLineEdit>(d, "ReportTo"), "logs@HQ");
    // One hour down from 00.00 wraps round to 23.00.
    Child<QToolButton>(d, "StartAtDown")->click();
    EXPECT_EQ(Child<QLineEdit>(d, "StartAt")->text(), "23.00");
    // The statistics task has no values of its own yet, so its fields are empty. Going back must
    // bring up the log values, which so far exist only in the dialog.
    Child<QComboBox>(d, "Task")->setCurrentIndex(1);
    EXPECT_EQ(Child<QLineEdit>(d, "ReportTo")->text(), "");
    EXPECT_EQ(days->item(1)->checkState(), Qt::Unchecked);
    Child<QComboBox>(d, "Task")->setCurrentIndex(0);
    EXPECT_EQ(Child<QLineEdit>(d, "ReportTo")->text(), "logs@HQ");
    testing::SaveShot(d, "preferences-log-reports.png");

    pages->setCurrentIndex(2);
    auto* pw = Child<QLineEdit>(d, "Password");
    EXPECT_EQ(pw->text(), "");
    Type(pw, "n3w secret");
    Child<QRadioButton>(d, "Hour12")->click();
    testing::SaveShot(d, "preferences-qor-administrator.png");
    pages->setCurrentIndex(0);
    EXPECT_EQ(Child<QLineEdit>(d, "PauseEnd")->text(), "2.30am") << "the times follow the hour mode";
    Child<QPushButton>(d, "OKBtn")->click();
  });
  t.Open();
  ASSERT_EQ(shown, 1);
  EXPECT_EQ(t.Value("XQTStartup", "TZ"), "-0500");
  EXPECT_EQ(t.Value("XQTStartup", "Pause"), "01.00-02.30");
  // "-0500" gives 5 - 8 = -3. The old line is replaced in place and the other line stays as it
  // was.
  EXPECT_EQ(t.gw.Read("PGP/PGP.INI"), "Armor=on\r\nTZFix = -3\r\n");
  EXPECT_EQ(t.Value("Control", "LogDays"), "26");
  EXPECT_EQ(t.Value("Control", "LogAdmin"), "logs@HQ");
  // The report time is stored as its hour alone, without minutes.
  EXPECT_EQ(t.Value("Control", "LogTime"), "23");
  EXPECT_EQ(t.Value("Administrator", "Hour"), "12");
  // The stored value is a hash, so it is checked against the password instead of being compared as
  // text.
  EXPECT_TRUE(platform::crypt::PasswordMatches("n3w secret", t.Value("Administrator", "PW")));

  // Opened again from File > Preferences...: the stored password shows only
  // as the placeholder, and Cancel writes nothing.
  const std::string before = t.gw.Read("QOR3.INI");
  SetDialogShownHook([&shown](QDialog* d) {
    ++shown;
    Child<QTabWidget>(d, "PageControl1")->setCurrentIndex(2);
    EXPECT_EQ(Child<QLineEdit>(d, "Password")->text(), kPasswordPlaceholder);
    // Changes a switch so that a Cancel which wrote anything would show in the file comparison
    // below.
    Child<QCheckBox>(d, "Scanning")->setChecked(false);
    Child<QPushButton>(d, "CancelBtn")->click();
  });
  QAction* command = nullptr;
  // The menu command is found by its text, which includes the ampersand that marks the shortcut
  // letter.
  for (QAction* a : t.window->findChildren<QAction*>())
    if (a->text() == "&Preferences...") command = a;
  ASSERT_NE(command, nullptr);
  command->trigger();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(t.gw.Read("QOR3.INI"), before);
}

// Answers Select a User with the fixture's administrator, looked for in
// every group.
void PickAdministrator(QDialog* d) {
  auto* picker = static_cast<SelectUserWindow*>(d);
  for (int g = 0; g < picker->GroupBox()->count(); ++g) {
    picker->GroupBox()->setCurrentIndex(g);
    // Lets pending events run after the change of group, before the list is searched.
    QApplication::processEvents();
    QList<QListWidgetItem*> found = picker->UserList()->findItems("Administrator Gate", Qt::MatchStartsWith);
    if (found.isEmpty()) continue;
    picker->UserList()->setCurrentItem(found.front());
    picker->OkButton()->click();
    return;
  }
  ADD_FAILURE() << "the administrator is in no group";
  // Closes the picker all the same, so the test fails instead of waiting in the modal dialog.
  d->reject();
}

TEST(PreferencesForm, UserPickersFillTheirFields) {
  PreferencesWindow t;
  int picked = 0;
  SetDialogShownHook([&picked](QDialog* d) {
    // The hook also runs for the picker opened from inside the preferences dialog; the object name
    // tells the two apart. The nested picker has closed by the time click returns, so the field
    // can be checked at once.
    if (d->objectName() == "TSelectUser") {
      ++picked;
      return PickAdministrator(d);
    }
    Child<QToolButton>(d, "PickCopyAdmin")->click();
    EXPECT_EQ(Child<QLineEdit>(d, "CopyAdmin")->text(), "Administrator Gate @ HQ");
    Child<QTabWidget>(d, "PageControl1")->setCurrentIndex(1);
    Child<QToolButton>(d, "PickReportTo")->click();
    EXPECT_EQ(Child<QLineEdit>(d, "ReportTo")->text(), "Administrator Gate @ HQ");
    Child<QPushButton>(d, "OKBtn")->click();
  });
  t.Open();
  EXPECT_EQ(picked, 2);
  EXPECT_EQ(t.Value("XQTStartup", "CopyAdmin"), "Administrator Gate @ HQ");
  EXPECT_EQ(t.Value("Control", "LogAdmin"), "Administrator Gate @ HQ");
}

}  // namespace
}  // namespace qor::admin::setup
