/*
 * Builds the column dialog and keeps its widgets in step with a ColumnChooser, which holds the
 * real lists. Each button changes the chooser first and passes the returned row to Refill, which
 * rebuilds both list widgets and lets DisplayClicked load the width editor. WidthLeft carries the
 * editor's value the other way, into the selected row. Choose runs the window and copies the
 * chooser's table to the caller only on OK, so Cancel has nothing to undo.
 */
#include "admin/console/columns_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/forms/frame_dialog.h"
#include "core/text_helpers.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin {

using platform::qt::FromAnsi;

namespace {
constexpr int kHelpColumns = 410;
}

ColumnsWindow::ColumnsWindow(const core::GatewayState& gateway, const ColumnTable& table, QWidget* parent)
    : QDialog(parent), gateway_(gateway), chooser_(table) {
  setWindowTitle("Columns");
  available_ = new QListWidget(this);
  available_->setObjectName("ListBox1");
  display_ = new QListWidget(this);
  display_->setObjectName("ListBox2");
  add_ = MakeButton(ButtonText("&Add ->"), ObjectName("Button1"), this);
  remove_ = MakeButton(ButtonText("<- &Remove"), ObjectName("Button2"), this);
  up_ = new QToolButton(this);
  up_->setObjectName("SpeedButton1");
  up_->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  down_ = new QToolButton(this);
  down_->setObjectName("SpeedButton2");
  down_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  widthLabel_ = new QLabel("Width:", this);
  widthLabel_->setObjectName("Label3");
  width_ = new QSpinBox(this);
  width_->setObjectName("SpinEdit1");
  // The editor itself stops nothing below the minimum: leaving it raises the value.
  width_->setRange(0, kColumnWidthMax);
  width_->setSingleStep(10);
  // Shown only until a row is selected; WidthLeft stores nothing without one.
  width_->setValue(150);
  widthLabel_->setBuddy(width_);
  const DialogButtons buttons = OkCancelHelp(
      this,
      [this] {
        // Stores the width still in the editor, so that OK does not depend on the editor having
        // lost the focus first.
        WidthLeft();
        return true;
      },
      gateway_, kHelpColumns);
  ok_ = buttons.ok;
  cancel_ = buttons.cancel;

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Available Columns:", this), 0, 0);
  grid->addWidget(new QLabel("Display Columns:", this), 0, 2);
  grid->addWidget(available_, 1, 0);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(add_);
  middle->addWidget(remove_);
  middle->addStretch();
  grid->addLayout(middle, 1, 1);
  grid->addWidget(display_, 1, 2);
  auto* arrows = new QVBoxLayout;
  arrows->addStretch();
  arrows->addWidget(up_);
  arrows->addWidget(down_);
  arrows->addStretch();
  grid->addLayout(arrows, 1, 3);
  auto* widthRow = new QHBoxLayout;
  widthRow->addStretch();
  widthRow->addWidget(widthLabel_);
  widthRow->addWidget(width_);
  grid->addLayout(widthRow, 2, 2);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addWidget(buttons.row);
  available_->setMinimumWidth(available_->fontMetrics().horizontalAdvance("MCI Mail Courier Sent (Kb)") + 40);
  display_->setMinimumWidth(available_->minimumWidth());

  // The chooser and the list widgets share row numbers because Refill adds the rows in the
  // chooser's order. With no current row the index is -1, which the chooser rejects.
  connect(add_, &QPushButton::clicked, this, [this] { Refill(chooser_.Add(available_->currentRow()), -1); });
  connect(remove_, &QPushButton::clicked, this, [this] { Refill(chooser_.Remove(display_->currentRow()), -1); });
  connect(up_, &QToolButton::clicked, this, [this] { Refill(chooser_.Up(display_->currentRow()), -1); });
  connect(down_, &QToolButton::clicked, this, [this] { Refill(chooser_.Down(display_->currentRow()), -1); });
  connect(display_, &QListWidget::itemClicked, this, [this] { DisplayClicked(); });
  // Covers selection by keyboard as well, where no item is clicked.
  connect(display_, &QListWidget::currentRowChanged, this, [this] { DisplayClicked(); });
  connect(width_, &QSpinBox::editingFinished, this, [this] { WidthLeft(); });
  // Must come after the widgets are made: it fills both lists and, with no row selected, disables
  // the width editor.
  Refill(-1, -1);
}

void ColumnsWindow::Refill(int displayRow, int availableRow) {
  // Clearing and refilling would otherwise report row changes and run DisplayClicked on half-built
  // lists. It is called once at the end instead.
  QSignalBlocker b1(display_), b2(available_);
  available_->clear();
  for (const std::string& row : chooser_.Available()) available_->addItem(FromAnsi(ColumnChooser::Caption(row)));
  display_->clear();
  for (const std::string& row : chooser_.Display()) display_->addItem(FromAnsi(ColumnChooser::Caption(row)));
  display_->setCurrentRow(displayRow);
  available_->setCurrentRow(availableRow);
  DisplayClicked();
}

void ColumnsWindow::DisplayClicked() {
  int row = display_->currentRow();
  bool selected = row >= 0;
  width_->setEnabled(selected);
  widthLabel_->setEnabled(selected);
  if (selected) {
    QSignalBlocker b(width_);
    // The editor limits what it shows to 0 to 2500: a table width of 3000 appears as 2500, and the
    // row keeps 3000 until WidthLeft stores the editor's value.
    width_->setValue(chooser_.Width(row));
  }
}

void ColumnsWindow::WidthLeft() {
  int row = display_->currentRow();
  // Without this, SetWidth would return -1 and the editor would jump to 0, the bottom of its
  // range.
  if (row < 0) return;
  int stored = chooser_.SetWidth(row, width_->value());
  QSignalBlocker b(width_);
  // Shows what was really stored, so a typed 5 turns into 10 in front of the user.
  width_->setValue(stored);
}

int ColumnsWindow::Choose(const core::GatewayState& gateway, ColumnTable& table, QWidget* parent) {
  ColumnsWindow window(gateway, table, parent);
  int result = RunModal(&window);
  // Results other than 1 are reported as 2, and the caller's table is not touched.
  if (result != 1) return 2;
  table = window.Chooser().Table();
  return 1;
}

}  // namespace qor::admin
