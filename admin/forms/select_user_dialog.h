// Select a User: the modal picker of one user, chosen by group. The caller
// makes the window, calls AskUser and frees it; only result 1 carries a user.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "admin/forms/user_picker.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace qor::admin {

}  // namespace qor::admin
namespace qor::core {
class GatewayState;
}  // namespace qor::core
namespace qor::admin {

class SelectUserWindow : public QDialog {
 public:
  explicit SelectUserWindow(core::GatewayState& gateway, QWidget* parent = nullptr);

  // mode 1 names, 2 Internet addresses, 3 gateway addresses (anything else
  // lists nothing). Returns 1 when a user was chosen (userNumber := its
  // PRIV.DB record, text := the name "Last First" or the address), 2 when
  // the window ended without a choice, -1 when it ended so after an OK was
  // refused. With 2 and -1 userNumber and text carry no meaning.
  int AskUser(std::uint8_t mode, std::int32_t& userNumber, std::string& text);

  QComboBox* GroupBox() const { return groups_; }
  QListWidget* UserList() const { return users_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  void FillUserList();
  void Ok();

  core::GatewayState& state_;
  QComboBox* groups_;
  QListWidget* users_;
  QPushButton* ok_;
  int mode_ = 0;
  std::vector<GroupItem> groupItems_;
  std::vector<PickerRow> rows_;
  int result_ = 2;
  std::int32_t chosenNumber_ = -1;
  std::string chosenText_;
};

}  // namespace qor::admin
