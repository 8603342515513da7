// The forward-address and post-office dialogs and the gateway's encryption
// identity: each made by its caller for one call.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qor::admin {

struct AdminState;

// Masks an edit so that it shows one "X" per character.
void MaskWithX(QLineEdit* edit);

class ForwardAddressWindow : public QDialog {
 public:
  ForwardAddressWindow(AdminState& state, QWidget* parent = nullptr);
  // address := the built address after OK, else empty.
  void AskForwardAddress(int kind, std::string& address);

  QLineEdit* InternetEdit() const { return edit1_; }
  QComboBox* Conversion() const { return conversion_; }
  QLineEdit* NameEdit() const { return edit2_; }
  QLineEdit* AccountEdit() const { return edit3_; }
  QLineEdit* MbxEdit() const { return edit4_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  void Update();
  AdminState& state_;
  QLineEdit *edit1_, *edit2_, *edit3_, *edit4_;
  QComboBox* conversion_;
  QPushButton* ok_;
  int help_ = 132;
};

class PostOfficeWindow : public QDialog {
 public:
  PostOfficeWindow(AdminState& state, QWidget* parent = nullptr);
  // 1 after OK (line := the new line), else 2 (line := the name part).
  int AskPostOffice(const std::string& caption, std::string& line, int kind);

  QLineEdit* NetworkEdit() const { return edit1_; }
  QLineEdit* NameEdit() const { return edit2_; }
  QPlainTextEdit* Domains() const { return memo_; }
  QCheckBox* CreateGroup() const { return group_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  void Update();
  AdminState& state_;
  QLabel *label1_, *label2_, *label3_;
  QLineEdit *edit1_, *edit2_;
  QPlainTextEdit* memo_;
  QCheckBox* group_;
  QPushButton* ok_;
};

class EncryptionWindow : public QDialog {
 public:
  EncryptionWindow(AdminState& state, QWidget* parent = nullptr);
  // 1 when OK stored the identity, 2 otherwise.
  int Execute();

  QLineEdit* IdEdit() const { return edit1_; }
  QLineEdit* PassEdit() const { return edit2_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  void Ok();
  AdminState& state_;
  QLineEdit *edit1_, *edit2_;
  QPushButton* ok_;
};

}  // namespace qor::admin
