/*
 * Keeps one opening function for each setup form in an array indexed by the enum's value and calls
 * the matching one when a form is opened. A slot without a function falls back to a plain modal
 * dialog built here, which gives 1 for OK and 2 otherwise.
 */
#include "admin/console/setup_forms.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "admin/console/small_dialogs.h"

namespace qor::admin {

namespace {

int Index(SetupForm form) { return static_cast<int>(form); }

// Until a form is built it opens as this: its name, OK and Cancel, so every
// command that reaches it can be followed to its end.
int OpenStandIn(SetupForm form, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QString::fromStdString(SetupForms::FormName(form)));
  dialog.setWindowTitle(QString::fromStdString(SetupForms::FormName(form)));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel("This setup form is not available yet.", &dialog));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog] { dialog.done(1); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&dialog] { dialog.done(2); });
  layout->addWidget(buttons);
  int result = RunModal(&dialog);
  // Escape ends a QDialog through reject(), whose code is 0, so anything but 1 becomes 2, the
  // answer for Cancel.
  return result == 1 ? 1 : 2;
}

}  // namespace

// Installing again replaces the earlier function. The array index is not checked, so form has to
// be a real enumerator, 0 to 18.
void SetupForms::Install(SetupForm form, SetupFormFn open) { forms_[static_cast<std::size_t>(Index(form))] = std::move(open); }

bool SetupForms::Installed(SetupForm form) const {
  return static_cast<bool>(forms_[static_cast<std::size_t>(Index(form))]);
}

int SetupForms::Open(SetupForm form, QWidget* parent, AdminState& state, SetupFormArgs& args) const {
  const SetupFormFn& open = forms_[static_cast<std::size_t>(Index(form))];
  if (!open) return OpenStandIn(form, parent);
  return open(parent, state, args);
}

std::string SetupForms::FormName(SetupForm form) {
  // The order has to follow SetupForm: kSmtp is 1, so TSMTPSetup stands at index 1.
  static const char* const kNames[kSetupFormCount] = {
      "TInternetChannel", "TSMTPSetup",     "TUUCPSetup",   "TMCISetup",      "TccMailSetup",
      "TMHS_Setup",       "TNotesSetup",    "TNGWSetup",    "TExchangeSetup", "TMSMailSetup",
      "TPreferences",     "TMailbackSetup", "TListServer",  "TPagehandPref",  "TDirSyncPref",
      "TSitedeskSetup",   "TPagingSetup",   "TIntConversion", "TVirusScanSetup"};
  int i = Index(form);
  return i >= 0 && i < kSetupFormCount ? kNames[i] : "";
}

}  // namespace qor::admin
