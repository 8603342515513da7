/*
 * Builds two group boxes of controls and copies four settings between them and the caller's page.
 * Show fills the controls and Collect reads them back. Both combo boxes exchange list positions,
 * so reordering either choice list changes what an existing value selects.
 */
#include "admin/setup/channels/message_handling_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>

#include "admin/setup/channels/smtp_setup.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup::channels {

using platform::qt::FromAnsi;

MessageHandlingForm::MessageHandlingForm(QWidget* page) {
  messageGroup_ = new QGroupBox("Message Handling:", page);
  auto* mf = new QFormLayout(messageGroup_);
  conversion_ = new QComboBox(messageGroup_);
  conversion_->setObjectName("DefaultOCV");
  for (std::string_view c : kConversions) conversion_->addItem(FromAnsi(c));
  conversionLabel_ = new QLabel("Default Outbound Char. Conversion:", messageGroup_);
  mf->addRow(conversionLabel_, conversion_);
  encrypt_ = new QCheckBox("Msgs Have to be Encrypted:", messageGroup_);
  encrypt_->setObjectName("Encrypt");
  mf->addRow(encrypt_);
  // messageGroup_ is the context object, so Qt drops the connection together with the group. The
  // lambda works through this form's pointers, so the form must stay at its address while the box
  // can be toggled.
  QObject::connect(encrypt_, &QCheckBox::toggled, messageGroup_, [this](bool on) {
    conversion_->setEnabled(!on);
    conversionLabel_->setEnabled(!on);
  });
  failureGroup_ = new QGroupBox("Delivery Failures:", page);
  auto* ff = new QFormLayout(failureGroup_);
  delivery_ = new QComboBox(failureGroup_);
  delivery_->setObjectName("DelivFail");
  for (std::string_view c : kDeliveryChoices) delivery_->addItem(FromAnsi(c));
  ff->addRow("Send Delivery Failures to:", delivery_);
  bounce_ = new QCheckBox("Include Original Message:", failureGroup_);
  bounce_->setObjectName("BounceMsg");
  ff->addRow(bounce_);
}

void MessageHandlingForm::Show(int conversion, bool encrypt, int deliveryFailure, bool bounceMsg) {
  conversion_->setCurrentIndex(conversion);
  encrypt_->setChecked(encrypt);
  // Needed besides the toggled handler, which runs only on a change: showing false in an unchecked
  // box sends no signal.
  conversion_->setEnabled(!encrypt);
  conversionLabel_->setEnabled(!encrypt);
  delivery_->setCurrentIndex(deliveryFailure);
  bounce_->setChecked(bounceMsg);
}

void MessageHandlingForm::Collect(int& conversion, bool& encrypt, int& deliveryFailure, bool& bounceMsg) const {
  // A disabled combo box keeps its index, so the conversion chosen earlier is still returned while
  // encryption is on.
  conversion = conversion_->currentIndex();
  encrypt = encrypt_->isChecked();
  deliveryFailure = delivery_->currentIndex();
  bounceMsg = bounce_->isChecked();
}

}  // namespace qor::admin::setup::channels
