/*
 * Appends a row with OK, Cancel and Help to the layout and ties each click to its action, with the
 * dialog as context so that the connections end with it.
 */
#include "admin/setup/dialog_buttons_form.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "core/text_helpers.h"

namespace qor::admin::setup {

void AddDialogButtons(QDialog* dialog, QBoxLayout* layout, const core::GatewayState& gw, int helpContext,
                      std::function<void()> ok) {
  auto* buttons = new QDialogButtonBox;
  QPushButton* okButton = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  okButton->setObjectName("OKBtn");
  okButton->setDefault(true);
  QPushButton* cancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  cancel->setObjectName("CancelBtn");
  QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
  help->setObjectName("HelpBtn");
  // A click on OK only runs ok; nothing here accepts the dialog, so ok has to close it.
  QObject::connect(okButton, &QPushButton::clicked, dialog, std::move(ok));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // gw is captured by reference and must outlive the dialog.
  QObject::connect(help, &QPushButton::clicked, dialog, [&gw, helpContext] { core::ShowHelp(gw, helpContext); });
  layout->addWidget(buttons);
}

}  // namespace qor::admin::setup
