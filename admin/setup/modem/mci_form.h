// The MCI Mail setup form of the setup table (item kind 11).
#pragma once

#include "admin/forms/setup_forms.h"

namespace qor::admin::setup {

void InstallMciForms(SetupForms& forms);

}  // namespace qor::admin::setup
