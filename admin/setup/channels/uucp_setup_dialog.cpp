/*
 * Puts the UUCP channel's seven pages on screen and moves values between the widgets and the page
 * structs of logic_, which does the loading, checking and writing. Prepare opens the logic, builds
 * all the tabs and fills the General page; another page is loaded and shown when its tab is first
 * selected. On OK, Collect copies the widgets of the loaded pages back into the structs before
 * logic_.Ok runs. Buttons that need a rule follow the same path in small: field text into the
 * struct, a call on logic_, the result back into the field.
 */
#include "admin/setup/channels/uucp_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

#include "admin/forms/fields_form.h"
#include "admin/forms/frame_dialog.h"
#include "core/gateway_state.h"
#include "admin/forms/small_dialogs.h"
#include "admin/setup/channels/smtp_setup.h"
#include "admin/setup/common/channel_pages_form.h"
#include "core/text_helpers.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup::channels {

namespace ui = platform::ui;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// Runs a function when its widget gets the focus.
class FocusWatcher : public QObject {
 public:
  // The watcher is a child of parent, so it is deleted along with the widget it watches and needs
  // no other owner.
  FocusWatcher(QObject* parent, std::function<void()> onFocus) : QObject(parent), onFocus_(std::move(onFocus)) {}
  // Runs the function on each FocusIn and then hands the event on to the base class, so the field
  // still takes the focus normally. A rule that must act only once has to keep that state itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) onFocus_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onFocus_;
};

// Shown by the Save Script button when the script lacks the opening. The last line is what a
// finished script looks like: two pairs of quotes, then what the host sends and what is answered,
// in turn.
const char* const kDoubleQuotes =
    "It is recommended to start a login script\r"
    "with double quotes.\r"
    "Do you want QOR Admin to insert this for you?\r"
    "Example:\r"
    "\"\" \"\" ogin: $u1 word: $p1";

}  // namespace

// The logic gets the hour mode as exactly 12 or 24: a stored Hour other than 12 counts as 24.
// Build makes the same choice for the scheduler widget, and the two must agree.
UucpSetupWindow::UucpSetupWindow(core::GatewayState& state, bool fromChooser, bool savedModemFlag, bool savedIpFlag,
                                 QWidget* parent)
    : QDialog(parent),
      state_(state),
      logic_(state, fromChooser, savedModemFlag, savedIpFlag,
             state.Records.AdminSettings.Hour == 12 ? 12 : 24) {
  setObjectName("TUUCPSetup");
}

UucpSetupWindow::~UucpSetupWindow() = default;

// The order matters: Open settles which form is used and fills the general struct, Build reads the
// form for its labels and hidden parts, and ShowPage needs the widgets. The signal is connected
// last, since adding the first tab already changes the current index and would otherwise load a
// page during Build.
void UucpSetupWindow::Prepare() {
  logic_.Open();
  Build();
  ShowPage(kUucpGeneral);
  pages_->setCurrentIndex(kUucpGeneral);
  connect(pages_, &QTabWidget::currentChanged, this, [this](int i) {
    // A page is loaded once only. Loading it again on a later visit would replace what the user
    // has typed there with the stored values.
    if (logic_.PageLoaded(i)) return;
    logic_.LoadPage(i);
    ShowPage(i);
  });
}

// Returns 1 after a successful OK and 2 for every other way out, taken from accepted_ and not from
// the modal loop's result. Call it once per window, because Prepare builds the widgets.
int UucpSetupWindow::Execute() {
  Prepare();
  RunModal(this);
  return accepted_ ? 1 : 2;
}

// Escape and the window's close box also end up here, so the logic's Cancel, with its restoring of
// the chooser's mode flags, runs for them too.
void UucpSetupWindow::reject() {
  logic_.Cancel();
  QDialog::reject();
}

