/*
 * Puts an AreaCodeSetup on screen, with the caller owning the logic object and filling it
 * beforehand. The widgets take their first contents from it. After that any change to a widget
 * copies all four back, so the logic follows the screen and decides whether OK is enabled. OK
 * copies once more and leaves checking and writing to Save, whose false result keeps the dialog
 * open.
 */
#include "admin/setup/modem/area_code_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/setup/common/setup_form.h"
#include "admin/setup/modem/area_code_setup.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

AreaCodeDialog::AreaCodeDialog(const core::GatewayState& gateway, AreaCodeSetup& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
  FixedDialog(this, "TAreaCodeSetup");
  setWindowTitle("Area Code Setup");
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  provider_ = new QComboBox;
  provider_->setObjectName("ProviderCombo");
  for (const std::string& name : logic_.Providers()) provider_->addItem(FromAnsi(name));
  provider_->setCurrentIndex(logic_.provider);
  provider_->setMinimumWidth(200);
  code_ = new QLineEdit(FromAnsi(logic_.code));
  code_->setObjectName("AreaCodeEdit");
  cut_ = new QLineEdit(FromAnsi(logic_.cut));
  cut_->setObjectName("CutEdit");
  prefix_ = new QLineEdit(FromAnsi(logic_.prefix));
  prefix_->setObjectName("PrefixEdit");
  fields->addRow("Provider:", provider_);
  fields->addRow("Area Code:", code_);
  fields->addRow("Cut:", cut_);
  fields->addRow("Prefix:", prefix_);
  layout->addLayout(fields);
  QDialogButtonBox* buttons = AddSetupButtons(this, gateway, kAreaCodeHelp, [this] {
    Changed();
    return logic_.Save();
  });
  ok_ = buttons->findChild<QPushButton*>("OKBtn");
  layout->addWidget(buttons);
  // ok_ is looked up before these connections are made because Changed uses it.
  for (QLineEdit* e : {code_, cut_, prefix_}) {
    SingleLineField(e);
    connect(e, &QLineEdit::textChanged, this, [this] { Changed(); });
  }
  connect(provider_, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
  // This has to run while the logic still holds the caller's code: Save removes the line of the
  // code recorded here when another code has been typed by then.
  logic_.Shown();
  Changed();
  setFixedSize(sizeHint());
}

void AreaCodeDialog::Changed() {
  logic_.provider = provider_->currentIndex();
  logic_.code = ToAnsi(code_->text());
  logic_.cut = ToAnsi(cut_->text());
  logic_.prefix = ToAnsi(prefix_->text());
  ok_->setEnabled(logic_.OkEnabled());
}

int AreaCodeDialog::Run() { return RunSetupDialog(this); }

}  // namespace qor::admin::setup
