// "Administrator Mail": the composer that writes a mail from the
// administrator into the gateway's internal queue, and "Which Address?".
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "admin/console/admin_mail.h"
#include "admin/console/admin_state.h"

class QAction;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;

namespace qor::admin {

class WhichAddressWindow : public QDialog {
 public:
  explicit WhichAddressWindow(QWidget* parent = nullptr);
  // The dialog, modally; the item chosen, whether it ended with OK or not.
  UserAddressKind AskWhichAddress();
  QRadioButton* Item(UserAddressKind kind) const { return items_[static_cast<int>(kind)]; }

 private:
  QRadioButton* items_[2];
};

class TestMailForm : public QDialog {
 public:
  explicit TestMailForm(AdminState& state, QWidget* parent = nullptr);
  ~TestMailForm() override;

  // The handlers of the menus, tool bar and fields.
  void Send1Click();
  void AttachFile1Click();
  void NewMail1Click();
  void Delete1Click();
  void SelectQORAddressButtonClick();
  void Edit1Change();
  void ListBox1Click();
  // Attaches a file without the open dialog (the dialog's choice goes here).
  bool AttachFile(const std::string& path);

  QLineEdit* To() const { return edit1_; }
  QLineEdit* Subject() const { return edit2_; }
  QPlainTextEdit* Body() const { return memo1_; }
  QListWidget* Attachments() const { return listBox1_; }
  QAction* SendAction() const { return send_; }
  QAction* DeleteAction() const { return delete_; }
  QToolButton* SelectButton() const { return select_; }
  AdminMail& Mail() { return *mail_; }

 private:
  QWidget* Focused() const;

  AdminState& state_;
  std::unique_ptr<AdminMail> mail_;
  QLineEdit* edit1_;
  QLineEdit* edit2_;
  QPlainTextEdit* memo1_;
  QListWidget* listBox1_;
  QToolButton* select_;
  QAction* send_;
  QAction* delete_;
  QString lastFolder_;
};

// Edit > "Send &Mail To..." (fromUserList: the address of state.currentUser
// is asked for and filled in) and Tools > "Administrator &Mail...".
void SendMailTo1Click(QWidget* parent, AdminState& state, bool fromUserList);

}  // namespace qor::admin
