// The user profile form: seven pages wired to UserProfile. OK stays open
// when the save was refused.
#pragma once

#include <QDialog>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "admin/console/user_profile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace qor::admin {

struct AdminState;

class UserProfileWindow : public QDialog {
 public:
  UserProfileWindow(AdminState& state, QWidget* parent = nullptr);
  // 1 OK (saved), 2 otherwise; 2 at once when the open tests fail.
  int Execute();

  QTabWidget* Pages() const { return pages_; }
  QLineEdit* FirstName() const { return first_; }
  QLineEdit* LastName() const { return last_; }
  QComboBox* Groups() const { return groups_; }
  QListWidget* GatewayList() const { return lists_[0]; }
  QListWidget* InternetList() const { return lists_[1]; }
  QComboBox* Box(const char* name) const;
  QLineEdit* Edit(const char* name) const;
  QPushButton* OkButton() const { return ok_; }
  UserProfile& Logic() { return logic_; }
  // Adds a row as the Add command does after the input dialog.
  void AddRow(bool internet, const std::string& text, bool top);

 private:
  QWidget* GeneralPage();
  QWidget* AddressPage(bool internet);
  QWidget* OptionsPage();
  QWidget* InternetPage();
  QWidget* MciPage();
  QWidget* SitedeskPage();
  QWidget* EncryptionPage();
  void LoadPage(int index);
  void NamesChanged();
  void RowCommand(bool internet, int command);
  // Saves the form; true when it was saved (the frame then closes the dialog).
  bool Ok();

  AdminState& state_;
  UserProfile logic_;
  QTabWidget* pages_;
  QLabel* header_;
  QLineEdit *first_, *last_, *org_;
  QComboBox *sign_, *auto_, *groups_;
  std::array<QListWidget*, 2> lists_{};
  std::array<std::vector<AddressRow>, 2> rows_;
  std::array<std::array<QPushButton*, 3>, 2> rowButtons_{};   // insert, delete, edit
  QComboBox *app_, *status_, *export_, *envelope_, *localSize_, *intSize_, *realName_;
  QComboBox *account_, *charge_, *visible_;
  std::array<QComboBox*, 5> mciSizes_{};
  QLabel* sizeLabel_;
  QLineEdit *webPassword_, *userId_, *pass_;
  QPushButton* ok_;
  std::array<bool, 7> loaded_{};
  std::vector<std::string> accounts_;
};

}  // namespace qor::admin
