// The "User to Text File" dialog and its command under the offscreen
// platform on a copy of the gateway fixture, answered while shown.
#include "admin/console/export_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QPushButton>
#include <QRadioButton>

#include "admin/forms/small_dialogs.h"
#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"
#include "platform/qt/testing/qt_test_app.h"
#include "admin/console/testing/admin_test_window.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace ui = platform::ui;

// The initialiser of this namespace-scope constant runs during static initialisation, so the Qt
// test application is registered before a test body starts.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("admin_report_forms");

using Started = testing::StartedForms;

// Walks the whole command once: the hook answers the option dialog and then the save dialog, and
// the written file is read back. The target differs from the suggested USERS.TXT, so the test also
// shows that the name chosen in the dialog is the one used.
TEST(ExportForm, TheDialogAndTheSaveDialogWriteTheChosenFile) {
  Started st;
  st.s.shownGroup = 1;
  st.s.currentGroup = 1;
  st.s.columnTable = ColumnTable::Empty();
  st.s.columnTable[0] = {2, 100};
  st.s.columnTable[1] = {1, 85};
  st.s.columnTable[2] = {4, 150};
  const std::string target = st.gw.File("export.csv");
  int shown = 0;
  // Both dialogs come through this one hook, and the cast tells them apart. The hook has to be set
  // before the command runs, because the command returns only after both are answered.
  SetDialogShownHook([&](QDialog* d) {
    if (auto* w = dynamic_cast<UserToTextFileWindow*>(d)) {
      ++shown;
      EXPECT_EQ(w->windowTitle().toStdString(), "User to Text File");
      EXPECT_TRUE(w->Radio(3)->isChecked());
      EXPECT_TRUE(w->OnlyActiveBox()->isChecked());
      EXPECT_TRUE(w->AllAddressesBox()->isEnabled());   // an Internet Address column
      w->Radio(2)->setChecked(true);
      testing::SaveShot(d, "steer32-export.png");
      w->OkButton()->click();
    } else if (auto* f = dynamic_cast<QFileDialog*>(d)) {
      ++shown;
      EXPECT_EQ(f->windowTitle().toStdString(), "Enter Filename");
      EXPECT_EQ(f->selectedFiles().value(0).toStdString(), st.gw.File("USERS.TXT"));
      f->selectFile(QString::fromStdString(target));
      // QFileDialog declares accept() protected, while QDialog has it public, hence the cast; the
      // virtual call still reaches the file dialog's own version.
      static_cast<QDialog*>(f)->accept();
    }
  });
  st.boxes->Expect(" has been created.", ui::kIdOk, "QOR Administrator");
  std::vector<std::string> status;
  ExportContext c;
  c.status = [&](const std::string& t) { status.push_back(t); };
  EXPECT_TRUE(UsersToTextFile(nullptr, st.s, c));
  EXPECT_EQ(shown, 2);
  // The empty text at the end is the clearing of the status after the write.
  EXPECT_EQ(status, (std::vector<std::string>{"Exporting Users...", ""}));
  std::string text = st.gw.Read("export.csv");
  EXPECT_FALSE(text.empty());
  // Group 1's active users, last name, first name and address each quoted.
  EXPECT_EQ(text.substr(0, 1), "\"");
  EXPECT_NE(text.find("@"), std::string::npos);
  EXPECT_EQ(text.find(",\"Inactive\""), std::string::npos);
  EXPECT_FALSE(platform::fs::Exists(st.gw.File("USERS.$$$")));
}

// Covers three ways out that return false: no group shown, Cancel in the option dialog, and Cancel
// in the save dialog after OK in the first.
TEST(ExportForm, NoGroupShownOrCancelWritesNothing) {
  Started st;
  st.s.shownGroup = -1;
  st.boxes->Expect("You need to click on a group first!", ui::kIdOk, "Nope");
  EXPECT_FALSE(UsersToTextFile(nullptr, st.s, {}));
  EXPECT_EQ(st.boxes->BeepCount(), 1);

  // Group 0 is enough to pass the check for a shown group.
  st.s.shownGroup = 0;
  SetDialogShownHook([](QDialog* d) {
    auto* w = dynamic_cast<UserToTextFileWindow*>(d);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->AllAddressesBox()->isEnabled());   // the default columns hold no address
    d->reject();
  });
  EXPECT_FALSE(UsersToTextFile(nullptr, st.s, {}));
  // Cancel in the save dialog.
  SetDialogShownHook([](QDialog* d) {
    if (auto* w = dynamic_cast<UserToTextFileWindow*>(d)) w->OkButton()->click();
    else d->reject();
  });
  EXPECT_FALSE(UsersToTextFile(nullptr, st.s, {}));
  EXPECT_FALSE(platform::fs::Exists(st.gw.File("USERS.TXT")));
}

}  // namespace
}  // namespace qor::admin
