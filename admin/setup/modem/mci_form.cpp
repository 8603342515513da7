/*
 * Registers the MCI form as a function that builds new logic and a dialog for each call, the logic
 * outliving the dialog that refers to it.
 */
#include "admin/setup/modem/mci_form.h"

#include "admin/setup/modem/mci_setup.h"
#include "admin/setup/modem/mci_setup_dialog.h"

namespace qor::admin::setup {

void InstallMciForms(SetupForms& forms) {
  forms.Install(SetupForm::kMci, [](QWidget* parent, core::GatewayState& state, SetupFormArgs&) {
    MciSetup logic(state);
    MciSetupDialog dialog(state, logic, parent);
    return dialog.Run();
  });
}

}  // namespace qor::admin::setup
