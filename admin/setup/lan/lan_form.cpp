/*
 * Connects the console's table of setup forms with the LAN module dialogs. Installation stores one
 * callback for each module; when the console opens that form, the callback makes the prompts and
 * picks the matching pair of logic and dialog, which live on the stack until the modal run ends
 * with 1 or 2.
 */
#include "admin/setup/lan/lan_form.h"

#include "admin/setup/lan/ccmail_dialog.h"
#include "admin/setup/lan/exchange_dialog.h"
#include "admin/setup/lan/msmail_dialog.h"
#include "admin/setup/lan/notes_dialog.h"

namespace qor::admin::setup {

namespace {

template <typename Logic, typename Dialog>
int Open(QWidget* parent, core::GatewayState& state, SetupPrompts& prompts, bool adminSwitchOn) {
  // Built before the dialog, which keeps a reference to it, and so destroyed after it.
  Logic logic(state, prompts);
  // Compiles to nothing for a logic type without this member.
  if constexpr (requires { logic.adminSwitchOn; }) logic.adminSwitchOn = adminSwitchOn;
  Dialog dialog(state, logic, parent);
  // Real prompts must open over this dialog while it runs. The parent is put back before the
  // dialog is destroyed, so they do not keep a dangling pointer; scripted prompts are skipped.
  if (auto* qt = dynamic_cast<QtSetupPrompts*>(&prompts)) qt->SetParent(&dialog);
  int result = dialog.Run();
  if (auto* qt = dynamic_cast<QtSetupPrompts*>(&prompts)) qt->SetParent(parent);
  return result;
}

SetupForm FormOf(LanModule module) {
  switch (module) {
    case LanModule::kCcMail: return SetupForm::kCcMail;
    case LanModule::kMhs: return SetupForm::kMhs;
    case LanModule::kNotes: return SetupForm::kNotes;
    case LanModule::kGroupWise: return SetupForm::kGroupWise;
    case LanModule::kExchange: return SetupForm::kExchange;
    case LanModule::kMsMail: return SetupForm::kMsMail;
  }
  return SetupForm::kCcMail;
}

}  // namespace

int OpenLanSetup(LanModule module, QWidget* parent, core::GatewayState& state, SetupPrompts& prompts,
                 bool adminSwitchOn) {
  switch (module) {
    case LanModule::kCcMail: return Open<CcMailSetup, CcMailDialog>(parent, state, prompts, adminSwitchOn);
    case LanModule::kMhs: return Open<MhsSetup, MhsDialog>(parent, state, prompts, adminSwitchOn);
    case LanModule::kNotes: return Open<NotesSetup, NotesDialog>(parent, state, prompts, adminSwitchOn);
    case LanModule::kGroupWise: return Open<GroupWiseSetup, GroupWiseDialog>(parent, state, prompts, adminSwitchOn);
    case LanModule::kExchange: return Open<ExchangeSetup, ExchangeDialog>(parent, state, prompts, adminSwitchOn);
    case LanModule::kMsMail: return Open<MsMailSetup, MsMailDialog>(parent, state, prompts, adminSwitchOn);
  }
  return 2;
}

void InstallLanForms(SetupForms& forms, SetupPromptsFactory prompts) {
  for (LanModule module : {LanModule::kCcMail, LanModule::kMhs, LanModule::kNotes, LanModule::kGroupWise,
                            LanModule::kExchange, LanModule::kMsMail}) {
    // Captured by value, because the callback is called long after this loop has ended.
    forms.Install(FormOf(module), [module, prompts](QWidget* parent, core::GatewayState& state, SetupFormArgs& args) {
      // Holds the prompts until the modal dialog has returned.
      std::shared_ptr<SetupPrompts> p = prompts(state, parent);
      return OpenLanSetup(module, parent, state, *p, args.adminSwitchOn);
    });
  }
}

}  // namespace qor::admin::setup
