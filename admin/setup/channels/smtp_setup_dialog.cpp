/*
 * Runs the tabbed setup dialog for an SMTP or VPN channel, with the widgets here and the page data
 * in logic_. Execute calls Prepare, which opens logic_, builds the tabs and shows the pages
 * already loaded; other pages are loaded and shown when their tab is first opened. Handlers that
 * redraw from logic_ first copy typed values into it where the redraw would otherwise discard
 * them. On OK, Collect reads the widgets back and logic_.Ok decides whether the dialog is
 * accepted. One set of widget classes serves both channel kinds, and IsVpn picks which panel is
 * shown, filled and read.
 */
#include "admin/setup/channels/smtp_setup_dialog.h"

#include "admin/forms/fields_form.h"
#include "admin/forms/frame_dialog.h"
#include "admin/setup/channels/pop3_accounts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/gateway_state.h"
#include "admin/forms/select_user_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "admin/setup/common/channel_pages_form.h"
#include "core/text_helpers.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup::channels {

namespace ui = platform::ui;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// Replaces the whole content of the list, so the current row is lost and currentRowChanged can
// fire with -1. Callers that react to that signal block it around this call and set the row again
// afterwards.
void Fill(QListWidget* list, const std::vector<std::string>& items) {
  list->clear();
  for (const std::string& s : items) list->addItem(FromAnsi(s));
}

// Reads the entries back in display order, the counterpart of Fill. For the plain string lists the
// widget itself holds the working copy, so an added or deleted entry reaches logic_ only when this
// is called.
std::vector<std::string> Items(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(ToAnsi(list->item(i)->text()));
  return out;
}

// Anything but the Yes button counts as a refusal, so closing the box never deletes.
bool AskYes(const char* question) {
  return ui::MessageBox(question, "Delete", ui::Icon::kQuestion, ui::Buttons::kYesNo) == ui::kIdYes;
}

// A list with "A&dd..." and "Dele&te" beside it; the delete button is
// enabled by a click on an entry and disabled after a deletion.
QWidget* ListGroup(QWidget* owner, const char* caption, const char* name, QListWidget** list, QPushButton** add,
                   QPushButton** del) {
  // The result is a QGroupBox returned as a QWidget. BuildDomains relies on this when it casts the
  // pointer back.
  auto* group = new QGroupBox(caption, owner);
  auto* row = new QHBoxLayout(group);
  *list = new QListWidget(group);
  (*list)->setObjectName(name);
  row->addWidget(*list);
  // Created without a parent because addLayout below hands it to the row, which then owns it.
  auto* buttons = new QVBoxLayout;
  *add = MakeButton(ButtonText("A&dd..."), ObjectName((std::string(name) + "Add").c_str()), group);
  *del = MakeButton(ButtonText("Dele&te"), ObjectName((std::string(name) + "Delete").c_str()), group);
  (*del)->setEnabled(false);
  buttons->addWidget(*add);
  buttons->addWidget(*del);
  buttons->addStretch();
  row->addLayout(buttons);
  // The lambda takes a copy of the button pointer, since del points at the caller's variable and
  // that may be a local that is gone when the click arrives. Using the button as context object
  // also ends the connection when the button is destroyed.
  QPushButton* d = *del;
  QObject::connect(*list, &QListWidget::itemClicked, d, [d] { d->setEnabled(true); });
  return group;
}

// Gives the two buttons of a ListGroup their behaviour. The lambdas copy only the pointers to the
// texts, so title, prompt and question must outlive the dialog; the callers pass string literals.
void WireListGroup(QWidget* parent, QListWidget* list, QPushButton* add, QPushButton* del, const char* title,
                   const char* prompt, const char* question) {
  QObject::connect(add, &QPushButton::clicked, parent, [=] {
    InputDialog d;
    d.Title = title;
    d.Caption = prompt;
    // A cancelled or empty input adds nothing. A text that is already in the list is added a
    // second time, as there is no duplicate check at this point.
    if (d.Execute(parent) && !d.Text.empty()) list->addItem(FromAnsi(d.Text));
  });
  QObject::connect(del, &QPushButton::clicked, parent, [=] {
    // The current row is -1 when no entry is current, and takeItem would then have nothing to
    // remove.
    if (list->currentRow() < 0) return;
    if (!AskYes(question)) return;
    // takeItem only detaches the entry from the list and passes ownership to the caller, so it has
    // to be deleted here.
    delete list->takeItem(list->currentRow());
    // Qt may move the current row to a neighbouring entry after the removal. Disabling the button
    // means the user has to click an entry before the next deletion.
    del->setEnabled(false);
  });
}

}  // namespace

// Builds the callback that the POP3 page uses to choose a user. The returned function keeps a
// reference to state, so state must live at least as long as the function does.
PickUser PickUserThroughSelectUser(core::GatewayState& state) {
  return [&state](QWidget* parent, std::string& displayText, std::string& internetAddress) {
    SelectUserWindow picker(state, parent);
    std::int32_t user = 0;
    std::string text;
    // A cancelled pick returns before either output is written, so the caller's strings stay as
    // they were.
    if (picker.AskUser(1, user, text) != 1) return false;
    // The account takes the chosen user's primary Internet address.
    std::string ignored, address;
    // A user whose record can't be read still counts as chosen, only with an empty address.
    // Clearing it drops whatever a failed read may have left behind.
    if (!ReadAccountUser(state, user, ignored, address)) address.clear();
    displayText = text;
    internetAddress = address;
    return true;
  };
}

// The logic gets a clock format of 12 or 24 hours. Only a setting of exactly 12 gives 12; every
// other value, 0 for example, falls back to 24. Build repeats the same rule for the scheduler
// page.
SmtpSetupWindow::SmtpSetupWindow(core::GatewayState& state, int channelIndex, QWidget* parent)
    : QDialog(parent), state_(state), logic_(state, channelIndex, state.Records.AdminSettings.Hour == 12 ? 12 : 24) {
  setObjectName("TSMTPSetup");
}

