// "Move Users": the picker of the group the selected users go to.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

#include "admin/console/move_users.h"

class QComboBox;

namespace qor::admin {

class MoveUsersWindow : public QDialog {
 public:
  MoveUsersWindow(core::GatewayState& gateway, QWidget* parent = nullptr);
  // The GROUP.DB record number of the chosen group, or -1 (Cancel, Esc, the
  // close box, a group no longer there, GROUP.DB refused).
  std::int32_t AskTargetGroup();
  QComboBox* Groups() const { return combo_; }

 private:
  void OkClicked();

  core::GatewayState& gateway_;
  QComboBox* combo_;
  std::vector<TargetGroup> groups_;
  std::int32_t result_ = -1;
};

}  // namespace qor::admin
