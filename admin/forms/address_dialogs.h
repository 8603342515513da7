// The forward-address and post-office dialogs: each made by its caller for
// one call; what they build and check is in address_forms.h.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qor::core {
class GatewayState;
}

namespace qor::admin {

class ForwardAddressWindow : public QDialog {
 public:
  ForwardAddressWindow(core::GatewayState& gateway, QWidget* parent = nullptr);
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
  core::GatewayState& state_;
  QLineEdit *edit1_, *edit2_, *edit3_, *edit4_;
  QComboBox* conversion_;
  QPushButton* ok_;
  int help_ = 132;
};

class PostOfficeWindow : public QDialog {
 public:
  PostOfficeWindow(core::GatewayState& gateway, QWidget* parent = nullptr);
  // 1 after OK (line := the new line), else 2 (line := the name part).
  int AskPostOffice(const std::string& caption, std::string& line, int kind);

  QLineEdit* NetworkEdit() const { return edit1_; }
  QLineEdit* NameEdit() const { return edit2_; }
  QPlainTextEdit* Domains() const { return memo_; }
  QCheckBox* CreateGroup() const { return group_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  void Update();
  core::GatewayState& state_;
  QLabel *label1_, *label2_, *label3_;
  QLineEdit *edit1_, *edit2_;
  QPlainTextEdit* memo_;
  QCheckBox* group_;
  QPushButton* ok_;
};

}  // namespace qor::admin