SmtpSetupWindow::~SmtpSetupWindow() = default;

// Returns false without building a widget when the channel can't be opened. The order matters:
// Build must create the widgets before ShowPage can fill them, and ShowPage must run only for
// pages whose data is loaded.
bool SmtpSetupWindow::Prepare() {
  if (!logic_.Open()) return false;
  Build();
  for (int p = 0; p < kSmtpPageCount; ++p)
    if (logic_.PageLoaded(p)) ShowPage(p);
  // The first tab is chosen before currentChanged is connected, so neither this call nor the
  // adding of tabs in Build triggers a page load. From the connection below onwards, each tab
  // change goes through PageShown.
  pages_->setCurrentIndex(kGeneralPage);
  // Focus goes to the first field of the panel that is visible for this kind of channel.
  if (logic_.IsVpn()) displayName_->setFocus();
  else smtpDomain_->setFocus();
  connect(pages_, &QTabWidget::currentChanged, this, [this](int i) { PageShown(i); });
  return true;
}

// Returns 1 when the settings were accepted and 2 otherwise, with 2 also covering a channel that
// could not be opened. The result comes from accepted_, which only Ok sets, and not from the modal
// loop.
int SmtpSetupWindow::Execute() {
  if (!Prepare()) return 2;
  RunModal(this);
  return accepted_ ? 1 : 2;
}

// Qt also calls this for the Escape key and the window's close button, so logic_.Cancel runs for
// those ways out as well as for a Cancel button.
void SmtpSetupWindow::reject() {
  logic_.Cancel();
  QDialog::reject();
}

void SmtpSetupWindow::Build() {
  setWindowTitle(FromAnsi(logic_.Caption()));
  // The OK callback returns the result of Ok, so the frame learns whether the values were
  // accepted. The help callback asks for the context at the moment of the click, not when the
  // frame is built.
  PagesFrame frame =
      BuildPagesFrame(this, [this] { return Ok(); }, [this] { core::ShowHelp(state_, logic_.HelpContext()); });
  pages_ = frame.pages;
  pages_->setObjectName("Pages");
  ok_ = frame.buttons.ok;
  // The position of a tab is its page number: PageShown passes the tab index straight to logic_,
  // and the page constants are used as tab indexes. Tabs therefore have to be added in the order
  // of those constants, and a page that doesn't apply is hidden rather than left out, which keeps
  // the later numbers unchanged.
  pages_->addTab(BuildGeneral(), "General");
  pages_->addTab(BuildDomains(), "Internet Domains");
  pages_->addTab(BuildPop3(), "POP3 Accounts");
  scheduler_ = new SchedulerPageForm("SMTP Scheduler:", state_.Records.AdminSettings.Hour == 12 ? 12 : 24, pages_);
  pages_->addTab(scheduler_, "Scheduler");
  dialer_ = new DialerPageForm(pages_);
  pages_->addTab(dialer_, "Win95/NT Dialer ");
  pages_->addTab(BuildFinger(), "SMTP Finger / ETRN");
  pages_->addTab(BuildAdvanced(), "Advanced");
  pages_->addTab(BuildFiltering(), "Filtering");
  // A VPN channel takes the directory from its own settings record, while the SMTP channel uses
  // record 0. Channel index 3 as a VPN, for example, reads ChannelSettings[3].Dir.
  tracking_ = new TrackingPageForm(logic_.IsVpn() ? state_.Records.ChannelSettings[static_cast<std::size_t>(logic_.ChannelIndex())].Dir
                                                  : state_.Records.ChannelSettings[0].Dir,
                                   pages_);
  pages_->addTab(tracking_, "Tracking");
  pages_->setTabVisible(kPop3Page, logic_.PageVisible(kPop3Page));
  // Both panels of the General page exist in every case, with SMTP at index 0 and QOR Network at
  // index 1. Only one is shown, so code that touches the hidden panel's widgets still finds valid
  // pointers.
  panels_->setTabVisible(0, !logic_.IsVpn());
  panels_->setTabVisible(1, logic_.IsVpn());
  panels_->setCurrentIndex(logic_.IsVpn() ? 1 : 0);
  // These two groups apply to VPN channels only. They are hidden after all pages are built,
  // because BuildDomains and BuildAdvanced create them.
  destGroup_->setVisible(logic_.IsVpn());
  autoGroup_->setVisible(logic_.IsVpn());
  resize(620, 470);
}

