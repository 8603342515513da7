// What every setup dialog's form does the same way with Qt's own widgets:
// the OK, Cancel and Help buttons, single-line and upper-case fields, pages
// loaded on their first showing, the main window's images, and the modal
// run that answers 1 (OK) or 2 (Cancel).
#pragma once

#include <functional>
#include <string>

#include <QIcon>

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

// A field that can never hand a line break or NUL to the settings file: a
// pasted block keeps its first line.
void SingleLineField(QLineEdit* edit);
// A single-line field whose letters are shown and kept in upper case.
void UpperCaseField(QLineEdit* edit);
// A masked single-line field (passwords).
void PasswordField(QLineEdit* edit);

// Calls load(page) the first time each page of tabs is shown (flags keep
// count; flags.Clear() at the dialog's showing starts again).
void LoadPagesOnFirstShowing(QTabWidget* tabs, PageFlags& flags, std::function<void(int page)> load);

// An image of the main window ("ccMail_bmp", "Internet_bmp", ...).
QIcon MainWindowImage(const std::string& name);

// Shows the dialog modally (the console's shown hook runs, so tests answer
// it); 1 after OK, 2 otherwise.
int RunSetupDialog(QDialog* dialog);

}  // namespace qor::admin::setup
