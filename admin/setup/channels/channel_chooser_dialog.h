// TInternetChannel, "New Internet/Intranet Channel": the kind of a new
// channel, and the table entries of the three channel forms.
#pragma once

#include <QDialog>
#include "core/gateway_state.h"

class QPushButton;
class QRadioButton;

namespace qor::admin {
class SetupForms;
}

namespace qor::admin::setup::channels {

class ChooserWindow : public QDialog {
 public:
  ChooserWindow(core::GatewayState& state, QWidget* parent = nullptr);
  // 1 OK with the chosen item, 2 Cancel.
  int Execute(int* chosenItem);
  QRadioButton* Item(int index) const { return items_[index]; }
  QPushButton* OkButton() const { return ok_; }

 private:
  core::GatewayState& state_;
  QRadioButton* items_[5] = {};
  QPushButton* ok_ = nullptr;
};

}  // namespace qor::admin::setup::channels

namespace qor::admin::setup {
// Installs the chooser, TSMTPSetup and TUUCPSetup.
void InstallChannelForms(SetupForms& forms);
}