QWidget* SmtpSetupWindow::BuildGeneral() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  panels_ = new QTabWidget(page);
  panels_->setObjectName("GeneralPanels");
  layout->addWidget(panels_);

  // "SMTP"
  auto* smtp = new QWidget;
  auto* sl = new QVBoxLayout(smtp);
  auto* local = new QGroupBox("Local QOR:", smtp);
  auto* lf = new QFormLayout(local);
  smtpDomain_ = MakeField(ObjectName("Domain"), FieldKind::kPlain, local);
  smtpLocalIp_ = MakeField(ObjectName("LocalIP"), FieldKind::kPlain, local);
  smtpLocalHost_ = MakeField(ObjectName("LocalHost"), FieldKind::kPlain, local);
  lf->addRow("Internet Domain:", smtpDomain_);
  lf->addRow("Local IP Address:", smtpLocalIp_);
  lf->addRow("Local Host Name:", smtpLocalHost_);
  sl->addWidget(local);
  auto* isp = new QGroupBox("ISP (Internet Service Provider):", smtp);
  auto* isf = new QFormLayout(isp);
  smtpMailServer_ = MakeField(ObjectName("MailServIP"), FieldKind::kPlain, isp);
  smtpNameServerOn_ = new QCheckBox("Name Server:", isp);
  smtpNameServerOn_->setObjectName("NameServerOn");
  smtpNameServer_ = MakeField(ObjectName("NameServer"), FieldKind::kPlain, isp);
  isf->addRow("Mail Server IP:", smtpMailServer_);
  isf->addRow(smtpNameServerOn_, smtpNameServer_);
  // The clicked signal comes from the user only and not from setChecked, so ShowPage has to set
  // the enabled state of the field itself.
  connect(smtpNameServerOn_, &QCheckBox::clicked, this, [this](bool on) { smtpNameServer_->setEnabled(on); });
  sl->addWidget(isp);
  QPushButton *add = nullptr;
  sl->addWidget(ListGroup(smtp, "Internet (SMTP) Gatename:", "GateNames", &gateNames_, &add, &gateDelete_));
  WireListGroup(this, gateNames_, add, gateDelete_, "Internet (SMTP) Gatename", "Enter Internet (SMTP) Gatename:",
                "Delete Gatename?");
  panels_->addTab(smtp, "SMTP");

  // "QOR Network"
  auto* vpn = new QWidget;
  auto* vl = new QGridLayout(vpn);
  auto* names = new QGroupBox("Names:", vpn);
  auto* nf = new QFormLayout(names);
  displayName_ = MakeField(ObjectName("DisplayName"), FieldKind::kPlain, names);
  // The field takes one character more than kMaxDisplayName, so a text that is one too long can
  // still be typed and reach logic_.
  displayName_->setMaxLength(static_cast<int>(kMaxDisplayName) + 1);
  connectionGate_ = MakeField(ObjectName("ConnectionGateName"), FieldKind::kPlain, names);
  nf->addRow("Display Name:", displayName_);
  nf->addRow("Connection GateName:", connectionGate_);
  // textEdited fires for typing but not for setText, so filling the page in ShowPage doesn't count
  // as a rename. While the channel is new, the gate name follows the display name letter by letter
  // and replaces anything typed there before; for an existing channel it is left alone.
  connect(displayName_, &QLineEdit::textEdited, this, [this](const QString& t) {
    logic_.DisplayNameTyped(ToAnsi(t));
    if (logic_.IsNewChannel()) connectionGate_->setText(t);
  });
  auto* vlocal = new QGroupBox("Local QOR:", vpn);
  auto* vf = new QFormLayout(vlocal);
  vpnDomain_ = MakeField(ObjectName("VpnDomain"), FieldKind::kPlain, vlocal);
  vpnLocalIp_ = MakeField(ObjectName("VpnLocalIP"), FieldKind::kPlain, vlocal);
  vpnLocalHost_ = MakeField(ObjectName("VpnLocalHost"), FieldKind::kPlain, vlocal);
  listenPort_ = MakeField(ObjectName("ListenPort"), FieldKind::kPlain, vlocal);
  vf->addRow("Internet Domain:", vpnDomain_);
  vf->addRow("IP Address:", vpnLocalIp_);
  vf->addRow("Host Name:", vpnLocalHost_);
  vf->addRow("Listen to IP Port:", listenPort_);
  auto* dest = new QGroupBox("Destination Host:", vpn);
  auto* df = new QFormLayout(dest);
  destIp_ = MakeField(ObjectName("DestinationIP"), FieldKind::kPlain, dest);
  sendPort_ = MakeField(ObjectName("SendPort"), FieldKind::kPlain, dest);
  df->addRow("IP Address:", destIp_);
  df->addRow("Send to IP Port:", sendPort_);
  auto* dns = new QGroupBox("DNS Lookup:", vpn);
  auto* dnf = new QFormLayout(dns);
  vpnNameServerOn_ = new QCheckBox("Name Server:", dns);
  vpnNameServerOn_->setObjectName("VpnNameServerOn");
  vpnNameServer_ = MakeField(ObjectName("VpnNameServer"), FieldKind::kPlain, dns);
  dnf->addRow(vpnNameServerOn_, vpnNameServer_);
  // Switching the server on is a round trip: the typed text goes into logic_, SwitchVpnNameServer
  // may change it, and the result is shown again. Without the first step the call would work on an
  // older value. Switching off only disables the field and keeps its text.
  connect(vpnNameServerOn_, &QCheckBox::clicked, this, [this](bool on) {
    vpnNameServer_->setEnabled(on);
    if (on) {
      logic_.general.nameServer = ToAnsi(vpnNameServer_->text());
      logic_.SwitchVpnNameServer(true);
      vpnNameServer_->setText(FromAnsi(logic_.general.nameServer));
      vpnNameServer_->setFocus();
    }
  });
  vl->addWidget(names, 0, 0);
  vl->addWidget(vlocal, 0, 1, 2, 1);
  vl->addWidget(dest, 1, 0);
  vl->addWidget(dns, 2, 0, 1, 2);
  panels_->addTab(vpn, "QOR Network");
  return page;
}

QWidget* SmtpSetupWindow::BuildDomains() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  QPushButton* add = nullptr;
  layout->addWidget(ListGroup(page, "Dir-Sync Recipient's Internet Domains:", "DirSyncDomains", &dirSync_, &add,
                              &dirSyncDelete_));
  WireListGroup(this, dirSync_, add, dirSyncDelete_, "Dir-Sync Recipient", "Enter Dir-Sync Recipient",
                "Delete Recipient Domain?");
  QPushButton* add2 = nullptr;
  QWidget* dest = ListGroup(page, "Destination Internet Domains:", "DestinationDomains", &destinations_, &add2,
                            &destDelete_);
  // The cast is valid because ListGroup creates a QGroupBox. The pointer is kept so that Build can
  // hide the whole group for a channel that is not a VPN.
  destGroup_ = static_cast<QGroupBox*>(dest);
  layout->addWidget(dest);
  WireListGroup(this, destinations_, add2, destDelete_, "Internet Domain", "Enter Destination Internet Domain:",
                "Delete Internet Domain?");
  return page;
}

