// The forms of TccMailSetup and TMHS_Setup.
#pragma once

#include "admin/setup/lan/ccmail_setup.h"
#include "admin/setup/lan/lan_dialog.h"

namespace qor::admin::setup {

// The shared LAN form for a CcMailSetup. The base class calls the two overrides: FillPage copies
// the logic's fields to the controls when a page is filled, and Collect copies them back before
// OK, before adding a post office and before an example is made.
class CcMailDialog : public LanSetupDialog {
 public:
  CcMailDialog(core::GatewayState& state, CcMailSetup& logic, QWidget* parent);
  QLineEdit* DataDirEdit() const { return dataDir_; }
  QLineEdit* ProgramDirEdit() const { return programDir_; }
  QLineEdit* PostOfficeEdit() const { return postOffice_; }
  QLineEdit* PasswordEdit() const { return password_; }

 protected:
  void FillPage(int page) override;
  void Collect() override;

 private:
  // A reference, so the setup object must outlive the dialog.
  CcMailSetup& logic_;
  QLineEdit *dataDir_, *programDir_, *postOffice_, *password_;
};

class MhsDialog : public LanSetupDialog {
 public:
  MhsDialog(core::GatewayState& state, MhsSetup& logic, QWidget* parent);
  QLineEdit* ApiDirEdit() const { return apiDir_; }

 protected:
  void FillPage(int page) override;
  void Collect() override;

 private:
  MhsSetup& logic_;
  QLineEdit* apiDir_;
};

}  // namespace qor::admin::setup
