#include "admin/setup/install_forms.h"

namespace qor::admin::setup {

void InstallSetupForms(SetupForms& forms) {
  // Each group of forms adds its line here.
  (void)forms;
}

}  // namespace qor::admin::setup
