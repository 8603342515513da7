/*
 * Shows and edits the MS Mail settings that MsMailSetup holds. The MsMailDialog constructor builds
 * the two pages, FillPage copies loaded values from the logic into the widgets, and Collect copies
 * them back for WriteOk to store. The channel list takes another path: its buttons change
 * logic_.channels at once and FillChannels redraws the list. The selected row is shared state,
 * kept in logic_.selectedChannel by a signal of the list. FfapiDialog opens in place of the
 * channel prompt when AdminSwitchOn is true.
 */
#include "admin/setup/lan/msmail_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/gateway_state.h"
#include "admin/forms/small_dialogs.h"
#include "admin/setup/common/setup_form.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

FfapiDialog::FfapiDialog(const core::GatewayState& gateway, QWidget* parent) : QDialog(parent) {
  setObjectName("TFFAPI_Form");
  setWindowTitle("Add QOR Channel");
  auto* v = new QVBoxLayout(this);
  auto* names = new QHBoxLayout;
  auto* network = new QLineEdit;
  auto* office = new QLineEdit;
  for (QLineEdit* e : {network, office}) {
    // Ten characters is also what MasterGlbPostOffice takes for a network or post office name.
    e->setMaxLength(10);
    UpperCaseField(e);
  }
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("MS Network"));
  left->addWidget(network);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("MS Post Office"));
  right->addWidget(office);
  names->addLayout(left);
  names->addWidget(new QLabel("_"));
  names->addLayout(right);
  v->addLayout(names);
  list_ = new QListWidget;
  for (const std::string& name : FfapiGateNames(gateway)) {
    auto* item = new QListWidgetItem(FromAnsi(name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws the check box only once the item has a check state, so the unchecked state must be
    // set explicitly.
    item->setCheckState(Qt::Unchecked);
    list_->addItem(item);
  }
  v->addWidget(list_);
  auto* notice = new QLabel("UNDER CONSTRUCTION");
  notice->setStyleSheet("color: red; font-weight: bold;");
  v->addWidget(notice);
  // Help context 130 has no topic to show.
  v->addWidget(AddSetupButtons(this, gateway, -1, {}));
}

MsMailDialog::MsMailDialog(core::GatewayState& state, MsMailSetup& logic, QWidget* parent)
    : LanSetupDialog(state, logic, parent), logic_(logic) {
  auto* v = new QVBoxLayout(Page(0));
  auto* grid = new QGridLayout;
  mailData_ = new QLineEdit;
  admin_ = new QLineEdit;
  password_ = new QLineEdit;
  mailData_->setObjectName("MailDataEdit");
  admin_->setObjectName("AdminEdit");
  password_->setObjectName("PWEdit");
  UpperCaseField(mailData_);
  UpperCaseField(admin_);
  PasswordField(password_);
  grid->addWidget(new QLabel("MS Mail Maildata Directory:"), 0, 0);
  grid->addWidget(mailData_, 0, 1);
  grid->addWidget(ChooserButton(mailData_, "...", "Select MS Mail Maildata Directory"), 0, 2);
  grid->addWidget(new QLabel("MS Mail Administrator:"), 1, 0);
  grid->addWidget(admin_, 1, 1);
  grid->addWidget(new QLabel("MS Mail Administrator Password:"), 2, 0);
  grid->addWidget(password_, 2, 1);
  grid->setColumnStretch(1, 1);
  v->addLayout(grid);
  v->addWidget(NameOrderGroup("Users in MS Mail are Entered as:"));
  v->addWidget(PostOfficeGroup());

  auto* a = new QVBoxLayout(Page(1));
  auto* internet = new QGroupBox("Internet/Intranet Access Channels:");
  auto* il = new QVBoxLayout(internet);
  mhs_ = new QCheckBox("MHS");
  smtp_ = new QCheckBox("SMTP");
  mhs_->setToolTip("You need to open this channel with MSOPEN MHS");
  il->addWidget(mhs_);
  il->addWidget(smtp_);
  a->addWidget(internet);
  auto* mciBox = new QGroupBox("MCI Mail Access Channel:");
  auto* ml = new QVBoxLayout(mciBox);
  mci_ = new QCheckBox("MCI Mail");
  ml->addWidget(mci_);
  a->addWidget(mciBox);
  auto* lan = new QGroupBox("LAN to LAN Access Channels:");
  auto* ll = new QGridLayout(lan);
  qor_ = new QCheckBox("QOR Addressing");
  qor_->setObjectName("QorAddressingBox");
  channels_ = new QListWidget;
  channels_->setObjectName("ChannelList");
  addChannel_ = MakeButton(ButtonText("&Add..."), ObjectName("AddChannelBtn"));
  deleteChannel_ = MakeButton(ButtonText("&Delete"), ObjectName("DeleteChannelBtn"));
  ll->addWidget(qor_, 0, 0, 1, 2);
  // The list spans two rows so that Add and Delete stack beside it.
  ll->addWidget(channels_, 1, 0, 2, 1);
  ll->addWidget(addChannel_, 1, 1);
  ll->addWidget(deleteChannel_, 2, 1, Qt::AlignTop);
  a->addWidget(lan);
  a->addStretch(1);
  connect(qor_, &QCheckBox::toggled, this, [this] { EnableChannels(); });
  connect(addChannel_, &QPushButton::clicked, this, [this] {
    // The form is a local object, gone when this branch returns. It changes nothing in
    // logic_.channels, so the list needs no refill.
    if (logic_.AdminSwitchOn()) {
      FfapiDialog form(state_, this);
      RunSetupDialog(&form);
      return;
    }
    if (logic_.AddChannel()) FillChannels();
  });
  connect(deleteChannel_, &QPushButton::clicked, this, [this] {
    if (logic_.DeleteChannel()) FillChannels();
  });
  // Qt reports row -1 when no row is current, which is also the logic's value for "nothing
  // selected"; Delete is then disabled.
  connect(channels_, &QListWidget::currentRowChanged, this, [this](int row) {
    logic_.selectedChannel = row;
    deleteChannel_->setEnabled(row >= 0);
  });
}

// Greys out the list without emptying it, so ticking the box again brings the same channels back.
// WriteOk stores them only while the box is ticked.
void MsMailDialog::EnableChannels() {
  addChannel_->setEnabled(qor_->isChecked());
  channels_->setEnabled(qor_->isChecked());
}

void MsMailDialog::FillChannels() {
  // The row is saved first because clear() makes the list signal row -1, and the handler writes
  // that into logic_.selectedChannel. After adding a third channel, for example, 2 is saved,
  // overwritten with -1, then restored, so the new entry ends up highlighted.
  const int selected = logic_.selectedChannel;
  channels_->clear();
  for (const std::string& c : logic_.channels) channels_->addItem(FromAnsi(c));
  logic_.selectedChannel = selected;
  channels_->setCurrentRow(selected);
  deleteChannel_->setEnabled(selected >= 0);
}

void MsMailDialog::FillPage(int page) {
  if (page == 0) {
    mailData_->setText(FromAnsi(logic_.mailData));
    admin_->setText(FromAnsi(logic_.admin));
    password_->setText(FromAnsi(logic_.password));
    ShowNameOrder(logic_.lastNameFirst);
    FillPostOffices();
  } else if (page == 1) {
    mhs_->setChecked(logic_.mhs);
    smtp_->setChecked(logic_.smtp);
    mci_->setChecked(logic_.mci);
    qor_->setChecked(logic_.qorAddressing);
    FillChannels();
    deleteChannel_->setEnabled(false);
    // A direct call is needed because toggled fires only on a change: a new box is unticked, so
    // setChecked(false) sends no signal and Add would stay enabled.
    EnableChannels();
  } else if (page == logic_.AddressesPage()) {
    ExampleEdit()->setToolTip("Enter a name in same format as in MS Mail");
  }
}

// The channel list is not read here, since AddChannel and DeleteChannel already work on
// logic_.channels. The boxes of page 1 are read even if that page was not filled; WriteOk guards
// against storing them by asking PageShown(1).
void MsMailDialog::Collect() {
  logic_.mailData = ToAnsi(mailData_->text());
  logic_.admin = ToAnsi(admin_->text());
  logic_.password = ToAnsi(password_->text());
  logic_.lastNameFirst = LastNameFirst();
  // Must follow the assignment above, because it passes lastNameFirst on to the address rules.
  logic_.ApplyNameOrder();
  logic_.mhs = mhs_->isChecked();
  logic_.smtp = smtp_->isChecked();
  logic_.mci = mci_->isChecked();
  logic_.qorAddressing = qor_->isChecked();
}

}  // namespace qor::admin::setup