void UucpSetupWindow::Build() {
  setWindowTitle(FromAnsi(logic_.Caption()));
  // The frame closes the dialog only when the OK function returns true, which is how a refused
  // value keeps it open.
  PagesFrame frame = BuildPagesFrame(this, [this] { return Ok(); },
                                     [this] { core::ShowHelp(state_, state_.Records.UucpModemMode ? 170 : 180); });
  pages_ = frame.pages;
  pages_->setObjectName("Pages");
  ok_ = frame.buttons.ok;
  // Tabs must be added in the order of UucpPage, because the tab index is passed directly to
  // PageLoaded, LoadPage and ShowPage as the page number.
  pages_->addTab(BuildGeneral(), " General ");
  pages_->addTab(BuildCommunication(), "Communication");
  scheduler_ = new SchedulerPageForm("UUCP Scheduler:", state_.Records.AdminSettings.Hour == 12 ? 12 : 24, pages_);
  pages_->addTab(scheduler_, " Scheduler ");
  pages_->addTab(BuildScript(), " Login Script ");
  dialer_ = new DialerPageForm(pages_);
  pages_->addTab(dialer_, "Win95/NT Dialer");
  tracking_ = new TrackingPageForm(state_.Records.UucpSettings.Dir, pages_);
  pages_->addTab(tracking_, " Tracking ");
  pages_->addTab(BuildAdvanced(), " Advanced ");
  // The dialer tab is hidden and not left out in the modem form. Without it Tracking would move
  // from index 5 to 4 and be taken for the dialer page.
  pages_->setTabVisible(kUucpDialer, logic_.PageVisible(kUucpDialer));
  resize(600, 440);
}

QWidget* UucpSetupWindow::BuildGeneral() {
  auto* page = new QWidget;
  auto* layout = new QHBoxLayout(page);
  settingsGroup_ = new QGroupBox(logic_.IpForm() ? "UUCP/IP Settings:" : "UUCP-g Settings:", page);
  auto* form = new QFormLayout(settingsGroup_);
  domain_ = MakeField(ObjectName("Domain"), FieldKind::kPlain, settingsGroup_);
  node_ = MakeField(ObjectName("NodeName"), FieldKind::kPlain, settingsGroup_);
  user1_ = MakeField(ObjectName("UserID1"), FieldKind::kPlain, settingsGroup_);
  user2_ = MakeField(ObjectName("UserID2"), FieldKind::kPlain, settingsGroup_);
  pw1_ = MakeField(ObjectName("PW1"), FieldKind::kPlain, settingsGroup_);
  pw2_ = MakeField(ObjectName("PW2"), FieldKind::kPlain, settingsGroup_);
  pw1_->setEchoMode(QLineEdit::Password);
  pw2_->setEchoMode(QLineEdit::Password);
  tel_ = MakeField(ObjectName("Tel"), FieldKind::kPlain, settingsGroup_);
  machine_ = MakeField(ObjectName("Machine"), FieldKind::kPlain, settingsGroup_);
  // The one tel field holds a telephone number in the modem form and the server's name in the IP
  // form; only its label differs.
  telLabel_ = new QLabel(logic_.IpForm() ? "UUCP Mail Server" : "Telephone Number:", settingsGroup_);
  form->addRow("Internet Domain:", domain_);
  form->addRow("Node Name:", node_);
  form->addRow("Login Name #1:", user1_);
  form->addRow("#2:", user2_);
  form->addRow("Password #1:", pw1_);
  form->addRow("#2:", pw2_);
  form->addRow(telLabel_, tel_);
  form->addRow("Provider's Host Name:", machine_);
  layout->addWidget(settingsGroup_, 3);

  auto* gates = new QGroupBox("Internet (UUCP) Gatename:", page);
  auto* gl = new QVBoxLayout(gates);
  gateNames_ = new QListWidget(gates);
  gateNames_->setObjectName("GateNames");
  gl->addWidget(gateNames_);
  QPushButton* add = MakeButton(ButtonText("&Add..."), ObjectName("GateNamesAdd"), gates);
  gateDelete_ = MakeButton(ButtonText("&Delete"), ObjectName("GateNamesDelete"), gates);
  gateDelete_->setEnabled(false);
  auto* row = new QHBoxLayout;
  row->addWidget(add);
  row->addWidget(gateDelete_);
  gl->addLayout(row);
  layout->addWidget(gates, 2);
  connect(gateNames_, &QListWidget::itemClicked, this, [this] { gateDelete_->setEnabled(true); });
  connect(add, &QPushButton::clicked, this, [this] {
    InputDialog d;
    d.Title = "UUCP";
    d.Caption = "Enter a UUCP Gatename:";
    // Cancel and an empty name both leave the list as it was. The new name exists only in the
    // widget until Collect rebuilds the struct's list.
    if (d.Execute(this) && !d.Text.empty()) gateNames_->addItem(FromAnsi(d.Text));
  });
  connect(gateDelete_, &QPushButton::clicked, this, [this] {
    // takeItem hands ownership of the item to the caller, so it has to be deleted here. The button
    // is then disabled until an entry is clicked again, so a second press can't remove the
    // neighbour that became current.
    if (gateNames_->currentRow() >= 0) delete gateNames_->takeItem(gateNames_->currentRow());
    gateDelete_->setEnabled(false);
  });
  return page;
}

