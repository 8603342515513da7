/*
 * Lets the administrator pick a group by name and returns its record number. The list is read when
 * the dialog opens and again on OK, and the choice is carried between the two readings by stored
 * name, not by position.
 */
#include "admin/console/move_users_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/forms/small_dialogs.h"
#include "core/normalise.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;

namespace {

constexpr const char* kTryAgain = "Users could not be moved. Try again!";

}  // namespace

MoveUsersWindow::MoveUsersWindow(core::GatewayState& gateway, QWidget* parent) : QDialog(parent), gateway_(gateway) {
  FixedDialog(this, "TMoveUsers");
  setWindowTitle("Move Users");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel("Move Selected Users To Group...", this);
  label->setObjectName("Label1");
  layout->addWidget(label);
  combo_ = new QComboBox(this);
  combo_->setObjectName("MoveUserCB");
  combo_->setMinimumWidth(260);
  layout->addWidget(combo_);
  QPushButton* ok = MakeButton(ButtonText("Move Users"), ObjectName("OK"), this);
  QPushButton* cancel = MakeButton(ButtonText("Cancel"), ObjectName("Cancel"), this);
  layout->addLayout(ButtonRow({ok, cancel}));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(ok, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

std::int32_t MoveUsersWindow::AskTargetGroup() {
  // Clears the answer of an earlier showing, as the same window can be asked again.
  result_ = -1;
  if (!ReadTargetGroups(gateway_, groups_)) {
    ui::MessageBox(kTryAgain, "Error", ui::Icon::kWarning);
    return -1;
  }
  combo_->clear();
  for (const TargetGroup& t : groups_) {
    // Shown in the interface's code page; the choice is matched on the
    // stored name.
    std::string shown = t.storedName;
    // Only this copy is converted; groups_ keeps the stored bytes. Both lists keep the same order,
    // so a combo index is also an index into groups_.
    core::OemToAnsiText(shown);
    combo_->addItem(platform::qt::FromAnsi(shown));
  }
  combo_->setCurrentIndex(groups_.empty() ? -1 : 0);
  // Whatever ended this showing other than OK gives -1.
  return RunModal(this) == QDialog::Accepted ? result_ : -1;
}

void MoveUsersWindow::OkClicked() {
  const int chosen = combo_->currentIndex();
  const std::string name =
      chosen >= 0 && chosen < static_cast<int>(groups_.size()) ? groups_[static_cast<std::size_t>(chosen)].storedName
                                                               : std::string();
  // Read into a fresh list, since the file may have changed while the dialog was open. If the
  // chosen group has since moved from record 4 to 6, the result is 6; if it is gone, -1.
  std::vector<TargetGroup> now;
  if (!ReadTargetGroups(gateway_, now)) {
    ui::MessageBox(kTryAgain, "Error", ui::Icon::kWarning);
    result_ = -1;
  } else {
    result_ = chosen < 0 ? -1 : TargetGroupNumber(now, name);
  }
  // Closes as accepted even after a failure; the caller learns of it from result_ being -1.
  accept();
}

}  // namespace qor::admin
