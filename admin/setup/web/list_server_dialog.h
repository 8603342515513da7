// The form of one list of the list server: it only wires Qt's widgets to
// ListServerSetup and asks the console's address and user dialogs.
#pragma once

#include <QDialog>
#include <string>
#include <vector>
#include "core/gateway_state.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace qor::admin {
}

namespace qor::admin::setup {

class ListServerSetup;

class ListServerDialog : public QDialog {
  Q_OBJECT
 public:
  ListServerDialog(core::GatewayState& state, ListServerSetup& logic, std::int32_t listIndex, QWidget* parent = nullptr,
                   bool adminSwitchOn = false);
  // Shows the dialog modally: 1 after OK, 2 after Cancel.
  int Run();
  QTabWidget* Tabs() const { return tabs_; }

 private:
  void ShowMembers(int select);
  void TakeFields();
  void SubscribersClick();
  void MemberClick();
  void AddUserClick();
  void AddQorUserClick();
  void EditClick();
  void DeleteClick();
  void ImportClick();
  bool OkClick();

  core::GatewayState& state_;
  ListServerSetup& logic_;
  QTabWidget* tabs_;
  QLineEdit *name_, *address_;
  QGroupBox* members_;
  QListWidget* list_;
  QPushButton *edit_, *delete_, *import_;
  QCheckBox *subscribers_, *memberCheck_;
  QLabel *welcomeLabel_, *goodbyeLabel_;
  QPlainTextEdit *welcome_, *goodbye_;
  bool adminSwitchOn_;
};

}  // namespace qor::admin::setup