QWidget* UucpSetupWindow::BuildCommunication() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  portLabel_ = new QLabel(logic_.IpForm() ? "UUCP Port:" : "Communication Port:", page);
  port_ = new QComboBox(page);
  port_->setObjectName("Port");
  // One combo box serves two settings. In the IP form its text is the port, with 540 offered but
  // others allowed; in the modem form only its index counts, so "COM 3" is index 2, as comm.port
  // expects.
  if (logic_.IpForm()) {
    port_->setEditable(true);
    port_->addItem("540");
  } else {
    for (int n = 1; n <= 6; ++n) port_->addItem(QString("COM %1").arg(n));
  }
  form->addRow(portLabel_, port_);
  layout->addLayout(form);

  // The modem rows and the SMTP group are built in both forms and the one that doesn't apply is
  // hidden below. The pointers are therefore valid either way, but ShowPage and Collect still
  // choose their fields by IpForm.
  modemRows_ = new QWidget(page);
  auto* mf = new QFormLayout(modemRows_);
  mf->setContentsMargins(0, 0, 0, 0);
  baud_ = new QComboBox(modemRows_);
  baud_->setObjectName("Baud");
  // The entries keep the order of kBaudRates because comm.baud is an index into it: 19200 is entry
  // 3.
  for (std::string_view b : kBaudRates) baud_->addItem(FromAnsi(b));
  modems_ = new QComboBox(modemRows_);
  modems_->setObjectName("Modems");
  init_ = MakeField(ObjectName("Init"), FieldKind::kPlain, modemRows_);
  mf->addRow("Modem Speed:", baud_);
  mf->addRow("Modem:", modems_);
  mf->addRow("Initialization String:", init_);
  layout->addWidget(modemRows_);
  // The activated signal comes from a user's choice only, so filling the list in ShowPage doesn't
  // apply the modem rule. The typed string goes into the struct first so the rule works on the
  // current text.
  connect(modems_, &QComboBox::activated, this, [this](int i) {
    logic_.comm.init = ToAnsi(init_->text());
    logic_.ModemChosen(i);
    init_->setText(FromAnsi(logic_.comm.init));
  });

  smtpGroup_ = new QGroupBox(page);
  auto* sg = new QFormLayout(smtpGroup_);
  useSmtp_ = new QCheckBox("Use SMTP for Outgoing Mail:", smtpGroup_);
  useSmtp_->setObjectName("UseSmtp");
  nameServerOn_ = new QCheckBox("Name Server:", smtpGroup_);
  nameServerOn_->setObjectName("NameServerOn");
  nameServer_ = MakeField(ObjectName("NameServer"), FieldKind::kPlain, smtpGroup_);
  smtpServerLabel_ = new QLabel("SMTP Mail Server:", smtpGroup_);
  smtpServer_ = MakeField(ObjectName("SmtpMailServer"), FieldKind::kPlain, smtpGroup_);
  sg->addRow(useSmtp_);
  sg->addRow(nameServerOn_, nameServer_);
  sg->addRow(smtpServerLabel_, smtpServer_);
  layout->addWidget(smtpGroup_);
  layout->addStretch();
  // Without SMTP the name server box, its field and the mail server are all disabled. With SMTP
  // on, the mail server is open at once, but the name server field also needs its own box checked.
  auto enable = [this] {
    const bool smtp = useSmtp_->isChecked();
    nameServerOn_->setEnabled(smtp);
    nameServer_->setEnabled(smtp && nameServerOn_->isChecked());
    smtpServerLabel_->setEnabled(smtp);
    smtpServer_->setEnabled(smtp);
  };
  connect(useSmtp_, &QCheckBox::toggled, this, enable);
  connect(nameServerOn_, &QCheckBox::toggled, this, enable);
  // Entering the field may copy the UUCP server into it. Both texts are passed over first, because
  // a server just typed on the General page is otherwise not in the struct until Collect runs at
  // OK.
  smtpServer_->installEventFilter(new FocusWatcher(smtpServer_, [this] {
    logic_.general.tel = ToAnsi(tel_->text());
    logic_.comm.smtpMailServer = ToAnsi(smtpServer_->text());
    logic_.EnterSmtpMailServer();
    smtpServer_->setText(FromAnsi(logic_.comm.smtpMailServer));
  }));
  modemRows_->setVisible(!logic_.IpForm());
  smtpGroup_->setVisible(logic_.IpForm());
  // Sets the starting state by hand: toggled isn't sent when ShowPage sets a box to the value it
  // already has.
  enable();
  return page;
}

