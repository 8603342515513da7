// The six LAN module setup dialogs' forms and their entry into the console's
// table of setup forms (the LAN modules' item kinds).
#pragma once

#include "admin/forms/setup_forms.h"
#include "admin/setup/common/prompt_dialogs.h"
#include "admin/setup/lan/lan_modules.h"

namespace qor::admin::setup {

// Opens one module's dialog modally; 1 after OK, 2 after Cancel.
int OpenLanSetup(LanModule module, QWidget* parent, core::GatewayState& state, SetupPrompts& prompts,
                 bool adminSwitchOn = false);

// Installs the six forms; their prompts come from prompts (the console's
// real dialogs unless a test hands in its own).
void InstallLanForms(SetupForms& forms, SetupPromptsFactory prompts = QtPromptsFactory());

}  // namespace qor::admin::setup
