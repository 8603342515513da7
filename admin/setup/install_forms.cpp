/*
 * Hands one form table to the install function of each group in turn, so that every group enters
 * its own forms. The table is filled in place, and a form that no call adds stays uninstalled,
 * which the install test reports by name.
 */
#include "admin/setup/install_forms.h"

#include "admin/setup/channels/channel_chooser_dialog.h"
#include "admin/setup/lan/lan_form.h"
#include "admin/setup/modem/mci_form.h"
#include "admin/setup/modem/paging_form.h"
#include "admin/setup/prefs/dirsync_pref_form.h"
#include "admin/setup/prefs/preferences_dialog.h"
#include "admin/setup/services/mailback_dialog.h"
#include "admin/setup/services/services_form.h"
#include "admin/setup/web/web_form.h"

namespace qor::admin::setup {

void InstallSetupForms(SetupForms& forms) {
  // Each group of forms adds its line here.
  InstallLanForms(forms);
  InstallPreferencesForm(forms);
  InstallMailbackForm(forms);
  InstallWebForms(forms);
  InstallConversionAndVirusScanForms(forms);
  InstallDirSyncPrefForm(forms);
  InstallChannelForms(forms);
  InstallMciForms(forms);
  InstallPagingForms(forms);
}

}  // namespace qor::admin::setup
