/*
 * Shows the choice of protocol for a new channel and registers the openers of the three channel
 * forms. The chooser returns the picked item's index through SetupFormArgs::chosenItem, and the
 * UUCP opener reads the same field to learn whether it was reached from the chooser. Each opener
 * builds its window on the stack and returns the result of its modal run.
 */
#include "admin/setup/channels/channel_chooser_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "admin/forms/frame_dialog.h"
#include "core/gateway_state.h"
#include "admin/forms/setup_forms.h"
#include "admin/forms/small_dialogs.h"
#include "admin/setup/channels/smtp_setup_dialog.h"
#include "admin/setup/channels/uucp_setup_dialog.h"
#include "core/text_helpers.h"

namespace qor::admin::setup::channels {

namespace {
// The position is the item's number for the callers: 0 and 1 are the UUCP kinds tested in
// InstallChannelForms, so the order must not change alone.
const char* const kItems[] = {"UUCP-g Modem Connection", "UUCP-t IP Connection", "SMTP without POP3",
                              "SMTP with POP3", "Intranet/VPN"};
}

ChooserWindow::ChooserWindow(core::GatewayState& state, QWidget* parent) : QDialog(parent), state_(state) {
  setObjectName("TInternetChannel");
  setWindowTitle("New Internet/Intranet Channel");
  auto* layout = new QHBoxLayout(this);
  auto* group = new QGroupBox("Select Protocol:", this);
  group->setObjectName("RadioGroup1");
  auto* gl = new QVBoxLayout(group);
  auto* buttons = new QButtonGroup(this);
  for (int i = 0; i < 5; ++i) {
    items_[i] = new QRadioButton(kItems[i], group);
    items_[i]->setObjectName(QString("Item%1").arg(i));
    // The group makes the buttons exclusive and reports clicks on all five through one signal.
    buttons->addButton(items_[i], i);
    gl->addWidget(items_[i]);
  }
  layout->addWidget(group);
  DialogButtons row = OkCancelHelp(this, {}, state_, 160, Qt::Vertical);
  ok_ = row.ok;
  ok_->setEnabled(false);
  // idClicked comes from a click, not from setChecked, so a button checked by code would leave OK
  // disabled.
  connect(buttons, &QButtonGroup::idClicked, this, [this] { ok_->setEnabled(true); });
  layout->addWidget(row.row);
}

int ChooserWindow::Execute(int* chosenItem) {
  const int result = RunModal(this);
  *chosenItem = -1;
  // Read after the dialog has closed, whichever way it closed: after Cancel the item may still be
  // 0 to 4, so callers have to go by the return value.
  for (int i = 0; i < 5; ++i)
    if (items_[i]->isChecked()) *chosenItem = i;
  return result == QDialog::Accepted && *chosenItem >= 0 ? 1 : 2;
}

}  // namespace qor::admin::setup::channels

namespace qor::admin::setup {

void InstallChannelForms(SetupForms& forms) {
  forms.Install(SetupForm::kInternetChannel, [](QWidget* parent, core::GatewayState& state, SetupFormArgs& args) {
    channels::ChooserWindow w(state, parent);
    return w.Execute(&args.chosenItem);
  });
  forms.Install(SetupForm::kSmtp, [](QWidget* parent, core::GatewayState& state, SetupFormArgs& args) {
    channels::SmtpSetupWindow w(state, args.channelIndex, parent);
    // Must be set before Execute, since the window is modal and returns only when it is finished.
    w.SetPickUser(channels::PickUserThroughSelectUser(state));
    return w.Execute();
  });
  forms.Install(SetupForm::kUucp, [](QWidget* parent, core::GatewayState& state, SetupFormArgs& args) {
    // The chooser's UUCP items hand over the flags they replaced.
    const bool fromChooser = args.chosenItem == 0 || args.chosenItem == 1;
    // The saved flags go to the window so that Cancel can put them back; when not opened from the
    // chooser, fromChooser is false.
    channels::UucpSetupWindow w(state, fromChooser, args.savedModemFlag != 0, args.savedIpFlag != 0, parent);
    return w.Execute();
  });
}

}  // namespace qor::admin::setup