// Builds the account list and one set of fields that is shared by all accounts. The fields show
// the current account of logic_.pop3, so its values must be stored before another account becomes
// current, and ShowAccount must run after each change.
QWidget* SmtpSetupWindow::BuildPop3() {
  auto* page = new QWidget;
  auto* layout = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("Accounts:", page));
  accounts_ = new QListWidget(page);
  accounts_->setObjectName("Accounts");
  left->addWidget(accounts_);
  layout->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  QPushButton* addUser = MakeButton(ButtonText("Add &User Account.."), ObjectName("AddUserAccount"), page);
  QPushButton* addDomain = MakeButton(ButtonText("&Add Domain Account.."), ObjectName("AddDomainAccount"), page);
  accountDelete_ = MakeButton(ButtonText("&Delete"), ObjectName("DeleteAccount"), page);
  right->addWidget(addUser);
  right->addWidget(addDomain);
  right->addWidget(accountDelete_);
  accountActive_ = new QCheckBox("Activate Account:", page);
  accountActive_->setObjectName("ActivateAccount");
  right->addWidget(accountActive_);
  auto* form = new QFormLayout;
  accountAddress_ = MakeField(ObjectName("InternetAddress"), FieldKind::kPlain, page);
  accountPick_ = MakeButton(ButtonText(""), ObjectName("PickUser"), page);
  accountPick_->setIcon(QIcon(":/steer32/tree_users.png"));
  accountPick_->setMaximumWidth(28);
  auto* addressRow = new QHBoxLayout;
  addressRow->addWidget(accountAddress_);
  addressRow->addWidget(accountPick_);
  accountIp_ = MakeField(ObjectName("AccountIP"), FieldKind::kPlain, page);
  accountLogin_ = MakeField(ObjectName("AccountLogin"), FieldKind::kPlain, page);
  accountPassword_ = MakeField(ObjectName("AccountPassword"), FieldKind::kPlain, page);
  // Masks the display only; text() still returns the real characters, which StoreAccountFields
  // depends on.
  accountPassword_->setEchoMode(QLineEdit::Password);
  form->addRow("Internet Address:", addressRow);
  form->addRow("IP Address:", accountIp_);
  form->addRow("Login:", accountLogin_);
  form->addRow("Password:", accountPassword_);
  right->addLayout(form);
  right->addStretch();
  layout->addLayout(right, 1);

  connect(accounts_, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row already matches logic_, so there is nothing to store or reload.
    if (row == logic_.pop3.Current()) return;
    // The typed values belong to the account being left and are stored while it is still current.
    // If account 0 is current and row 2 is clicked, the fields go into account 0, then
    // SelectAccount(2) is tried. On refusal Current stays 0 and ShowAccount moves the highlight
    // back to row 0.
    StoreAccountFields();
    // A refused account stays selected.
    logic_.SelectAccount(row);
    ShowAccount();
  });
  connect(addUser, &QPushButton::clicked, this, [this] {
    StoreAccountFields();
    // The check runs on the values stored just above and before the user dialog opens, so nobody
    // picks a user only to have the new account refused.
    if (!logic_.AccountCanBeLeft()) return;
    std::string text, address;
    // pickUser_ may be empty, and the button then does nothing. The same holds for the pick button
    // below.
    if (!pickUser_ || !pickUser_(this, text, address)) return;
    logic_.AddUserAccount(text, address);
    ShowAccount();
  });
  connect(accountPick_, &QPushButton::clicked, this, [this] {
    std::string text, address;
    if (logic_.pop3.Current() < 0 || !pickUser_ || !pickUser_(this, text, address)) return;
    // Stored after the pick succeeded and before ReplaceUser, so that login, password and the
    // other typed values survive the ShowAccount that follows.
    StoreAccountFields();
    logic_.pop3.ReplaceUser(text, address);
    ShowAccount();
  });
  connect(addDomain, &QPushButton::clicked, this, [this] {
    StoreAccountFields();
    // On refusal nothing is redrawn, and the typed values stay in the fields for correction.
    if (logic_.AddDomainAccount()) ShowAccount();
  });
  connect(accountDelete_, &QPushButton::clicked, this, [this] {
    if (logic_.pop3.Current() < 0) {
      accountDelete_->setEnabled(false);
      return;
    }
    ui::Beep();
    if (!AskYes("Delete POP3 Account Setup?")) return;
    // The typed values are not stored first, since they belong to the account that is going away.
    // ShowAccount then shows whichever account logic_ has made current, or disabled fields when
    // there is none.
    logic_.pop3.DeleteCurrent();
    ShowAccount();
  });
  return page;
}

// Copies the typed values into the field record of the current account. With no current account
// there is no owner for them and they are ignored, so callers need not check first.
void SmtpSetupWindow::StoreAccountFields() {
  if (accounts_ == nullptr || logic_.pop3.Current() < 0) return;
  AccountFields& f = logic_.pop3.fields;
  f.active = accountActive_->isChecked();
  f.internetAddress = ToAnsi(accountAddress_->text());
  f.ip = ToAnsi(accountIp_->text());
  f.login = ToAnsi(accountLogin_->text());
  f.password = ToAnsi(accountPassword_->text());
}

void SmtpSetupWindow::ShowAccount() {
  const std::vector<std::string> texts = logic_.pop3.DisplayTexts();
  const int current = logic_.pop3.Current();
  {
    // Clearing the list would signal row -1, and the handler in BuildPop3 would then store fields
    // and try to select account -1 in the middle of the redraw. The block covers setCurrentRow too
    // and ends with this scope.
    const QSignalBlocker block(accounts_);
    Fill(accounts_, texts);
    accounts_->setCurrentRow(current);
  }
  const bool on = current >= 0;
  for (QWidget* w : std::initializer_list<QWidget*>{accountActive_, accountAddress_, accountIp_, accountLogin_,
                                                    accountPassword_, accountPick_, accountDelete_})
    w->setEnabled(on);
  const AccountFields& f = logic_.pop3.fields;
  // With no account the box is shown ticked but disabled, whatever the field record holds.
  accountActive_->setChecked(on ? f.active : true);
  accountAddress_->setText(FromAnsi(f.internetAddress));
  accountIp_->setText(FromAnsi(f.ip));
  accountLogin_->setText(FromAnsi(f.login));
  accountPassword_->setText(FromAnsi(f.password));
}

