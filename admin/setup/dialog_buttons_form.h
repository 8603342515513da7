// The OK, Cancel and Help buttons below a setup dialog's pages.
#pragma once

#include <functional>

class QBoxLayout;
class QDialog;

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

// "&OK" (the default, OKBtn: runs ok), "&Cancel" (CancelBtn: closes with
// Cancel) and "&Help" (HelpBtn: the help file at the context) below a
// dialog's pages.
void AddDialogButtons(QDialog* dialog, QBoxLayout* layout, const core::GatewayState& gw, int helpContext,
                      std::function<void()> ok);

}  // namespace qor::admin::setup
