#include "admin/setup/web/web_form.h"

#include "admin/setup/web/sitedesk_setup.h"
#include "admin/setup/web/sitedesk_setup_dialog.h"

namespace qor::admin::setup {

void InstallWebForms(SetupForms& forms) {
  forms.Install(SetupForm::kSitedesk, [](QWidget* parent, AdminState& state, SetupFormArgs&) {
    SitedeskSetup logic(state);
    SitedeskSetupDialog dialog(state, logic, parent);
    return dialog.Run();
  });
}

}  // namespace qor::admin::setup
