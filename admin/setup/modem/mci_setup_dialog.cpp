/*
 * Builds the three-tab MCI Mail form in code and carries values between its widgets and MciSetup,
 * which holds the real state. Before an action that changes accounts, the widgets are collected
 * into the logic's fields; afterwards the list and fields are drawn again from the logic. The flag
 * filling_ marks the form's own updates, so that widget signals are not mistaken for the user's
 * edits. Run has to reset the logic before any page is drawn, and a page is filled only when the
 * logic reports that it was loaded just now.
 */
#include "admin/setup/modem/mci_setup_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/forms/fields_form.h"
#include "core/gateway_state.h"
#include "admin/forms/select_user_dialog.h"
#include "admin/setup/channels/uucp_setup.h"
#include "admin/setup/common/channel_pages_form.h"
#include "admin/setup/common/setup_form.h"
#include "admin/setup/modem/mci_setup.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// Items go in unsorted, so a combo's current index equals the index MciSetup stores and no
// translation is needed on the way in or out.
template <typename Items>
QComboBox* List(QWidget* owner, const char* name, const Items& items) {
  auto* c = new QComboBox(owner);
  c->setObjectName(name);
  for (const auto& i : items) c->addItem(FromAnsi(i));
  return c;
}

}  // namespace

MciSetupDialog::MciSetupDialog(core::GatewayState& state, MciSetup& logic, QWidget* parent)
    : QDialog(parent), state_(state), logic_(logic) {
  setObjectName("TMCISetup");
  setWindowTitle("MCI Mail Setup");
  PagesFrame frame = BuildPagesFrame(this, [this] { return OkClick(); }, state_, kMciHelpContext);
  pages_ = frame.pages;
  pages_->setObjectName("MCITab");
  // The tabs must be added in MciPage order, because the tab index is handed to the logic as the
  // page number.
  pages_->addTab(BuildGeneral(), "General");
  pages_->addTab(BuildAccounts(), "MCI Accounts");
  // The hour mode is passed once, at construction, so it has to be settled before the dialog is
  // built.
  scheduler_ = new SchedulerPageForm("QOR MCI Mail Scheduler:", logic_.HourMode(), pages_);
  pages_->addTab(scheduler_, "Scheduler");
  // Connected only after the tabs exist: adding the first tab to an empty QTabWidget already emits
  // currentChanged, which would load a page before Run has reset the logic.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
    if (logic_.PageShowing(page)) ShowPage(page);
  });
  resize(640, 420);
}

QWidget* MciSetupDialog::BuildGeneral() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* modem = new QGroupBox("Modem Setup:", page);
  auto* form = new QFormLayout(modem);
  tel_ = MakeField(ObjectName("Tel"), FieldKind::kPlain, modem);
  script_ = new QComboBox(modem);
  script_->setObjectName("ScriptFile");
  std::vector<std::string> ports;
  // The index is one below the port number: index 1 reads "COM 2".
  for (int n = 1; n <= 6; ++n) ports.push_back("COM " + std::to_string(n));
  port_ = List(modem, "Port", ports);
  baud_ = List(modem, "Baud", channels::kBaudRates);
  dataBits_ = List(modem, "DataBits", kMciDataBits);
  stopBits_ = List(modem, "StopBits", kMciStopBits);
  parity_ = List(modem, "Parity", kMciParities);
  form->addRow("Telephone Number:", tel_);
  form->addRow("Modem Script File:", script_);
  form->addRow("Communication Port:", port_);
  form->addRow("Baud Rate:", baud_);
  form->addRow("Data Bits:", dataBits_);
  form->addRow("Stop Bits:", stopBits_);
  form->addRow("Parity:", parity_);
  layout->addWidget(modem);
  auto* gate = new QGroupBox("MCI Mail Gatename:", page);
  auto* gateForm = new QFormLayout(gate);
  gateName_ = MakeField(ObjectName("GateName"), FieldKind::kPlain, gate);
  gateForm->addRow("GateName:", gateName_);
  layout->addWidget(gate);
  layout->addStretch();
  return page;
}

