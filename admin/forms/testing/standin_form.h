// A stand-in for a setup form, for the tests of the commands that open the
// forms: the form's class name as its caption, the public fields its caller
// set, and OK / Cancel, so that every command can be followed to the form it
// reaches and what it hands over. The chooser's stand-in picks the protocol
// item.
#pragma once

#include <string>
#include <vector>

#include "admin/forms/setup_forms.h"

class QDialog;

namespace qor::admin::setup {

// The fields a form is handed (and, for the chooser, hands back), as
// "Name: value" lines in the order the stand-in shows them.
std::vector<std::string> StandInFieldLines(SetupForm form, const SetupFormArgs& args);

// Shows the stand-in of form modally; 1 OK, 2 Cancel. The chooser's stand-in
// puts the picked item into args.chosenItem.
int OpenStandIn(SetupForm form, QWidget* parent, SetupFormArgs& args);

// Installs the stand-in for every form; the real forms installed after it
// replace their entries.
void InstallStandIns(SetupForms& forms);

}  // namespace qor::admin::setup
