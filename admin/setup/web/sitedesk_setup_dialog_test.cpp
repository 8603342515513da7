// The web administration setup form under the offscreen platform, opened
// from a running main window by its item kind.
#include "admin/setup/web/sitedesk_setup_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "admin/console/testing/admin_test_window.h"
#include "admin/setup/web/web_form.h"
#include "core/settings_text.h"
#include "platform/crypt/crypt.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin::setup {
namespace {

const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("setup_web_window");

// The running main window with the web forms put into its table, so that the item kind reaches the
// dialog under test.
struct SitedeskWindow : testing::RunningWindow {
  SitedeskWindow() { InstallWebForms(window->Forms()); }
  // Through the dispatcher, as the main window opens the item kind.
  void Open() { window->OpenProperties(91); }
  // Reads the settings file itself, not the record in memory, so the checks see what OK really
  // wrote.
  std::string Key(const char* key) { return core::IniReadValue(s.gateway, "WWWService", key, core::kDefaultIniFile); }
};

// Type and object name must both match: a widget of another type under the right name counts as
// missing and is reported by that name.
template <class T>
T* Child(QDialog* d, const char* name) {
  T* w = d->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

TEST(SetupSitedeskWindow, OpensAsStoredAndOkWritesTheTypedPasswordAsHash) {
  SitedeskWindow f;
  // Set in the record only, which is where the dialog fills its boxes from.
  f.s.Records().AdminSettings.WebLogin = "admin";
  f.s.Records().AdminSettings.WebPW = "old";
  // The checks inside the hook would be skipped silently if no dialog opened; this flag turns that
  // into a failure.
  bool shown = false;
  // Has to be installed before Open, which stays in the modal dialog until the click at the end of
  // the hook closes it.
  SetDialogShownHook([&](QDialog* d) {
    shown = true;
    EXPECT_EQ(d->objectName(), "TSitedeskSetup");
    EXPECT_EQ(d->windowTitle(), "QOR Sitedesk");
    auto* tabs = d->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), "General");
    EXPECT_EQ(Child<QLineEdit>(d, "LoginEdit")->text(), "admin");
    QLineEdit* pw = Child<QLineEdit>(d, "PasswordEdit");
    EXPECT_EQ(pw->text(), "");
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(Child<QCheckBox>(d, "AllowUserAdmin")->isChecked());
    // The fixture has no ALLOWUSERCHANGES: shown ticked.
    EXPECT_TRUE(Child<QCheckBox>(d, "AllowUserChanges")->isChecked());
    EXPECT_TRUE(Child<QPushButton>(d, "OKBtn")->isDefault());
    testing::SaveShot(d, "sitedesk-general.png");
    pw->setText("typed pw");
    Child<QCheckBox>(d, "AllowUserAdmin")->setChecked(true);
    Child<QPushButton>(d, "OKBtn")->click();
  });
  f.Open();
  EXPECT_TRUE(shown);
  EXPECT_EQ(f.Key("Login"), "admin");
  // Each hash has its own salt, so the stored text can't be compared with a fixed value.
  EXPECT_TRUE(platform::crypt::PasswordMatches("typed pw", f.Key("PW"))) << f.Key("PW");
  EXPECT_EQ(f.Key("AllowUserAdmin"), "ON");
  EXPECT_EQ(f.Key("AllowUserChanges"), "ON");
}

TEST(SetupSitedeskWindow, CancelWritesNothingAfterChanges) {
  SitedeskWindow f;
  // The whole file is compared, so a change to a key outside this section would show too.
  const std::string before = f.gw.Read("QOR3.INI");
  SetDialogShownHook([](QDialog* d) {
    Child<QLineEdit>(d, "LoginEdit")->setText("someone");
    Child<QLineEdit>(d, "PasswordEdit")->setText("secret");
    Child<QCheckBox>(d, "AllowUserChanges")->setChecked(false);
    Child<QPushButton>(d, "CancelBtn")->click();
  });
  f.Open();
  EXPECT_EQ(f.gw.Read("QOR3.INI"), before);
  // The unticked box never left the widget: only OkClick copies the boxes into the logic, and only
  // Save changes the record.
  EXPECT_TRUE(f.s.Records().AdminSettings.AllowUserChanges);
}

}  // namespace
}  // namespace qor::admin::setup
