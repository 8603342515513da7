/*
 * Registers a handler that builds a fresh dialog for each opening and returns its Run result, with
 * the form arguments unused.
 */
#include "admin/setup/prefs/dirsync_pref_form.h"

#include "admin/setup/prefs/dirsync_pref_dialog.h"

namespace qor::admin::setup {

void InstallDirSyncPrefForm(SetupForms& forms) {
  forms.Install(SetupForm::kDirSyncPref, [](QWidget* parent, core::GatewayState& state, SetupFormArgs&) {
    DirSyncPrefDialog dialog(state, parent);
    return dialog.Run();
  });
}

}  // namespace qor::admin::setup
