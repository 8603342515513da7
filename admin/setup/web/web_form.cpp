/*
 * Fills the setup table with the three web forms, each as a function that builds the logic, hands
 * it to its dialog and returns what the modal run gives.
 */
#include "admin/setup/web/web_form.h"

#include "admin/setup/web/list_server_dialog.h"
#include "admin/setup/web/list_server_setup.h"
#include "admin/setup/web/pagehand_pref.h"
#include "admin/setup/web/pagehand_pref_dialog.h"
#include "admin/setup/web/sitedesk_setup.h"
#include "admin/setup/web/sitedesk_setup_dialog.h"

namespace qor::admin::setup {

void InstallWebForms(SetupForms& forms, SetupPromptsFactory prompts) {
  forms.Install(SetupForm::kSitedesk, [](QWidget* parent, core::GatewayState& state, SetupFormArgs&) {
    SitedeskSetup logic(state);
    SitedeskSetupDialog dialog(state, logic, parent);
    return dialog.Run();
  });
  forms.Install(SetupForm::kListServer, [](QWidget* parent, core::GatewayState& state, SetupFormArgs& args) {
    ListServerSetup logic(state);
    ListServerDialog dialog(state, logic, args.listIndex, parent, args.adminSwitchOn);
    return dialog.Run();
  });
  // The factory is captured by copy because it is called long after this function has returned.
  // The prompts are needed before the dialog exists, so they start with the outer parent and, if
  // they are Qt's, move to the dialog afterwards.
  forms.Install(SetupForm::kPagehand, [prompts](QWidget* parent, core::GatewayState& state, SetupFormArgs& args) {
    std::shared_ptr<SetupPrompts> p = prompts(state, parent);
    PagehandPref logic(state, *p);
    PagehandPrefDialog dialog(state, logic, args.jobIndex, parent);
    if (auto* qt = dynamic_cast<QtSetupPrompts*>(p.get())) qt->SetParent(&dialog);
    return dialog.Run();
  });
}

}  // namespace qor::admin::setup