QWidget* SmtpSetupWindow::BuildFinger() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  etrn_ = new QCheckBox("Use ETRN:", page);
  etrn_->setObjectName("UseEtrn");
  layout->addWidget(etrn_);
  auto* form = new QFormLayout;
  fingerHostLabel_ = new QLabel("Finger Host:", page);
  fingerCmdLabel_ = new QLabel("Finger Command:", page);
  fingerPortLabel_ = new QLabel("Finger Port:", page);
  fingerHost_ = MakeField(ObjectName("FingerHost"), FieldKind::kPlain, page);
  fingerCmd_ = MakeField(ObjectName("FingerCmd"), FieldKind::kPlain, page);
  fingerPort_ = MakeField(ObjectName("FingerPort"), FieldKind::kPlain, page);
  // A starting value for the widget; ShowPage replaces it with the stored port when the page is
  // first opened. 79 is the standard port of the Finger protocol.
  fingerPort_->setText("79");
  form->addRow(fingerHostLabel_, fingerHost_);
  form->addRow(fingerCmdLabel_, fingerCmd_);
  form->addRow(fingerPortLabel_, fingerPort_);
  layout->addLayout(form);
  layout->addStretch();
  // SwitchEtrn may change the port, so it is read back from logic_ after the call. The three
  // fields are used for both protocols and only their labels change.
  connect(etrn_, &QCheckBox::clicked, this, [this](bool on) {
    logic_.SwitchEtrn(on);
    fingerPort_->setText(FromAnsi(logic_.finger.port));
    const FingerLabels l = FingerLabelsFor(on);
    fingerHostLabel_->setText(FromAnsi(l.host));
    fingerCmdLabel_->setText(FromAnsi(l.command));
    fingerPortLabel_->setText(FromAnsi(l.port));
  });
  return page;
}

QWidget* SmtpSetupWindow::BuildAdvanced() {
  auto* page = new QWidget;
  auto* layout = new QGridLayout(page);
  auto* comm = new QGroupBox("Communication:", page);
  auto* cf = new QFormLayout(comm);
  senderThreads_ = MakeField(ObjectName("SenderThreads"), FieldKind::kPlain, comm);
  serverThreads_ = MakeField(ObjectName("ServerThreads"), FieldKind::kPlain, comm);
  timeOut_ = MakeField(ObjectName("TimeOut"), FieldKind::kPlain, comm);
  cf->addRow("Max. Sender Threads:", senderThreads_);
  cf->addRow("Max. Server Threads:", serverThreads_);
  cf->addRow("Time Out:", timeOut_);
  // Created before the connections, which need its widgets. The form object is held by the window
  // because the lambda below, ShowPage and Collect all go on using it after this method returns.
  handling_ = std::make_unique<MessageHandlingForm>(page);
  QGroupBox* msg = handling_->MessageGroup();
  QGroupBox* fail = handling_->FailureGroup();
  // Choice 3 disables the bounce setting and every other choice enables it. Unlike clicked, this
  // signal also fires when code changes the index.
  connect(handling_->Delivery(), &QComboBox::currentIndexChanged, this,
          [this](int i) { handling_->Bounce()->setEnabled(i != 3); });
  autoGroup_ = new QGroupBox("Auto Addition:", page);
  auto* af = new QVBoxLayout(autoGroup_);
  af->addWidget(new QLabel("Add Users Automatically when User is...", autoGroup_));
  autoSender_ = new QCheckBox("...Sender:", autoGroup_);
  autoSender_->setObjectName("AutoSender");
  autoRecipient_ = new QCheckBox("...Recipient:", autoGroup_);
  autoRecipient_->setObjectName("AutoRecipient");
  af->addWidget(autoSender_);
  af->addWidget(autoRecipient_);
  layout->addWidget(comm, 0, 0);
  layout->addWidget(msg, 0, 1);
  layout->addWidget(fail, 1, 0);
  layout->addWidget(autoGroup_, 1, 1);
  layout->setRowStretch(2, 1);
  return page;
}

QWidget* SmtpSetupWindow::BuildFiltering() {
  auto* page = new QWidget;
  auto* layout = new QGridLayout(page);
  layout->addWidget(BuildAccessGroup(
                        page, "IP Address:", "...All Connections From IP Address:", "Ip", &ipOn_, &ipAccept_, &ipDeny_,
                        &ipEdit_, &ipList_, &ipBelow_, &ipGroup_,
                        [this](const std::string& t) {
                          // A successful add is followed by ShowFiltering, which redraws every
                          // list from logic_. Entries deleted from the widgets and switches
                          // changed since the last collect exist only on screen, so they are
                          // copied over first; otherwise the redraw would bring deleted entries
                          // back.
                          CollectFiltering();
                          return logic_.filtering.AddIp(t);
                        },
                        "Delete IP Address?"),
                    0, 0);
  layout->addWidget(BuildAccessGroup(
                        page, "Domain Address:", "...All Mail From Domain Address:", "Domain", &domainOn_,
                        &domainAccept_, &domainDeny_, &domainEdit_, &domainList_, &domainBelow_, &domainGroup_,
                        [this](const std::string& t) {
                          CollectFiltering();
                          return logic_.filtering.AddDomain(t);
                        },
                        "Delete Domain Address?"),
                    0, 1);
  connect(ipList_, &QListWidget::itemEntered, this, [](QListWidgetItem* i) { i->setToolTip(i->text()); });
  connect(domainList_, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* i) { domainList_->setToolTip(i ? i->text() : QString()); });
  layout->addWidget(BuildDomainIpGroup(page), 1, 0, 1, 2);
  return page;
}

