/*
 * Puts a simple dialog in the place of each setup form, so that callers can be run without the
 * real ones. InstallStandIns fills the table with functions that call OpenStandIn, which shows the
 * form's name and the arguments StandInFieldLines picks for it. The result is 1 or 2 as for a real
 * form, and the channel chooser also hands back the protocol.
 */
#include "admin/forms/testing/standin_form.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/forms/small_dialogs.h"

namespace qor::admin::setup {

namespace {

// The place in this list is what the chooser returns in chosenItem: "SMTP with POP3" gives 3.
const char* const kProtocols[] = {"UUCP-g Modem Connection", "UUCP-t IP Connection", "SMTP without POP3",
                                  "SMTP with POP3", "Intranet/VPN"};

}  // namespace

// Each line must have the form "Name: value", because OpenStandIn splits it at the first ": ".
std::vector<std::string> StandInFieldLines(SetupForm form, const SetupFormArgs& args) {
  switch (form) {
    case SetupForm::kSmtp: return {"ChannelIndex: " + std::to_string(args.channelIndex)};
    case SetupForm::kUucp:
      return {"SavedModemFlag: " + std::to_string(args.savedModemFlag),
              "SavedIpFlag: " + std::to_string(args.savedIpFlag)};
    case SetupForm::kListServer: return {"ListIndex: " + std::to_string(args.listIndex)};
    case SetupForm::kPagehand: return {"JobIndex: " + std::to_string(args.jobIndex)};
    case SetupForm::kMailback: return {"ShowService: " + std::to_string(args.service)};
    default: return {};
  }
}

int OpenStandIn(SetupForm form, QWidget* parent, SetupFormArgs& args) {
  const QString name = QString::fromStdString(SetupForms::FormName(form));
  QDialog dialog(parent);
  dialog.setObjectName(name);
  dialog.setWindowTitle(name);
  auto* layout = new QVBoxLayout(&dialog);
  auto* title = new QLabel(name, &dialog);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  layout->addWidget(new QLabel("This setup form is not available yet.", &dialog));
  auto* fields = new QFormLayout;
  for (const std::string& line : StandInFieldLines(form, args)) {
    // "ListIndex: 4" has its colon at 9: the value label shows "4" and is named "ListIndex", by
    // which a test can find it, and the row is headed "ListIndex:".
    std::size_t colon = line.find(": ");
    auto* value = new QLabel(QString::fromStdString(line.substr(colon + 2)), &dialog);
    value->setObjectName(QString::fromStdString(line.substr(0, colon)));
    fields->addRow(QString::fromStdString(line.substr(0, colon + 1)), value);
  }
  QComboBox* protocol = nullptr;
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  if (form == SetupForm::kInternetChannel) {
    protocol = new QComboBox(&dialog);
    protocol->setObjectName("RadioGroup1");
    for (const char* p : kProtocols) protocol->addItem(p);
    // Adding the first item made it current; -1 takes that back, so the user has to choose.
    protocol->setCurrentIndex(-1);
    fields->addRow("Select Protocol:", protocol);
    // OK only once a protocol is chosen, as on the real chooser.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    QObject::connect(protocol, &QComboBox::currentIndexChanged, buttons,
                     [buttons](int i) { buttons->button(QDialogButtonBox::Ok)->setEnabled(i >= 0); });
  }
  layout->addLayout(fields);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog] { dialog.done(1); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&dialog] { dialog.done(2); });
  layout->addWidget(buttons);
  dialog.setMinimumWidth(320);
  // Closing by the frame or Escape ends a QDialog with 0, which is turned into 2 like Cancel.
  int result = RunModal(&dialog) == 1 ? 1 : 2;
  // After Cancel, chosenItem keeps the value the caller gave it.
  if (protocol && result == 1) args.chosenItem = protocol->currentIndex();
  return result;
}

void InstallStandIns(SetupForms& forms) {
  for (int i = 0; i < kSetupFormCount; ++i) {
    // Relies on the enum values running from 0 to kSetupFormCount - 1 without gaps.
    SetupForm form = static_cast<SetupForm>(i);
    // form is captured by value because the stored function is called after the loop variable is
    // gone.
    forms.Install(form, [form](QWidget* parent, core::GatewayState&, SetupFormArgs& args) {
      return OpenStandIn(form, parent, args);
    });
  }
}

}  // namespace qor::admin::setup
