/*
 * Fills a modal window with the groups of the user directory and the users of the current group,
 * and hands one chosen user back. AskUser resets the last result, loads the groups and runs the
 * window; a change of group runs FillUserList, and the OK button and a double click both end in
 * Ok. groupItems_ and rows_ keep the order of the two boxes, so a row on screen is the index into
 * its list. Ok stores the choice in members, which AskUser copies out after the window has closed.
 */
#include "admin/forms/select_user_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/gateway_state.h"
#include "admin/forms/small_dialogs.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin {

using platform::qt::FromAnsi;

namespace {

QIcon GroupIcon(bool active) {
  return QIcon(active ? ":/steer32/tree_group.png" : ":/steer32/tree_group_inactive.png");
}

QIcon UserIcon(bool active) { return QIcon(active ? ":/steer32/tree_users.png" : ":/steer32/InActive_bmp.png"); }

}  // namespace

SelectUserWindow::SelectUserWindow(core::GatewayState& gateway, QWidget* parent) : QDialog(parent), state_(gateway) {
  FixedDialog(this, "TSelectUser");
  setWindowTitle("Select a User");
  auto* grid = new QGridLayout;
  auto* label2 = new QLabel("Groups:");
  groups_ = new QComboBox;
  groups_->setObjectName("ComboBox1");
  groups_->setIconSize(QSize(16, 16));
  groups_->setMinimumWidth(300);
  label2->setBuddy(groups_);
  auto* label1 = new QLabel("Users:");
  users_ = new QListWidget;
  users_->setObjectName("ListBox1");
  users_->setIconSize(QSize(16, 16));
  users_->setMinimumSize(300, 240);
  label1->setBuddy(users_);
  grid->addWidget(label2, 0, 0);
  grid->addWidget(groups_, 1, 0);
  grid->addWidget(label1, 2, 0);
  grid->addWidget(users_, 3, 0);

  ok_ = MakeButton(ButtonText("OK"), ObjectName("OK"));
  ok_->setEnabled(false);
  QPushButton* cancel = MakeButton(ButtonText("Cancel"), ObjectName("Cancel"));
  QBoxLayout* buttons = ButtonRow({ok_, cancel}, Qt::Vertical);
  buttons->insertSpacing(0, label2->sizeHint().height());   // level with the lists

  auto* top = new QHBoxLayout(this);
  top->addLayout(grid, 1);
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetFixedSize);

  connect(groups_, &QComboBox::currentIndexChanged, this, [this](int) { FillUserList(); });
  connect(users_, &QListWidget::currentRowChanged, this, [this](int row) { ok_->setEnabled(row >= 0); });
  connect(users_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { Ok(); });
  connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int SelectUserWindow::AskUser(std::uint8_t mode, std::int32_t& userNumber, std::string& text) {
  mode_ = mode;
  userNumber = -1;
  text.clear();
  // 2 stands unless Ok replaces it, so a window ended without an OK gives 2.
  result_ = 2;
  chosenNumber_ = -1;
  chosenText_.clear();

  UserPicker picker(state_, mode_);
  picker.Groups(groupItems_);
  // Adding the first item to an empty combo box makes it current and would run FillUserList while
  // the box is still being filled. With the signals blocked, the one call below fills the users,
  // also when group 0 was current before.
  groups_->blockSignals(true);
  groups_->clear();
  for (const GroupItem& g : groupItems_) groups_->addItem(GroupIcon(g.active), FromAnsi(g.name));
  groups_->setCurrentIndex(groupItems_.empty() ? -1 : 0);
  groups_->blockSignals(false);
  FillUserList();

  RunModal(this);
  if (result_ == 1) {
    userNumber = chosenNumber_;
    text = chosenText_;
  }
  // The working lists live for one showing.
  groupItems_.clear();
  rows_.clear();
  return result_;
}

void SelectUserWindow::FillUserList() {
  users_->clear();
  // rows_ is emptied along with the box, so that when no group is current no row of the former
  // group can be confirmed.
  rows_.clear();
  ok_->setEnabled(false);
  int g = groups_->currentIndex();
  if (g < 0 || g >= static_cast<int>(groupItems_.size())) return;
  UserPicker picker(state_, mode_);
  picker.Users(groupItems_[static_cast<std::size_t>(g)], rows_);
  for (const PickerRow& r : rows_) users_->addItem(new QListWidgetItem(UserIcon(r.active), FromAnsi(r.Shown())));
  users_->setCurrentRow(-1);
  ok_->setEnabled(false);
}

void SelectUserWindow::Ok() {
  int row = users_->currentRow();
  int g = groups_->currentIndex();
  if (row < 0 || row >= static_cast<int>(rows_.size()) || g < 0 || g >= static_cast<int>(groupItems_.size()))
    return;
  const PickerRow& chosen = rows_[static_cast<std::size_t>(row)];
  UserPicker picker(state_, mode_);
  // A refusal stays in result_ and is what AskUser returns if the window is then cancelled; a
  // later OK overwrites it.
  result_ = picker.Confirm(chosen, groupItems_[static_cast<std::size_t>(g)]);
  if (result_ != 1) return;   // refused: the window stays open for another choice or Cancel
  chosenNumber_ = chosen.record;
  chosenText_ = chosen.text;
  accept();
}

}  // namespace qor::admin
