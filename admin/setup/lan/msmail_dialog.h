// The form of TMSMailSetup and its channel form TFFAPI_Form.
#pragma once

#include "admin/setup/lan/lan_dialog.h"
#include "admin/setup/lan/msmail_setup.h"


namespace qor::admin::setup {

// "Add QOR Channel": shown under a "-A" switch; nothing it holds is used.
class FfapiDialog : public QDialog {
 public:
  FfapiDialog(const core::GatewayState& gateway, QWidget* parent);
  QListWidget* CheckList() const { return list_; }

 private:
  QListWidget* list_;
};

class MsMailDialog : public LanSetupDialog {
 public:
  MsMailDialog(core::GatewayState& state, MsMailSetup& logic, QWidget* parent);
  QLineEdit* MailDataEdit() const { return mailData_; }
  QLineEdit* AdminEdit() const { return admin_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QCheckBox* QorAddressingBox() const { return qor_; }
  QListWidget* ChannelList() const { return channels_; }

 protected:
  void FillPage(int page) override;
  void Collect() override;

 private:
  void FillChannels();
  void EnableChannels();
  MsMailSetup& logic_;
  QLineEdit *mailData_, *admin_, *password_;
  QCheckBox *mhs_, *smtp_, *mci_, *qor_;
  QListWidget* channels_;
  QPushButton *addChannel_, *deleteChannel_;
};

}  // namespace qor::admin::setup
