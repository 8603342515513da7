// The web forms of the setup table: the web administration setup (and the
// list server's lists).
#pragma once

#include <functional>

#include "admin/console/setup_forms.h"

class QBoxLayout;
class QDialog;

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

void InstallWebForms(SetupForms& forms);

// "&OK" (the default, OKBtn: runs ok), "&Cancel" (CancelBtn: closes with
// Cancel) and "&Help" (HelpBtn: the help file at the context) below a
// dialog's pages.
void AddDialogButtons(QDialog* dialog, QBoxLayout* layout, const core::GatewayState& gw, int helpContext,
                      std::function<void()> ok);

}  // namespace qor::admin::setup
