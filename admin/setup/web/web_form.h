// The web forms of the setup table: the web administration setup, the list
// server's lists and the web-page add-on.
#pragma once

#include "admin/forms/setup_forms.h"
#include "admin/setup/common/prompt_dialogs.h"

namespace qor::admin::setup {

// prompts: where the forms that ask the console's small dialogs get them.
void InstallWebForms(SetupForms& forms, SetupPromptsFactory prompts = QtPromptsFactory());

}  // namespace qor::admin::setup
