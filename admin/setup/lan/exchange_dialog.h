// The forms of TExchangeSetup and TNGWSetup.
#pragma once

#include "admin/setup/lan/exchange_setup.h"
#include "admin/setup/lan/lan_dialog.h"

class QRadioButton;

namespace qor::admin::setup {

// Adds organization, site, directory, name order and the "Advanced" page to the shared LAN form.
// The values live in the ExchangeSetup, which must outlive the dialog.
class ExchangeDialog : public LanSetupDialog {
 public:
  ExchangeDialog(core::GatewayState& state, ExchangeSetup& logic, QWidget* parent);
  QLineEdit* OrganizationEdit() const { return organization_; }
  QLineEdit* SiteEdit() const { return site_; }
  QLineEdit* DirEdit() const { return dir_; }
  QRadioButton* SmtpButton() const { return smtp_; }
  QLineEdit* ContainerEdit() const { return container_; }

 protected:
  void FillPage(int page) override;
  void Collect() override;

 private:
  ExchangeSetup& logic_;
  QLineEdit *organization_, *site_, *dir_, *container_;
  // The directory as shown (native); left as it is, the stored form stays.
  QString shownDir_;
  // The two exclude each other, so Collect reads only smtp_; qor_ is needed to show the other
  // choice.
  QRadioButton *qor_, *smtp_;
};

// Adds the domain, the API gateway and the import choices to the shared LAN form; unique_ decides
// whether extra_ can be used.
class GroupWiseDialog : public LanSetupDialog {
 public:
  GroupWiseDialog(core::GatewayState& state, GroupWiseSetup& logic, QWidget* parent);
  QCheckBox* UniqueBox() const { return unique_; }
  QCheckBox* ExtraBox() const { return extra_; }
  // i is 0 for System, 1 for Domain or 2 for Post Office; other values lie outside the array.
  QCheckBox* VisibilityBox(int i) const { return visibility_[i]; }

 protected:
  void FillPage(int page) override;
  void Collect() override;

 private:
  GroupWiseSetup& logic_;
  QLineEdit *domain_, *apiName_, *apiDir_;
  QCheckBox* visibility_[3];
  QCheckBox *unique_, *extra_;
};

}  // namespace qor::admin::setup