// One Accept/Deny group: check box, radio buttons, edit, Add, list, Delete.
QGroupBox* SmtpSetupWindow::BuildAccessGroup(QWidget* page, const char* check, const char* label, const char* name,
                                             QCheckBox** on, QRadioButton** accept, QRadioButton** deny,
                                             QLineEdit** edit, QListWidget** list, QLabel** below, QWidget** body,
                                             std::function<bool(const std::string&)> add, const char* question) {
  auto* box = new QGroupBox(page);
  auto* v = new QVBoxLayout(box);
  *on = new QCheckBox(check, box);
  (*on)->setObjectName((std::string(name) + "On").c_str());
  v->addWidget(*on);
  *body = new QWidget(box);
  auto* b = new QVBoxLayout(*body);
  b->setContentsMargins(0, 0, 0, 0);
  auto* radios = new QHBoxLayout;
  *accept = new QRadioButton("Accept...", *body);
  (*accept)->setObjectName((std::string(name) + "Accept").c_str());
  *deny = new QRadioButton("Deny...", *body);
  (*deny)->setObjectName((std::string(name) + "Deny").c_str());
  radios->addWidget(*accept);
  radios->addWidget(*deny);
  b->addLayout(radios);
  b->addWidget(new QLabel(label, *body));
  auto* row = new QHBoxLayout;
  *edit = MakeField(ObjectName((std::string(name) + "Edit").c_str()), FieldKind::kPlain, *body);
  QPushButton* addButton = MakeButton(ButtonText("Add"), ObjectName((std::string(name) + "Add").c_str()), *body);
  row->addWidget(*edit);
  row->addWidget(addButton);
  b->addLayout(row);
  auto* row2 = new QHBoxLayout;
  *list = new QListWidget(*body);
  (*list)->setObjectName((std::string(name) + "List").c_str());
  QPushButton* del = MakeButton(ButtonText("Delete"), ObjectName((std::string(name) + "Delete").c_str()), *body);
  row2->addWidget(*list);
  row2->addWidget(del, 0, Qt::AlignTop);
  b->addLayout(row2);
  *below = new QLabel("...But Deny All Others.", *body);
  b->addWidget(*below);
  v->addWidget(*body);
  QCheckBox* onBox = *on;
  QRadioButton *acc = *accept, *den = *deny;
  QWidget* bodyWidget = *body;
  QLineEdit* e = *edit;
  QListWidget* l = *list;
  QLabel* bl = *below;
  connect(onBox, &QCheckBox::toggled, this, [bodyWidget, den, acc](bool checked) {
    bodyWidget->setEnabled(checked);
    // Ensures that a group that is switched on has one of the two choices made. An earlier Deny is
    // kept; with nothing chosen, Accept is taken.
    if (checked && !den->isChecked()) acc->setChecked(true);
  });
  connect(acc, &QRadioButton::toggled, this, [bl](bool a) {
    bl->setText(a ? "...But Deny All Others." : "...But Accept All Others.");
  });
  connect(addButton, &QPushButton::clicked, this, [this, add, e] {
    if (add(ToAnsi(e->text()))) ShowFiltering();
    // The input is cleared whether or not it was added.
    e->clear();
  });
  connect(del, &QPushButton::clicked, this, [l, question] {
    if (l->currentRow() < 0 || !AskYes(question)) return;
    // Removes the entry from the widget only. logic_ learns of it at the next CollectFiltering,
    // either before another add or when OK is pressed.
    delete l->takeItem(l->currentRow());
  });
  // Matches the unticked check box. toggled fires only on a change, so without this line the body
  // would start out enabled.
  bodyWidget->setEnabled(false);
  return box;
}