QWidget* MciSetupDialog::BuildAccounts() {
  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  auto* group = new QGroupBox("MCI Account Information:", page);
  auto* layout = new QHBoxLayout(group);

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("MCI Mail Accounts:", group));
  accounts_ = new QListWidget(group);
  accounts_->setObjectName("AccountList");
  left->addWidget(accounts_);
  auto* buttons = new QHBoxLayout;
  new_ = MakeButton(ButtonText("&New..."), ObjectName("NewAccount"), group);
  delete_ = MakeButton(ButtonText("&Delete"), ObjectName("DeleteAccount"), group);
  buttons->addWidget(new_);
  buttons->addWidget(delete_);
  left->addLayout(buttons);
  layout->addLayout(left, 2);

  type_ = List(group, "AccountType", kMciAccountTypeTexts);
  account_ = MakeField(ObjectName("AccountNumber"), FieldKind::kPlain, group);
  prefUser_ = MakeField(ObjectName("PrefUser"), FieldKind::kPlain, group);
  picker_ = new QToolButton(group);
  picker_->setObjectName("PrefUserPicker");
  picker_->setIcon(MainWindowImage("tree_users"));
  picker_->setToolTip("Select a User");
  login_ = MakeField(ObjectName("UserName"), FieldKind::kPlain, group);
  password_ = MakeField(ObjectName("PW"), FieldKind::kPlain, group);
  PasswordField(password_);
  // Each label above its field, so that an address shows whole.
  auto* right = new QVBoxLayout;
  // Labels join accountWidgets_ too, so a caption greys out together with its field. The optional
  // second widget shares the field's line.
  auto addRow = [&](const char* label, QWidget* field, QWidget* beside = nullptr) {
    auto* l = new QLabel(label, group);
    l->setBuddy(field);
    accountWidgets_.push_back(l);
    right->addWidget(l);
    if (!beside) {
      right->addWidget(field);
      return;
    }
    auto* line = new QHBoxLayout;
    line->addWidget(field);
    line->addWidget(beside);
    right->addLayout(line);
  };
  addRow("Account Type:", type_);
  addRow("MCI Mail Account Number:", account_);
  addRow("Preferred User:", prefUser_, picker_);
  addRow("Login Name:", login_);
  addRow("Password:", password_);
  right->addStretch();
  layout->addLayout(right, 3);
  outer->addWidget(group);

  // Delete is in this list but New is not: New must work while no account is shown, or an empty
  // list could never get its first account.
  accountWidgets_ << type_ << account_ << prefUser_ << picker_ << login_ << password_ << delete_;

  // Clearing the list reports row -1, which is dropped here. On a real change the widgets still
  // hold the account being left, so they are collected before SelectAccount stores it; collecting
  // later would put its values into the newly shown account.
  connect(accounts_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_ || row < 0) return;
    CollectAccountFields();
    logic_.SelectAccount(row);
    ShowAccountFields();
  });
  // The open edits are collected first, because showing the new account overwrites the widgets. At
  // the account limit nothing is redrawn and the typed text stays.
  connect(new_, &QPushButton::clicked, this, [this] {
    CollectAccountFields();
    if (!logic_.NewAccount()) return;
    ShowAccountList();
    ShowAccountFields();
    account_->setFocus();
  });
  connect(delete_, &QPushButton::clicked, this, [this] {
    CollectAccountFields();
    if (!logic_.DeleteAccount()) return;
    ShowAccountList();
    ShowAccountFields();
  });
  // textChanged also fires for setText, hence the filling_ check. The row's text is fetched back
  // from the logic instead of copied from the field, since the two can differ: an empty number is
  // listed as "7 Digits".
  connect(account_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (filling_ || logic_.ShownAccount() < 0) return;
    logic_.AccountNumberTyped(ToAnsi(text));
    const int row = logic_.ShownAccount();
    if (QListWidgetItem* item = accounts_->item(row))
      item->setText(FromAnsi(logic_.AccountList()[static_cast<std::size_t>(row)]));
  });
  connect(picker_, &QToolButton::clicked, this, [this] { PickUser(); });
  return page;
}

void MciSetupDialog::ShowPage(int page) {
  filling_ = true;
  switch (page) {
    case kMciGeneral: {
      const MciGeneralPage& g = logic_.general;
      tel_->setText(FromAnsi(g.tel));
      // Emptied first because the page is filled again on each Run, which would otherwise list the
      // scripts twice. An index of -1 then leaves the combo without a choice.
      script_->clear();
      for (const std::string& s : g.scripts) script_->addItem(FromAnsi(s));
      script_->setCurrentIndex(g.script);
      port_->setCurrentIndex(g.port);
      baud_->setCurrentIndex(g.baud);
      dataBits_->setCurrentIndex(g.dataBits);
      stopBits_->setCurrentIndex(g.stopBits);
      parity_->setCurrentIndex(g.parity);
      gateName_->setText(FromAnsi(g.gateName));
      break;
    }
    case kMciAccounts:
      // The two helpers raise and drop filling_ themselves and do not nest: after either returns
      // the flag is false, so a caller cannot hold it across them.
      filling_ = false;
      ShowAccountList();
      ShowAccountFields();
      break;
    case kMciScheduler: scheduler_->Show(logic_.scheduler); break;
    default: break;
  }
  filling_ = false;
}

