/*
 * Keeps one opener function for each setup form and calls it on request. The form's enum value is
 * the index both into the table that Install fills and Open reads, and into the list of names.
 */
#include "admin/forms/setup_forms.h"

namespace qor::admin {

namespace {

int Index(SetupForm form) { return static_cast<int>(form); }

}  // namespace

void SetupForms::Install(SetupForm form, SetupFormFn open) { forms_[static_cast<std::size_t>(Index(form))] = std::move(open); }

bool SetupForms::Installed(SetupForm form) const {
  return static_cast<bool>(forms_[static_cast<std::size_t>(Index(form))]);
}

int SetupForms::Open(SetupForm form, QWidget* parent, core::GatewayState& gateway, SetupFormArgs& args) const {
  const SetupFormFn& open = forms_[static_cast<std::size_t>(Index(form))];
  // A form the program did not install opens nothing.
  if (!open) return 2;
  return open(parent, gateway, args);
}

std::string SetupForms::FormName(SetupForm form) {
  // The order must be that of SetupForm: kUucp has the value 2 and so gives "TUUCPSetup". A new
  // form needs its name at the same place here and a higher kSetupFormCount.
  static const char* const kNames[kSetupFormCount] = {
      "TInternetChannel", "TSMTPSetup",     "TUUCPSetup",   "TMCISetup",      "TccMailSetup",
      "TMHS_Setup",       "TNotesSetup",    "TNGWSetup",    "TExchangeSetup", "TMSMailSetup",
      "TPreferences",     "TMailbackSetup", "TListServer",  "TPagehandPref",  "TDirSyncPref",
      "TSitedeskSetup",   "TPagingSetup",   "TIntConversion", "TVirusScanSetup"};
  int i = Index(form);
  return i >= 0 && i < kSetupFormCount ? kNames[i] : "";
}

}  // namespace qor::admin
