// The form of the web administration setup: it only wires Qt's widgets to
// SitedeskSetup.
#pragma once

#include <QDialog>
#include "core/gateway_state.h"

class QCheckBox;
class QLineEdit;

namespace qor::admin {
}

namespace qor::admin::setup {

class SitedeskSetup;

class SitedeskSetupDialog : public QDialog {
  Q_OBJECT
 public:
  SitedeskSetupDialog(core::GatewayState& state, SitedeskSetup& logic, QWidget* parent = nullptr);
  // Shows the dialog modally: 1 after OK, 2 after Cancel.
  int Run();

 private:
  bool OkClick();

  core::GatewayState& state_;
  SitedeskSetup& logic_;
  QLineEdit *login_, *password_;
  QCheckBox *allowUserAdmin_, *allowUserChanges_;
};

}  // namespace qor::admin::setup