QWidget* UucpSetupWindow::BuildScript() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  providers_ = new QComboBox(page);
  providers_->setObjectName("Providers");
  form->addRow("Internet Provider:", providers_);
  script_ = MakeField(ObjectName("LoginScript"), FieldKind::kPlain, page);
  form->addRow("Login Script:", script_);
  hostSends_ = new QComboBox(page);
  hostSends_->setObjectName("HostSends");
  hostSends_->setEditable(true);
  hostSends_->addItems({"ogin:", "name:", "word:"});
  // Adding items to an empty combo box selects the first one. Index -1 leaves the field blank, so
  // Add doesn't pick up "ogin:" without a choice; the same goes for the answers below.
  hostSends_->setCurrentIndex(-1);
  qorSends_ = new QComboBox(page);
  qorSends_->setObjectName("QorSends");
  qorSends_->setEditable(true);
  qorSends_->addItems({"$u1", "$u2", "$p1", "$p2", "$m"});
  qorSends_->setCurrentIndex(-1);
  form->addRow("Host Machine Sends:", hostSends_);
  form->addRow("QOR Sends:", qorSends_);
  layout->addLayout(form);
  auto* row = new QHBoxLayout;
  QPushButton* add = MakeButton(ButtonText("&Add"), ObjectName("ScriptAdd"), page);
  saveScript_ = MakeButton(ButtonText("&Save Script..."), ObjectName("SaveScript"), page);
  row->addWidget(add);
  row->addWidget(saveScript_);
  row->addStretch();
  layout->addLayout(row);
  layout->addStretch();
  connect(script_, &QLineEdit::textChanged, this, [this](const QString& t) { saveScript_->setEnabled(!t.isEmpty()); });
  // The script as typed is copied in before the pair is added, so hand edits made since the last
  // press aren't lost.
  connect(add, &QPushButton::clicked, this, [this] {
    logic_.login.script = ToAnsi(script_->text());
    logic_.AddToScript(ToAnsi(hostSends_->currentText()), ToAnsi(qorSends_->currentText()));
    script_->setText(FromAnsi(logic_.login.script));
    hostSends_->setCurrentIndex(-1);
    // The edit text is cleared as well as the index, because a word typed by hand need not match
    // any list entry.
    hostSends_->setEditText("");
    qorSends_->setCurrentIndex(-1);
    qorSends_->setEditText("");
  });
  connect(providers_, &QComboBox::activated, this, [this](int i) {
    logic_.ProviderChosen(i);
    script_->setText(FromAnsi(logic_.login.script));
  });
  connect(saveScript_, &QPushButton::clicked, this, [this] {
    InputDialog d;
    d.Title = "Save Login Script";
    d.Caption = "Enter Name of Internet Service Provider:";
    d.Text = logic_.ProviderName();
    // Leaving the name box by Cancel changes neither the script nor the working copy of the
    // providers.
    if (!d.Execute(this)) return;
    logic_.login.script = ToAnsi(script_->text());
    bool opening = false;
    // The question is asked only when the opening is missing. Answering Yes to a script of "ogin:
    // $u1" saves it with the two empty pairs in front; No saves it as typed.
    if (!logic_.ScriptHasOpening())
      opening = ui::MessageBox(kDoubleQuotes, "Double Quotes", ui::Icon::kQuestion, ui::Buttons::kYesNo) == ui::kIdYes;
    logic_.SaveScript(d.Text, opening);
    const QSignalBlocker block(providers_);
    // Saving may have added a provider, so the list is rebuilt from the struct and the logic's
    // selection taken over. The script is shown again because the opening may have been put in
    // front.
    providers_->clear();
    for (const std::string& p : logic_.login.providers) providers_->addItem(FromAnsi(p));
    providers_->setCurrentIndex(logic_.login.provider);
    script_->setText(FromAnsi(logic_.login.script));
  });
  return page;
}

QWidget* UucpSetupWindow::BuildAdvanced() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  // The form object is kept in a member because ShowPage and Collect reach the page's values
  // through it after this function has returned.
  handling_ = std::make_unique<MessageHandlingForm>(page);
  layout->addWidget(handling_->MessageGroup());
  layout->addWidget(handling_->FailureGroup());
  layout->addStretch();
  return page;
}

