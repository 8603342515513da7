// Puts the message-conversion and virus-scan forms into the console's table.
#pragma once

#include "admin/forms/setup_forms.h"

namespace qor::admin::setup {

void InstallConversionAndVirusScanForms(SetupForms& forms);

}  // namespace qor::admin::setup
