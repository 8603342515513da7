/*
 * Registers one function for each of the two forms; when called, it builds the dialog on the
 * stack, runs it and returns its result, so the dialog does not outlive the call.
 */
#include "admin/setup/services/services_form.h"

#include "admin/setup/services/conversion_dialog.h"
#include "admin/setup/services/virus_scan_dialog.h"

namespace qor::admin::setup {

void InstallConversionAndVirusScanForms(SetupForms& forms) {
  forms.Install(SetupForm::kConversion, [](QWidget* parent, core::GatewayState& state, SetupFormArgs&) {
    ConversionDialog dialog(state, parent);
    return dialog.Run();
  });
  forms.Install(SetupForm::kVirusScan, [](QWidget* parent, core::GatewayState& state, SetupFormArgs&) {
    VirusScanDialog dialog(state, parent);
    return dialog.Run();
  });
}

}  // namespace qor::admin::setup