// Copies one page from its struct to the widgets. The logic must have loaded that page before, or
// the struct's defaults are shown.
void UucpSetupWindow::ShowPage(int page) {
  switch (page) {
    case kUucpGeneral: {
      const UucpGeneralPage& g = logic_.general;
      domain_->setText(FromAnsi(g.domain));
      node_->setText(FromAnsi(g.nodeName));
      user1_->setText(FromAnsi(g.user1));
      user2_->setText(FromAnsi(g.user2));
      pw1_->setText(FromAnsi(g.password1));
      pw2_->setText(FromAnsi(g.password2));
      tel_->setText(FromAnsi(g.tel));
      machine_->setText(FromAnsi(g.machine));
      gateNames_->clear();
      for (const std::string& n : g.gateNames) gateNames_->addItem(FromAnsi(n));
      break;
    }
    case kUucpCommunication: {
      const UucpCommPage& c = logic_.comm;
      if (logic_.IpForm()) {
        port_->setEditText(FromAnsi(c.ipPort));
        useSmtp_->setChecked(c.useSmtp);
        nameServerOn_->setChecked(c.nameServerOn);
        nameServer_->setText(FromAnsi(c.nameServer));
        smtpServer_->setText(FromAnsi(c.smtpMailServer));
      } else {
        port_->setCurrentIndex(c.port);
        baud_->setCurrentIndex(c.baud);
        // The list is filled before the index is set, since an index without an entry can't be
        // selected. An index of -1 leaves the box blank when no modem is chosen.
        modems_->clear();
        for (const std::string& m : c.modems) modems_->addItem(FromAnsi(m));
        modems_->setCurrentIndex(c.modem);
        init_->setText(FromAnsi(c.init));
      }
      break;
    }
    case kUucpScheduler: scheduler_->Show(logic_.scheduler); break;
    case kUucpLoginScript: {
      providers_->clear();
      for (const std::string& p : logic_.login.providers) providers_->addItem(FromAnsi(p));
      providers_->setCurrentIndex(logic_.login.provider);
      script_->setText(FromAnsi(logic_.login.script));
      // Set directly because textChanged isn't sent when an empty script is put into an already
      // empty field, and the button starts out enabled.
      saveScript_->setEnabled(!logic_.login.script.empty());
      break;
    }
    case kUucpDialer: dialer_->Show(logic_.dialer); break;
    case kUucpTracking: tracking_->Show(logic_.tracking); break;
    case kUucpAdvanced: handling_->Show(logic_.advanced); break;
    default: break;
  }
}

// General is copied without a check because Prepare has always shown it. The other pages are
// copied only when loaded, as unvisited widgets hold no real values: the speed box would give
// index 0, 1200, over the struct's default of 2, 9600.
void UucpSetupWindow::Collect() {
  UucpGeneralPage& g = logic_.general;
  g.domain = ToAnsi(domain_->text());
  g.nodeName = ToAnsi(node_->text());
  g.user1 = ToAnsi(user1_->text());
  g.user2 = ToAnsi(user2_->text());
  g.password1 = ToAnsi(pw1_->text());
  g.password2 = ToAnsi(pw2_->text());
  g.tel = ToAnsi(tel_->text());
  g.machine = ToAnsi(machine_->text());
  g.gateNames.clear();
  for (int i = 0; i < gateNames_->count(); ++i) g.gateNames.push_back(ToAnsi(gateNames_->item(i)->text()));
  if (logic_.PageLoaded(kUucpCommunication)) {
    UucpCommPage& c = logic_.comm;
    if (logic_.IpForm()) {
      c.ipPort = ToAnsi(port_->currentText());
      c.useSmtp = useSmtp_->isChecked();
      c.nameServerOn = nameServerOn_->isChecked();
      c.nameServer = ToAnsi(nameServer_->text());
      c.smtpMailServer = ToAnsi(smtpServer_->text());
    } else {
      c.port = port_->currentIndex();
      c.baud = baud_->currentIndex();
      c.modem = modems_->currentIndex();
      c.init = ToAnsi(init_->text());
    }
  }
  if (logic_.PageLoaded(kUucpScheduler)) scheduler_->Collect(logic_.scheduler);
  if (logic_.PageLoaded(kUucpLoginScript)) {
    logic_.login.provider = providers_->currentIndex();
    logic_.login.script = ToAnsi(script_->text());
  }
  if (logic_.PageLoaded(kUucpDialer)) dialer_->Collect(logic_.dialer);
  if (logic_.PageLoaded(kUucpTracking)) tracking_->Collect(logic_.tracking);
  if (logic_.PageLoaded(kUucpAdvanced)) handling_->Collect(logic_.advanced);
}

// Collect has to come first, since the logic checks and writes the structs and not the widgets.
// After a failure accepted_ stays false, so a later Cancel still makes Execute return 2.
bool UucpSetupWindow::Ok() {
  Collect();
  if (!logic_.Ok()) return false;
  accepted_ = true;
  return true;
}

}  // namespace qor::admin::setup::channels
