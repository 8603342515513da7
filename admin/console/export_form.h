// "User to Text File": the option dialog of the users export and the command
// that asks for the options and the file name and writes it.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "admin/console/admin_state.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace qor::admin {

class UserToTextFileWindow : public QDialog {
 public:
  explicit UserToTextFileWindow(QWidget* parent = nullptr);
  // 1 selected users, 2 the group's users, 3 all users.
  int Mode() const;
  bool OnlyActive() const { return onlyActive_; }
  bool AllInternetAddresses() const;
  void EnableAllInternetAddresses(bool on);

  QRadioButton* Radio(int mode) const { return radios_[mode - 1]; }
  QCheckBox* OnlyActiveBox() const { return check1_; }
  QCheckBox* AllAddressesBox() const { return check2_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QRadioButton* radios_[3];
  QCheckBox* check1_;
  QCheckBox* check2_;
  QPushButton* ok_;
  bool onlyActive_ = true;
};

// What the main window tells the export.
struct ExportContext {
  bool duplicateListShown = false;
  std::vector<std::string> keyLines;           // the duplicate list's key lines
  std::vector<std::int32_t> selectedUsers;     // user numbers of the selected rows
  std::function<void(const std::string&)> status;
};

// The command "&Users to Text File...". Returns true when a file was written.
bool UsersToTextFile(QWidget* parent, AdminState& state, const ExportContext& context);

}  // namespace qor::admin
