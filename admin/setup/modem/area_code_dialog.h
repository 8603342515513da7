// The form of "Area Code Setup": it only wires Qt's widgets to
// AreaCodeSetup.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

class AreaCodeSetup;

class AreaCodeDialog : public QDialog {
 public:
  // The caller has filled logic (providers, and for an edit the row's
  // provider, code, cut and prefix).
  AreaCodeDialog(const core::GatewayState& gateway, AreaCodeSetup& logic, QWidget* parent = nullptr);
  int Run();

 private:
  void Changed();

  AreaCodeSetup& logic_;
  QComboBox* provider_;
  QLineEdit *code_, *cut_, *prefix_;
  QPushButton* ok_;
};

}  // namespace qor::admin::setup