// The domains accepted only from given IP addresses: a list of domains, and
// the addresses of the chosen one.
QGroupBox* SmtpSetupWindow::BuildDomainIpGroup(QWidget* page) {
  // The doubled ampersand shows as a single one; alone it would mark a shortcut key.
  auto* di = new QGroupBox("Domain && IP Addresses:", page);
  auto* dl = new QHBoxLayout(di);
  auto* left = new QVBoxLayout;
  auto* r1 = new QHBoxLayout;
  diDomainEdit_ = MakeField(ObjectName("DomainIpDomainEdit"), FieldKind::kPlain, di);
  QPushButton* addDomain = MakeButton(ButtonText("Add"), ObjectName("DomainIpDomainAdd"), di);
  r1->addWidget(diDomainEdit_);
  r1->addWidget(addDomain);
  left->addLayout(r1);
  left->addWidget(new QLabel("Accept Mail From Domain:", di));
  auto* r2 = new QHBoxLayout;
  diDomains_ = new QListWidget(di);
  diDomains_->setObjectName("DomainIpDomains");
  QPushButton* delDomain = MakeButton(ButtonText("Delete"), ObjectName("DomainIpDomainDelete"), di);
  r2->addWidget(diDomains_);
  r2->addWidget(delDomain, 0, Qt::AlignTop);
  left->addLayout(r2);
  dl->addLayout(left);
  // Holds the address half in one widget, so that it can be disabled as a whole while no domain is
  // selected.
  diAddressGroup_ = new QWidget(di);
  auto* right = new QVBoxLayout(diAddressGroup_);
  right->addWidget(new QLabel("...Only If Connected From", diAddressGroup_));
  auto* r3 = new QHBoxLayout;
  diAddressEdit_ = MakeField(ObjectName("DomainIpAddressEdit"), FieldKind::kPlain, diAddressGroup_);
  QPushButton* addAddress = MakeButton(ButtonText("Add"), ObjectName("DomainIpAddressAdd"), diAddressGroup_);
  r3->addWidget(new QLabel("IP Address:", diAddressGroup_));
  r3->addWidget(diAddressEdit_);
  r3->addWidget(addAddress);
  right->addLayout(r3);
  auto* r4 = new QHBoxLayout;
  diAddresses_ = new QListWidget(diAddressGroup_);
  diAddresses_->setObjectName("DomainIpAddresses");
  QPushButton* delAddress = MakeButton(ButtonText("Delete"), ObjectName("DomainIpAddressDelete"), diAddressGroup_);
  r4->addWidget(diAddresses_);
  r4->addWidget(delAddress, 0, Qt::AlignTop);
  right->addLayout(r4);
  dl->addWidget(diAddressGroup_);

  // Makes the chosen domain the selected one in logic_ first, as the address list is then read for
  // that selection.
  connect(diDomains_, &QListWidget::currentRowChanged, this, [this](int row) {
    logic_.filtering.SelectDomainIp(row);
    ShowDomainIpAddresses();
  });
  connect(addDomain, &QPushButton::clicked, this, [this] {
    CollectFiltering();
    if (logic_.filtering.AddDomainIpDomain(ToAnsi(diDomainEdit_->text()))) ShowFiltering();
    diDomainEdit_->clear();
  });
  connect(delDomain, &QPushButton::clicked, this, [this] {
    if (diDomains_->currentRow() < 0 || !AskYes("Delete Domain Address?")) return;
    // The other two groups are collected before the deletion because ShowFiltering redraws them as
    // well. The domain and address pairs are changed directly in logic_ and need no collecting.
    CollectFiltering();
    logic_.filtering.DeleteDomainIpDomain(diDomains_->currentRow());
    ShowFiltering();
  });
  connect(addAddress, &QPushButton::clicked, this, [this] {
    // Only the address list is redrawn here, so pending changes in the other groups stay on screen
    // and need not be collected. The address goes to the domain that is selected in logic_.
    if (logic_.filtering.AddDomainIpAddress(ToAnsi(diAddressEdit_->text()))) ShowDomainIpAddresses();
    diAddressEdit_->clear();
  });
  connect(delAddress, &QPushButton::clicked, this, [this] {
    if (diAddresses_->currentRow() < 0 || !AskYes("Delete IP Address?")) return;
    logic_.filtering.DeleteDomainIpAddress(diAddresses_->currentRow());
    ShowDomainIpAddresses();
  });
  return di;
}

// Copies the IP and domain groups into logic_. The domain and address pairs are left out, since
// their handlers write to logic_ at once.
void SmtpSetupWindow::CollectFiltering() {
  AccessLists& f = logic_.filtering;
  f.ipOn = ipOn_->isChecked();
  // Derived from the Deny button, so a group in which neither button is chosen counts as Accept.
  f.ipAccept = !ipDeny_->isChecked();
  f.ips = Items(ipList_);
  f.domainOn = domainOn_->isChecked();
  f.domainAccept = !domainDeny_->isChecked();
  f.domains = Items(domainList_);
}

void SmtpSetupWindow::ShowFiltering() {
  const AccessLists& f = logic_.filtering;
  ipOn_->setChecked(f.ipOn);
  (f.ipAccept ? ipAccept_ : ipDeny_)->setChecked(true);
  ipGroup_->setEnabled(f.ipOn);
  Fill(ipList_, f.ips);
  domainOn_->setChecked(f.domainOn);
  (f.domainAccept ? domainAccept_ : domainDeny_)->setChecked(true);
  domainGroup_->setEnabled(f.domainOn);
  Fill(domainList_, f.domains);
  {
    // Without the block, clearing the list would call SelectDomainIp with -1 before
    // selectedDomainIp is read for setCurrentRow, and the selection could be lost.
    const QSignalBlocker block(diDomains_);
    Fill(diDomains_, f.DomainIpDomains());
    diDomains_->setCurrentRow(f.selectedDomainIp);
  }
  ShowDomainIpAddresses();
}

void SmtpSetupWindow::ShowDomainIpAddresses() {
  Fill(diAddresses_, logic_.filtering.AddressesOfSelected());
  diAddressGroup_->setEnabled(logic_.filtering.selectedDomainIp >= 0);
  // The index is -1 or lower when no domain is selected, and the cast would turn that into a huge
  // position, so the line is read only for a valid selection.
  if (logic_.filtering.selectedDomainIp >= 0)
    diDomains_->setToolTip(FromAnsi(logic_.filtering.domainIpLines[static_cast<std::size_t>(logic_.filtering.selectedDomainIp)]));
}

// Loads a page at its first visit only. Later visits return at once, which keeps what the user has
// typed there in the meantime.
void SmtpSetupWindow::PageShown(int index) {
  if (logic_.PageLoaded(index)) return;
  logic_.LoadPage(index);
  ShowPage(index);
}

