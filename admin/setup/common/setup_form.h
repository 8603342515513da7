// What every setup dialog's form does the same way, on the administrator's
// floor of form pieces: the OK, Cancel and Help row with the gateway's help,
// pages loaded on their first showing, and the modal run that answers 1 (OK)
// or 2 (Cancel).
#pragma once

#include <functional>
#include <string>

#include <QIcon>

#include "admin/forms/fields_form.h"

class QDialog;
class QDialogButtonBox;
class QLineEdit;
class QTabWidget;

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

class PageFlags;

// "&OK" (default; runs ok, which closes the dialog with 1 when it returns
// true), "&Cancel" (and Esc: 2) and "&Help" (the help context).
QDialogButtonBox* AddSetupButtons(QDialog* dialog, const core::GatewayState& gateway, int helpContext,
                                  std::function<bool()> ok);

// The fields and images of the floor, by their names here.
using admin::MainWindowImage;
using admin::PasswordField;
using admin::SingleLineField;
using admin::UpperCaseField;

// Calls load(page) the first time each page of tabs is shown (flags keep
// count; flags.Clear() at the dialog's showing starts again).
void LoadPagesOnFirstShowing(QTabWidget* tabs, PageFlags& flags, std::function<void(int page)> load);

// Shows the dialog modally (the console's shown hook runs, so tests answer
// it); 1 after OK, 2 otherwise.
int RunSetupDialog(QDialog* dialog);

}  // namespace qor::admin::setup
