// Puts the directory-synchronisation preferences into the console's table.
#pragma once

#include "admin/forms/setup_forms.h"

namespace qor::admin::setup {

void InstallDirSyncPrefForm(SetupForms& forms);

}  // namespace qor::admin::setup
