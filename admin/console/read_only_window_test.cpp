// The main window started on a damaged copy of the gateway fixture: the one
// box, the permanent status-bar label that says why, every command that
// writes the user directory greyed while reading goes on (a group's users,
// a profile opened to be read), and the directory's files byte-identical
// through the start-up and the attempted commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include "admin/console/dirsync_dialogs.h"
#include "admin/console/main_window.h"
#include "admin/console/user_profile_dialog.h"
#include "admin/console/testing/admin_gateway.h"
#include "admin/console/testing/admin_test_window.h"
#include "admin/forms/frame_dialog.h"
#include "admin/forms/item_kind.h"
#include "core/testing/test_ui.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin {
namespace {

namespace ui = platform::ui;
using testing::AdminGateway;

const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("admin_read_only_window");

TEST(ReadOnlyWindow, ADamagedDirectoryIsShownButNeverWritten) {
  const char* kFiles[] = {"GATES/GROUP.DB", "GATES/PRIV.DB", "GATES/PRIV.INT", "GATES/PRIV.QOR"};
  const std::string kDamage = "PRIV.DB is damaged: 310,000 bytes is not a whole number of 1,281-byte records";
  AdminGateway gw(true);
  {
    std::string bytes = gw.Read("GATES/PRIV.DB");
    bytes.resize(bytes.size() - 2);
    gw.Write("GATES/PRIV.DB", bytes);
  }
  std::vector<std::string> before;
  for (const char* f : kFiles) before.push_back(gw.Read(f));

  core::testing::TestUi boxes;
  boxes->Expect(kDamage, ui::kIdOk, "QOR Administrator");
  AdminState s;
  gw.Prepare(s);
  testing::NoPasswordHost host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  AdminMainWindow w(s);
  w.resize(980, 620);
  w.show();
  w.FinishStartup();
  QApplication::processEvents();

  // The reason stands in the status bar for the whole run, whole.
  auto* label = w.statusBar()->findChild<QLabel*>("ReadOnlyLabel");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "Read-only: " + kDamage);
  EXPECT_TRUE(label->isVisible());
  EXPECT_GE(label->width(), label->sizeHint().width());
  EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));

  // Reading goes on: a group shows its users, a user's row his properties.
  w.SelectNode(NodeId::kGroup, [&] {
    const auto& g = w.GroupLines();
    for (std::size_t i = 0; i < g.size(); ++i)
      if (g[i].name == "Support") return static_cast<int>(i);
    return -1;
  }());
  ASSERT_GT(w.ShownRows(), 10);
  w.List()->setCurrentIndex(w.List()->model()->index(0, 0));
  w.ActivateListItem(false);
  EXPECT_EQ(s.deleteKind, kUserItem);
  EXPECT_TRUE(w.Command(AdminMainWindow::kCmdProperties)->isEnabled());
  EXPECT_FALSE(w.List()->dragEnabled());
  EXPECT_EQ(w.Tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
  // The Edit menu's opening looks at the commands again: Delete stays grey.
  w.Edit1Click();
  testing::SaveShot(&w, "steer32-read-only.png");

  std::vector<int> writers = {AdminMainWindow::kCmdNewUser,  AdminMainWindow::kCmdNewGroup,
                              AdminMainWindow::kCmdDelete,   AdminMainWindow::kCmdMoveUsers,
                              AdminMainWindow::kCmdCompress, AdminMainWindow::kCmdCreateGroups,
                              AdminMainWindow::kCmdCreateSignatures, dirsync_ids::kReset};
  int starts = 0;
  for (int id = dirsync_ids::kStart; id < dirsync_ids::kStop; ++id)
    if (w.Command(id)) {
      writers.push_back(id);
      ++starts;
    }
  EXPECT_EQ(starts, 6);
  for (int id : writers) {
    ASSERT_NE(w.Command(id), nullptr) << id;
    EXPECT_FALSE(w.Command(id)->isEnabled()) << w.Command(id)->text().toStdString();
    EXPECT_FALSE(w.RunCommand(id)) << id;
  }
  auto* newGroupButton = w.findChild<QAction*>("NewGroupBtn");
  ASSERT_NE(newGroupButton, nullptr);
  EXPECT_FALSE(newGroupButton->isEnabled());
  newGroupButton->trigger();

  // The profile opens to be read; its OK is grey.
  bool opened = false;
  SetDialogShownHook([&](QDialog* d) {
    SetDialogShownHook(nullptr);
    auto* profile = dynamic_cast<UserProfileWindow*>(d);
    ASSERT_NE(profile, nullptr);
    opened = true;
    EXPECT_FALSE(profile->OkButton()->isEnabled());
    testing::SaveShot(d, "steer32-read-only-profile.png");
    d->reject();
  });
  w.OpenProperties(kUserItem);
  SetDialogShownHook(nullptr);
  EXPECT_TRUE(opened);
  w.StopTimers();

  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(gw.Read(kFiles[i]) == before[i]) << kFiles[i];
}

}  // namespace
}  // namespace qor::admin
