#include "admin/setup/web/web_form.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "core/text_helpers.h"

#include "admin/setup/web/list_server_dialog.h"
#include "admin/setup/web/list_server_setup.h"
#include "admin/setup/web/sitedesk_setup.h"
#include "admin/setup/web/sitedesk_setup_dialog.h"

namespace qor::admin::setup {

void AddDialogButtons(QDialog* dialog, QBoxLayout* layout, const core::GatewayState& gw, int helpContext,
                      std::function<void()> ok) {
  auto* buttons = new QDialogButtonBox;
  QPushButton* okButton = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  okButton->setObjectName("OKBtn");
  okButton->setDefault(true);
  QPushButton* cancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  cancel->setObjectName("CancelBtn");
  QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
  help->setObjectName("HelpBtn");
  QObject::connect(okButton, &QPushButton::clicked, dialog, std::move(ok));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(help, &QPushButton::clicked, dialog, [&gw, helpContext] { core::ShowHelp(gw, helpContext); });
  layout->addWidget(buttons);
}

void InstallWebForms(SetupForms& forms) {
  forms.Install(SetupForm::kSitedesk, [](QWidget* parent, AdminState& state, SetupFormArgs&) {
    SitedeskSetup logic(state);
    SitedeskSetupDialog dialog(state, logic, parent);
    return dialog.Run();
  });
  forms.Install(SetupForm::kListServer, [](QWidget* parent, AdminState& state, SetupFormArgs& args) {
    ListServerSetup logic(state);
    ListServerDialog dialog(state, logic, args.listIndex, parent);
    return dialog.Run();
  });
}

}  // namespace qor::admin::setup
