// Find User: the modeless search window beside the main window. The main
// window makes it hidden at its first timer tick and shows and hides it on
// demand; its results go into the main window's list.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qor::admin {

class AdminMainWindow;

class FindUserWindow : public QDialog {
 public:
  explicit FindUserWindow(AdminMainWindow& main);

  // "...in Current Group." is offered only while a group node is shown.
  void SetCurrentGroupAllowed(bool allowed);
  // Runs the search into the main window's list.
  void Search();

  QLineEdit* SearchEdit() const { return edit_; }
  QRadioButton* AllGroups() const { return all_; }
  QRadioButton* CurrentGroup() const { return current_; }
  QComboBox* Options() const { return options_; }
  QPushButton* SearchButton() const { return search_; }
  QPushButton* CloseButton() const { return close_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SetMainCommandsEnabled(bool enabled);

  AdminMainWindow& main_;
  QLineEdit* edit_;
  QRadioButton* all_;
  QRadioButton* current_;
  QComboBox* options_;
  QPushButton* search_;
  QPushButton* close_;
};

}  // namespace qor::admin
