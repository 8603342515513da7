// Puts every setup form into the console's table.
#pragma once

#include "admin/forms/setup_forms.h"

namespace qor::admin::setup {

void InstallSetupForms(SetupForms& forms);

}  // namespace qor::admin::setup
