#include "admin/setup/modem/paging_form.h"

#include "admin/console/admin_state.h"
#include "admin/setup/modem/paging_dialog.h"
#include "admin/setup/modem/paging_setup.h"

namespace qor::admin::setup {

void InstallPagingForms(SetupForms& forms) {
  forms.Install(SetupForm::kPaging, [](QWidget* parent, AdminState& state, SetupFormArgs&) {
    PagingSetup logic(state.gateway);
    PagingDialog dialog(state.gateway, logic, parent);
    return dialog.Run();
  });
}

}  // namespace qor::admin::setup