// Copies the data of one page from logic_ into its widgets, the reverse of Collect. A field added
// to one of the two must be added to the other as well, or it will be shown without being kept or
// kept without being shown.
void SmtpSetupWindow::ShowPage(int page) {
  switch (page) {
    case kGeneralPage: {
      const GeneralPage& g = logic_.general;
      if (!logic_.IsVpn()) {
        smtpDomain_->setText(FromAnsi(g.domain));
        smtpLocalIp_->setText(FromAnsi(g.localIp));
        smtpLocalHost_->setText(FromAnsi(g.localHost));
        smtpMailServer_->setText(FromAnsi(g.mailServer));
        smtpNameServerOn_->setChecked(g.nameServerOn);
        smtpNameServer_->setText(FromAnsi(g.nameServer));
        smtpNameServer_->setEnabled(g.nameServerOn);
        Fill(gateNames_, g.gateNames);
      } else {
        displayName_->setText(FromAnsi(g.displayName));
        connectionGate_->setText(FromAnsi(g.connectionGateName));
        vpnDomain_->setText(FromAnsi(g.domain));
        vpnLocalIp_->setText(FromAnsi(g.localIp));
        vpnLocalHost_->setText(FromAnsi(g.localHost));
        listenPort_->setText(FromAnsi(g.listenPort));
        // The destination address of a VPN channel shares the mailServer field with the SMTP
        // panel's mail server. Collect uses the same mapping.
        destIp_->setText(FromAnsi(g.mailServer));
        sendPort_->setText(FromAnsi(g.sendPort));
        vpnNameServerOn_->setChecked(g.nameServerOn);
        vpnNameServer_->setText(FromAnsi(g.nameServer));
        vpnNameServer_->setEnabled(g.nameServerOn);
      }
      break;
    }
    case kDomainsPage:
      Fill(dirSync_, logic_.domains.dirSyncDomains);
      Fill(destinations_, logic_.domains.destinationDomains);
      break;
    case kPop3Page: ShowAccount(); break;
    case kSchedulerPage: scheduler_->Show(logic_.scheduler); break;
    case kDialerPage: dialer_->Show(logic_.dialer); break;
    case kFingerPage: {
      const FingerPage& f = logic_.finger;
      etrn_->setChecked(f.etrn);
      fingerHost_->setText(FromAnsi(f.host));
      fingerCmd_->setText(FromAnsi(f.command));
      fingerPort_->setText(FromAnsi(f.port));
      // setChecked doesn't fire clicked, so the labels are set here and not by the handler of the
      // check box.
      const FingerLabels l = FingerLabelsFor(f.etrn);
      fingerHostLabel_->setText(FromAnsi(l.host));
      fingerCmdLabel_->setText(FromAnsi(l.command));
      fingerPortLabel_->setText(FromAnsi(l.port));
      break;
    }
    case kAdvancedPage: {
      const AdvancedPage& a = logic_.advanced;
      senderThreads_->setText(FromAnsi(a.senderThreads));
      serverThreads_->setText(FromAnsi(a.serverThreads));
      timeOut_->setText(FromAnsi(a.timeOut));
      handling_->Show(a);
      // Repeated here because the combo box signals only a change of index. If the stored choice
      // equals the one already shown, the handler in BuildAdvanced doesn't run.
      handling_->Bounce()->setEnabled(a.deliveryFailure != 3);
      autoSender_->setChecked(a.autoSender);
      autoRecipient_->setChecked(a.autoRecipient);
      break;
    }
    case kFilteringPage: ShowFiltering(); break;
    case kTrackingPage: tracking_->Show(logic_.tracking); break;
    default: break;
  }
}

void SmtpSetupWindow::Collect() {
  GeneralPage& g = logic_.general;
  // Only the panel in use is read. Both panels write to the same fields, such as domain and
  // localIp, so reading the hidden one would replace good values with blanks.
  if (!logic_.IsVpn()) {
    g.domain = ToAnsi(smtpDomain_->text());
    g.localIp = ToAnsi(smtpLocalIp_->text());
    g.localHost = ToAnsi(smtpLocalHost_->text());
    g.mailServer = ToAnsi(smtpMailServer_->text());
    g.nameServerOn = smtpNameServerOn_->isChecked();
    g.nameServer = ToAnsi(smtpNameServer_->text());
    g.gateNames = Items(gateNames_);
  } else {
    g.displayName = ToAnsi(displayName_->text());
    g.connectionGateName = ToAnsi(connectionGate_->text());
    g.domain = ToAnsi(vpnDomain_->text());
    g.localIp = ToAnsi(vpnLocalIp_->text());
    g.localHost = ToAnsi(vpnLocalHost_->text());
    g.listenPort = ToAnsi(listenPort_->text());
    g.mailServer = ToAnsi(destIp_->text());
    g.sendPort = ToAnsi(sendPort_->text());
    g.nameServerOn = vpnNameServerOn_->isChecked();
    g.nameServer = ToAnsi(vpnNameServer_->text());
  }
  // The General, Domains and Advanced values are read without a PageLoaded check, so those pages
  // must have been loaded and shown before OK is pressed.
  logic_.domains.dirSyncDomains = Items(dirSync_);
  logic_.domains.destinationDomains = Items(destinations_);
  // A page that was never opened has only blank or starting values in its widgets, and collecting
  // it would overwrite the stored settings. Here only the current account needs storing, as the
  // others were stored when they were left.
  if (logic_.PageLoaded(kPop3Page)) StoreAccountFields();
  if (logic_.PageLoaded(kSchedulerPage)) scheduler_->Collect(logic_.scheduler);
  if (logic_.PageLoaded(kDialerPage)) dialer_->Collect(logic_.dialer);
  if (logic_.PageLoaded(kFingerPage)) {
    logic_.finger.etrn = etrn_->isChecked();
    logic_.finger.host = ToAnsi(fingerHost_->text());
    logic_.finger.command = ToAnsi(fingerCmd_->text());
    logic_.finger.port = ToAnsi(fingerPort_->text());
  }
  AdvancedPage& a = logic_.advanced;
  a.senderThreads = ToAnsi(senderThreads_->text());
  a.serverThreads = ToAnsi(serverThreads_->text());
  a.timeOut = ToAnsi(timeOut_->text());
  handling_->Collect(a);
  a.autoSender = autoSender_->isChecked();
  a.autoRecipient = autoRecipient_->isChecked();
  if (logic_.PageLoaded(kFilteringPage)) CollectFiltering();
  if (logic_.PageLoaded(kTrackingPage)) tracking_->Collect(logic_.tracking);
}

// Collect must run first, since logic_.Ok works on its own data and doesn't see the widgets. On
// refusal accepted_ is left unset, so Execute doesn't report success for a dialog that is
// cancelled afterwards.
bool SmtpSetupWindow::Ok() {
  Collect();
  if (!logic_.Ok()) return false;
  accepted_ = true;
  return true;
}

}  // namespace qor::admin::setup::channels
