// The web forms of the setup table: the web administration setup (and the
// list server's lists).
#pragma once

#include "admin/console/setup_forms.h"

namespace qor::admin::setup {

void InstallWebForms(SetupForms& forms);

}  // namespace qor::admin::setup
