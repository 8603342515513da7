// The directory-synchronisation preferences as the administrator uses them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "admin/console/testing/admin_test_window.h"
#include <QComboBox>

#include "admin/forms/select_user_dialog.h"
#include "admin/setup/prefs/dirsync_pref_dialog.h"
#include "admin/setup/prefs/dirsync_pref_form.h"
#include "core/settings_text.h"

namespace qor::admin::setup {
namespace {


// Reads a setting back through the gateway's settings file, so the checks see what was written and
// not what the dialog holds.
std::string Value(const testing::StartedAdmin& st, const char* section, const char* key) {
  return core::IniReadValue(st.s.gateway, section, key, core::kDefaultIniFile);
}

TEST(SetupDirSyncGui, GeneralAndExportAreWrittenAtOk) {
  testing::RunningWindow f;
  InstallDirSyncPrefForm(f.window->Forms());
  bool picked = false;
  // The hook runs for each dialog shown, including the user picker that opens from inside the
  // first one. The cast tells the two apart, and the picker's branch returns before the
  // preferences steps.
  SetDialogShownHook([&](QDialog* d) {
    if (auto* pick = dynamic_cast<SelectUserWindow*>(d)) {
      pick->GroupBox()->setCurrentIndex(pick->GroupBox()->findText("Headquarters"));
      QList<QListWidgetItem*> found = pick->UserList()->findItems("Hansen Paul", Qt::MatchStartsWith);
      EXPECT_FALSE(found.isEmpty());
      if (!found.isEmpty()) pick->UserList()->setCurrentItem(found.front());
      picked = true;
      pick->OkButton()->click();
      return;
    }
    auto* p = static_cast<DirSyncPrefDialog*>(d);
    EXPECT_EQ(d->windowTitle(), "Directory Synchronization Properties");
    EXPECT_EQ(p->Module(0)->text(), "cc:Mail");
    EXPECT_EQ(p->Module(4)->text(), "Novell GroupWise");
    EXPECT_FALSE(p->Module(5)->isVisible());
    EXPECT_EQ(p->StartAt()->text(), "00.00");
    // The click returns only after the nested picker has been answered by the same hook, so the
    // address can be checked right away.
    p->UserButton()->click();
    EXPECT_TRUE(picked);
    EXPECT_EQ(p->ReportTo()->text(), "Hansen Paul @ HQ");
    p->Days()->item(1)->setCheckState(Qt::Checked);   // Monday
    p->Days()->item(5)->setCheckState(Qt::Checked);   // Friday
    // Four hours up and one down from 00.00 give 03.00.
    for (int i = 0; i < 4; ++i) p->StartUp()->click();
    p->StartDown()->click();
    EXPECT_EQ(p->StartAt()->text(), "03.00");
    testing::SaveShot(d, "dirsync-general.png");
    // Showing the tab for the first time loads Export with cc:Mail chosen, which leaves the four
    // other modules as targets.
    p->Pages()->setCurrentIndex(1);
    testing::SaveShot(d, "dirsync-export.png");
    ASSERT_EQ(p->Targets()->count(), 4);
    EXPECT_EQ(p->Targets()->item(0)->text(), "Lotus Notes");
    p->Targets()->item(1)->setCheckState(Qt::Unchecked);   // not to MS Mail
    p->Targets()->item(3)->setCheckState(Qt::Unchecked);   // not to GroupWise
    // Moving to another module makes the dialog collect cc:Mail's ticks, so this checks that they
    // survive the change as well as the OK.
    p->Installed()->setCurrentRow(1);
    d->findChild<QPushButton*>("OKBtn")->click();
  });
  SetupFormArgs args;
  EXPECT_EQ(f.window->Forms().Open(SetupForm::kDirSyncPref, f.window.get(), f.s.gateway, args), 1);
  EXPECT_EQ(Value(f, "Control", "SyncAdmin"), "Hansen Paul @ HQ");
  // Items 1 and 5 are stored as the digits 2 and 6.
  EXPECT_EQ(Value(f, "Control", "SyncDays"), "26");
  EXPECT_EQ(Value(f, "Control", "SyncTime"), "03");
  EXPECT_FALSE(Value(f, "ccMail", "DirSync").empty());
  // The raw text is needed because the order of the repeated NoExport lines matters. The search
  // starts at the section's heading.
  const std::string ini = f.gw.Read("QOR3.INI");
  std::size_t cc = ini.find("[ccMail]");
  ASSERT_NE(cc, std::string::npos);
  std::size_t a = ini.find("NoExport=MSMAIL", cc), b = ini.find("NoExport=GROUPWISE", cc);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
}

}  // namespace
}  // namespace qor::admin::setup
