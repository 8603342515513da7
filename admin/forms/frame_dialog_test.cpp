// The floor's frames under the offscreen platform: what every dialog built on
// them shares.
#include "admin/forms/frame_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin {
namespace {

const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("admin_floor_forms");

// The controls that take the focus by Tab, in order, from the first.
std::vector<QWidget*> TabChain(QDialog& dialog) {
  std::vector<QWidget*> chain;
  for (QWidget* w = dialog.nextInFocusChain(); w != &dialog; w = w->nextInFocusChain())
    if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain.push_back(w);
  return chain;
}

// The pages are filled after the frame exists; Tab still walks the pages'
// fields first and the OK/Cancel/Help row last, in that order.
TEST(PagesFrame, TabWalksThePagesFieldsBeforeTheButtons) {
  QDialog dialog;
  PagesFrame frame = BuildPagesFrame(&dialog, {}, [] {});
  auto* page = new QWidget;
  auto* first = new QLineEdit(page);
  auto* second = new QLineEdit(page);
  auto* v = new QVBoxLayout(page);
  v->addWidget(first);
  v->addWidget(second);
  frame.pages->addTab(page, "General");
  dialog.show();
  QApplication::processEvents();
  std::vector<QWidget*> chain = TabChain(dialog);
  std::vector<QWidget*> tail(chain.end() - 3, chain.end());
  EXPECT_EQ(tail, (std::vector<QWidget*>{frame.buttons.ok, frame.buttons.cancel, frame.buttons.help}));
  auto at = [&chain](QWidget* w) { return std::find(chain.begin(), chain.end(), w) - chain.begin(); };
  EXPECT_LT(at(first), at(second));
  EXPECT_LT(at(second), at(frame.buttons.ok));
  EXPECT_FALSE(frame.pages->usesScrollButtons());
}

// Rows of the dialog's own buttons: pushed to the end of the row, to the top
// of a column, the first the default; list commands never are.
TEST(ButtonRow, TheFirstButtonIsTheDefaultAndCommandsNeverAre) {
  QDialog dialog;
  QPushButton* close = MakeButton(ButtonText("&Close"), ObjectName("CloseBtn"));
  QPushButton* reset = MakeButton(ButtonText("&Reset All"), ObjectName("ResetBtn"));
  QPushButton* add = MakeButton(ButtonText("&Add..."), ObjectName("AddBtn"));
  QPushButton* del = MakeButton(ButtonText("&Delete"), ObjectName("DeleteBtn"));
  auto* v = new QVBoxLayout(&dialog);
  QBoxLayout* column = ButtonRow({close, reset}, Qt::Vertical);
  QBoxLayout* commands = CommandRow({add, del});
  v->addLayout(column);
  v->addLayout(commands);
  EXPECT_TRUE(close->isDefault());
  EXPECT_FALSE(reset->isDefault());
  EXPECT_FALSE(add->isDefault() || del->isDefault() || add->autoDefault() || del->autoDefault());
  EXPECT_EQ(column->direction(), QBoxLayout::TopToBottom);
  EXPECT_EQ(column->indexOf(close), 0);
  EXPECT_EQ(commands->direction(), QBoxLayout::LeftToRight);
  EXPECT_EQ(commands->indexOf(add), 0);
  EXPECT_EQ(close->objectName(), "CloseBtn");
}

}  // namespace
}  // namespace qor::admin
