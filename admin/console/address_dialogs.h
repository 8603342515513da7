// The gateway's encryption identity dialog; the forward-address and
// post-office dialogs stand on the floor (admin/forms/address_dialogs.h).
#pragma once

#include <QDialog>

#include <string>

#include "admin/forms/address_dialogs.h"
#include "admin/forms/fields_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qor::admin {

struct AdminState;

class EncryptionWindow : public QDialog {
 public:
  EncryptionWindow(AdminState& state, QWidget* parent = nullptr);
  // 1 when OK stored the identity, 2 otherwise.
  int Execute();

  QLineEdit* IdEdit() const { return edit1_; }
  QLineEdit* PassEdit() const { return edit2_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  bool Ok();
  AdminState& state_;
  QLineEdit *edit1_, *edit2_;
  QPushButton* ok_;
};

}  // namespace qor::admin
