// The group profile form: five pages wired to GroupProfile. A refused name
// or write keeps the form open.
#pragma once

#include <QDialog>

#include "admin/console/group_profile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qor::admin {

class GroupProfileWindow : public QDialog {
 public:
  GroupProfileWindow(AdminState& state, QWidget* parent = nullptr);
  // 1 OK (saved), 2 otherwise; 2 at once when the open test fails.
  int Execute();
  QTabWidget* Pages() const { return pages_; }
  QLineEdit* Name() const { return name_; }
  QComboBox* Box(const char* name) const;
  QPushButton* OkButton() const { return ok_; }

 private:
  void Build();
  // The pages in the order Build adds them; `unit` is the size boxes' unit.
  QWidget* GeneralPage(const core::UserRecord& w);
  QWidget* OptionsPage(const core::UserRecord& w, const std::string& unit);
  QWidget* InternetPage(const core::UserRecord& w, const std::string& unit);
  QWidget* MciPage(const core::UserRecord& w);
  QWidget* EncryptionPage(const core::UserRecord& w);
  // OK and the header follow the group's name.
  void FollowName();
  // Saves the form; true when it was saved (the frame then closes the dialog).
  bool Ok();
  AdminState& state_;
  GroupProfile logic_;
  QTabWidget* pages_;
  QLabel* header_;
  QLineEdit *name_ = nullptr, *sign_ = nullptr, *auto_ = nullptr, *id_ = nullptr, *address_ = nullptr,
            *pass_ = nullptr;
  QPushButton* ok_;
};

}  // namespace qor::admin
