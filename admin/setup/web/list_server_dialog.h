// The form of one list of the list server: it only wires Qt's widgets to
// ListServerSetup and asks the console's address and user dialogs.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace qor::admin {
struct AdminState;
}

namespace qor::admin::setup {

class ListServerSetup;

class ListServerDialog : public QDialog {
  Q_OBJECT
 public:
  ListServerDialog(AdminState& state, ListServerSetup& logic, std::int32_t listIndex, QWidget* parent = nullptr);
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

  AdminState& state_;
  ListServerSetup& logic_;
  QTabWidget* tabs_;
  QLineEdit *name_, *address_;
  QGroupBox* members_;
  QListWidget* list_;
  QPushButton *edit_, *delete_, *import_;
  QCheckBox *subscribers_, *memberCheck_;
  QLabel *welcomeLabel_, *goodbyeLabel_;
  QPlainTextEdit *welcome_, *goodbye_;
};

}  // namespace qor::admin::setup