// Rebuilds the rows under filling_. Without it, setCurrentRow would run the row handler, which
// after New would collect the old account's text into the new one's fields.
void MciSetupDialog::ShowAccountList() {
  filling_ = true;
  accounts_->clear();
  for (const std::string& a : logic_.AccountList()) accounts_->addItem(FromAnsi(a));
  accounts_->setCurrentRow(logic_.ShownAccount());
  filling_ = false;
}

void MciSetupDialog::ShowAccountFields() {
  filling_ = true;
  const MciAccountFields& f = logic_.fields;
  type_->setCurrentIndex(f.type);
  account_->setText(FromAnsi(f.account));
  prefUser_->setText(FromAnsi(f.prefUser));
  // Back to the start, since setText leaves the cursor at the end and a long address would show
  // only its tail.
  prefUser_->setCursorPosition(0);
  login_->setText(FromAnsi(f.userName));
  password_->setText(FromAnsi(f.pw));
  for (QWidget* w : accountWidgets_) w->setEnabled(logic_.FieldsEnabled());
  // Puts the highlight on the account the logic holds as shown, whichever row was clicked.
  if (logic_.ShownAccount() >= 0) accounts_->setCurrentRow(logic_.ShownAccount());
  filling_ = false;
}

// Does nothing before the page's first showing or without a shown account: the widgets then hold
// no account's data, and blanks would overwrite the logic's fields.
void MciSetupDialog::CollectAccountFields() {
  if (!logic_.PageShown(kMciAccounts) || logic_.ShownAccount() < 0) return;
  MciAccountFields& f = logic_.fields;
  f.type = type_->currentIndex();
  f.account = ToAnsi(account_->text());
  f.prefUser = ToAnsi(prefUser_->text());
  f.userName = ToAnsi(login_->text());
  f.pw = ToAnsi(password_->text());
}

// Needs no shown check, unlike the other pages, because Run fills General each time. A combo
// without a choice gives -1.
void MciSetupDialog::CollectGeneral() {
  MciGeneralPage& g = logic_.general;
  g.tel = ToAnsi(tel_->text());
  g.script = script_->currentIndex();
  g.port = port_->currentIndex();
  g.baud = baud_->currentIndex();
  g.dataBits = dataBits_->currentIndex();
  g.stopBits = stopBits_->currentIndex();
  g.parity = parity_->currentIndex();
  g.gateName = ToAnsi(gateName_->text());
}

void MciSetupDialog::PickUser() {
  SelectUserWindow picker(state_, this);
  std::int32_t user = 0;
  std::string text;
  if (picker.AskUser(1, user, text) != 1) return;
  // Text typed so far goes into the logic first; afterwards only the preferred user is written
  // back, so the other widgets keep what they show.
  CollectAccountFields();
  if (!logic_.TakePreferredUser(user)) return;
  prefUser_->setText(FromAnsi(logic_.fields.prefUser));
  prefUser_->setCursorPosition(0);
}

bool MciSetupDialog::OkClick() {
  CollectGeneral();
  CollectAccountFields();
  // An unshown scheduler page was never filled from the logic, so collecting it would replace
  // settings with the widgets' initial values.
  if (logic_.PageShown(kMciScheduler)) scheduler_->Collect(logic_.scheduler);
  if (logic_.Ok()) return true;
  // A refusal can come while another tab is open, so the accounts tab is brought forward and
  // redrawn from the logic, with the cursor in the number. If no account is named, the current tab
  // stays.
  if (logic_.RefusedAccount() >= 0) {
    pages_->setCurrentIndex(kMciAccounts);
    ShowAccountList();
    ShowAccountFields();
    account_->setFocus();
  }
  return false;
}

int MciSetupDialog::Run() {
  logic_.Show();
  pages_->setCurrentIndex(kMciGeneral);
  // Called directly because the tab signal cannot be relied on: selecting the tab that is already
  // current emits nothing, and Show has already loaded General.
  ShowPage(kMciGeneral);
  return RunSetupDialog(this);
}

}  // namespace qor::admin::setup
