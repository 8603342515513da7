// The column chooser under the offscreen platform, opened from the main
// window on a copy of the gateway fixture: OK changes the header and the
// rows at once, Cancel leaves the table as it was.
#include "admin/console/columns_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "admin/console/main_window.h"
#include "admin/forms/small_dialogs.h"
#include "admin/console/startup.h"
#include "admin/console/testing/admin_test_window.h"
#include "core/testing/test_ui.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;

const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("admin_columns_dialog");

// The main window with the Headquarters group shown.
struct Running : testing::RunningWindow {
  Running() { window->SelectNode(NodeId::kGroup, GroupIndex("Headquarters")); }
};

TEST(ColumnsDialog, OkAddsAColumnAndTheHeaderFollows) {
  Running r;
  ASSERT_EQ(r.window->Header()->count(), 3);
  SetDialogShownHook([](QDialog* d) {
    auto* c = static_cast<ColumnsWindow*>(d);
    EXPECT_EQ(d->windowTitle(), "Columns");
    EXPECT_EQ(c->DisplayList()->count(), 3);
    EXPECT_EQ(c->AvailableList()->count(), 13);
    EXPECT_FALSE(c->WidthEdit()->isEnabled());
    // Internet Address is the second available row.
    c->AvailableList()->setCurrentRow(1);
    c->AddButton()->click();
    EXPECT_EQ(c->DisplayList()->item(3)->text(), "Internet Address");
    EXPECT_TRUE(c->WidthEdit()->isEnabled());
    EXPECT_EQ(c->WidthEdit()->value(), 170);
    c->WidthEdit()->setValue(5);
    c->WidthLeft();
    EXPECT_EQ(c->WidthEdit()->value(), 10);
    c->WidthEdit()->setValue(180);
    c->WidthLeft();   // the focus leaves the editor for the button
    c->UpButton()->click();
    EXPECT_EQ(c->DisplayList()->currentRow(), 2);
    QApplication::processEvents();
    EXPECT_TRUE(d->grab().save(QString::fromStdString(testing::ArtifactsDir() + "/steer32-columns.png")));
    c->OkButton()->click();
  });
  r.window->ColumnsClicked();
  ASSERT_EQ(r.window->Header()->count(), 4);
  EXPECT_EQ(r.window->Header()->model()->headerData(2, Qt::Horizontal).toString(), "Internet Address");
  EXPECT_EQ(r.s.columnTable.FormatHeader(), "2-100,1-85,4-180,5-45,");
  EXPECT_EQ(r.window->ColumnX(3), r.window->Header()->sectionPosition(3));
}

TEST(ColumnsDialog, CancelAfterChangesLeavesTheTable) {
  Running r;
  ColumnTable before = r.s.columnTable;
  SetDialogShownHook([](QDialog* d) {
    auto* c = static_cast<ColumnsWindow*>(d);
    c->DisplayList()->setCurrentRow(0);
    c->RemoveButton()->click();
    c->DisplayList()->setCurrentRow(0);
    c->DownButton()->click();
    EXPECT_EQ(c->AvailableList()->item(c->AvailableList()->count() - 1)->text(), "Last Name");
    c->CancelButton()->click();
  });
  r.window->ColumnsClicked();
  EXPECT_EQ(r.s.columnTable, before);
  EXPECT_EQ(r.window->Header()->count(), 3);
  EXPECT_EQ(r.window->Header()->model()->headerData(0, Qt::Horizontal).toString(), "Last Name");
}

}  // namespace
}  // namespace qor::admin
