// The paging setup in the setup table (kind 71 of the properties
// dispatcher).
#pragma once

#include "admin/forms/setup_forms.h"

namespace qor::admin::setup {

void InstallPagingForms(SetupForms& forms);

}  // namespace qor::admin::setup
