// TInternetChannel, "New Internet/Intranet Channel": the kind of a new
// channel, and the table entries of the three channel forms.
#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace qor::admin {
struct AdminState;
class SetupForms;
}

namespace qor::admin::setup::channels {

class ChooserWindow : public QDialog {
 public:
  ChooserWindow(AdminState& state, QWidget* parent = nullptr);
  // 1 OK with the chosen item, 2 Cancel.
  int Execute(int* chosenItem);
  QRadioButton* Item(int index) const { return items_[index]; }
  QPushButton* OkButton() const { return ok_; }

 private:
  AdminState& state_;
  QRadioButton* items_[5] = {};
  QPushButton* ok_ = nullptr;
};

}  // namespace qor::admin::setup::channels

namespace qor::admin::setup {
// Installs the chooser, TSMTPSetup and TUUCPSetup.
void InstallChannelForms(SetupForms& forms);
}
