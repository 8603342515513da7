/*
 * Registers a handler for the paging form that creates the setup logic before the dialog using it,
 * so the dialog is destroyed first.
 */
#include "admin/setup/modem/paging_form.h"

#include "core/gateway_state.h"
#include "admin/setup/modem/paging_dialog.h"
#include "admin/setup/modem/paging_setup.h"

namespace qor::admin::setup {

void InstallPagingForms(SetupForms& forms) {
  forms.Install(SetupForm::kPaging, [](QWidget* parent, core::GatewayState& state, SetupFormArgs&) {
    PagingSetup logic(state);
    PagingDialog dialog(state, logic, parent);
    return dialog.Run();
  });
}

}  // namespace qor::admin::setup
