/*
 * Builds the three-tab preferences window and ties its widgets to a Preferences object that holds
 * the values being edited. The constructor creates all three pages but loads and fills Gateway
 * alone; the other two are read and filled when their tab is first selected. Edits travel from
 * widget signals into the logic object, and values come back through the fill methods, which raise
 * the shared filling_ flag so that setting a widget is not taken for an edit. OK passes to the
 * logic's Save, and the last function registers the window as a setup form.
 */
#include "admin/setup/prefs/preferences_dialog.h"

#include <QButtonGroup>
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
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/forms/frame_dialog.h"
#include "admin/forms/address_dialogs.h"
#include "admin/forms/fields_form.h"
#include "core/gateway_state.h"
#include "admin/forms/select_user_dialog.h"
#include "admin/forms/setup_forms.h"
#include "admin/forms/small_dialogs.h"
#include "core/text_helpers.h"
#include "platform/qt/qt_ui.h"

// Kept outside the namespaces because Q_INIT_RESOURCE declares an external function; inside one it
// would name another symbol and fail to link.
static void InitPreferencesImages() { Q_INIT_RESOURCE(images); }

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

constexpr int kHelpContext = 110;
// Sunday comes first because the list row is used directly as the index into Preferences::days.
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// A picker button beside an address field.
QToolButton* PickerButton(const char* name) {
  // Created without a parent: the layout of the Row it is placed in hands it to that widget, which
  // then owns it.
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setIcon(QIcon(":/steer32/tree_users.png"));
  b->setToolTip("Select a User");
  return b;
}

// Packs widgets side by side into one widget, so that a form row can hold several. The margins are
// zero to keep them level with plain fields, and stretch puts the spare width at the right instead
// of widening the contents.
QWidget* Row(std::initializer_list<QWidget*> widgets, bool stretch = false) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  for (QWidget* c : widgets) h->addWidget(c);
  if (stretch) h->addStretch(1);
  return w;
}

// A read-only time field with its up and down spin buttons.
QWidget* TimeField(QLineEdit*& edit, const char* name, std::function<void(int)> step, QWidget* owner) {
  // The pointer comes in by reference so that the dialog's member is set here; FillTimes later
  // writes through it.
  edit = new QLineEdit;
  edit->setObjectName(name);
  // Read-only, so the text changes through the spin buttons and FillTimes alone and no typed time
  // has to be checked.
  edit->setReadOnly(true);
  // Sized for the longer 12-hour form, so switching the hour mode does not cut the text off.
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance("00.00pm") + 16);
  auto* spin = new QWidget;
  auto* v = new QVBoxLayout(spin);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  // Up is built first and so stands on top. The object name is the field's name plus the
  // direction, for example "PauseEndUp", and the tests find the buttons by it.
  for (int direction : {+1, -1}) {
    auto* b = new QToolButton;
    b->setObjectName(QString(name) + (direction > 0 ? "Up" : "Down"));
    b->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
    b->setFixedSize(16, 11);
    // step and direction are captured by value because they outlive this call; owner as context
    // ends the connection with the dialog.
    QObject::connect(b, &QToolButton::clicked, owner, [step, direction] { step(direction); });
    v->addWidget(b);
  }
  auto* w = Row({edit, spin});
  w->layout()->setSpacing(1);
  return w;
}

}  // namespace

// The pages must all exist before the first fill, because FillTimes writes to the time fields of
// both Gateway and Log Reports.
PreferencesDialog::PreferencesDialog(core::GatewayState& state, QWidget* parent)
    : QDialog(parent), state_(state), logic_(state) {
  InitPreferencesImages();
  FixedDialog(this, "TPreferences");
  setWindowTitle("Preferences");
  pages_ = BuildPagesFrame(this, [this] { return Ok(); }, state_, kHelpContext).pages;
  pages_->setObjectName("PageControl1");
  // The tabs are added in the order of Preferences::Page, since PageShown casts the tab index to
  // that enum.
  pages_->addTab(BuildGateway(), "Gateway");
  pages_->addTab(BuildLogReports(), "Log Reports");
  pages_->addTab(BuildAdministrator(), "QOR Administrator");

  logic_.Open();
  pages_->setCurrentIndex(0);
  FillGateway();
  // Connected last: adding the first tab already emits currentChanged, which would reach PageShown
  // before the logic is opened.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int page) { PageShown(page); });
}

// Any result other than 1 is turned into 2, so a caller has just two outcomes to handle.
int PreferencesDialog::Run() {
  int r = RunModal(this);
  return r == 1 ? 1 : 2;
}

QWidget* PreferencesDialog::BuildGateway() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* group = new QGroupBox("General:");
  auto* f = new QFormLayout(group);
  admin_ = new QLineEdit;
  admin_->setObjectName("QORAdmin");
  admin_->setMinimumWidth(280);
  QToolButton* pickAdmin = PickerButton("PickQORAdmin");
  f->addRow("Administrator Of QOR:", Row({admin_, pickAdmin}));
  copy_ = new QLineEdit;
  copy_->setObjectName("CopyAdmin");
  QToolButton* pickCopy = PickerButton("PickCopyAdmin");
  f->addRow("Always Send a Copy to:", Row({copy_, pickCopy}));
  wrap_ = new QComboBox;
  wrap_->setObjectName("Wrap");
  // The row number is stored as logic_.wrap, so the order must stay 0 "ATTACH", 1 "ON", 2 "OFF".
  wrap_->addItems({"Create an Attachment", "Insert CR/LF", "Do Nothing"});
  f->addRow("Line with More Than 78 Chars:", Row({wrap_}, true));
  zone_ = new QComboBox;
  zone_->setObjectName("TimeZone");
  // One item for each entry and in the same order, so the row is also the index into TimeZones().
  for (const TimeZoneEntry& z : TimeZones()) zone_->addItem(z.label);
  f->addRow("Time Zone:", Row({zone_}, true));
  pause_ = new QCheckBox;
  pause_->setObjectName("Pause");
  // The logic computes the new time and its text; FillTimes then copies it to the field.
  QWidget* start = TimeField(pauseStart_, "PauseStart", [this](int d) { logic_.StepPauseStart(d); FillTimes(); }, this);
  QWidget* end = TimeField(pauseEnd_, "PauseEnd", [this](int d) { logic_.StepPauseEnd(d); FillTimes(); }, this);
  // Grouped in one widget so that a single setEnabled switches both times and their spin buttons.
  pauseFields_ = Row({new QLabel("Between"), start, new QLabel("_"), end});
  f->addRow("Pause QOR Gateway:", Row({pause_, pauseFields_}, true));
  perMessage_ = new QRadioButton("Size Per Message");
  perMessage_->setObjectName("SizePerMessage");
  betweenResets_ = new QRadioButton("Size Between Resets");
  betweenResets_->setObjectName("SizeBetweenResets");
  // The shared parent makes the two radio buttons exclude each other, so watching betweenResets_
  // alone is enough: choosing the other one toggles it off.
  auto* limits = new QWidget;
  auto* lv = new QVBoxLayout(limits);
  lv->setContentsMargins(0, 0, 0, 0);
  lv->addWidget(perMessage_);
  lv->addWidget(betweenResets_);
  f->addRow("Message Size Limits:", limits);
  v->addWidget(group);
  v->addStretch(1);

  // textEdited reports typing but not setText, so the address fields need no filling_ check.
  connect(admin_, &QLineEdit::textEdited, this, [this](const QString& t) { logic_.adminAddress = ToAnsi(t); });
  connect(copy_, &QLineEdit::textEdited, this, [this](const QString& t) { logic_.copyAddress = ToAnsi(t); });
  connect(pickAdmin, &QToolButton::clicked, this, [this] { PickUser(0); });
  connect(pickCopy, &QToolButton::clicked, this, [this] { PickUser(1); });
  // Unlike textEdited, this signal also comes from setCurrentIndex, hence the filling_ check here
  // and in the handlers below.
  connect(wrap_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_) logic_.wrap = i;
  });
  connect(zone_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_) logic_.timeZone = i;
  });
  connect(pause_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) logic_.pause = on;
    // Outside the filling_ check, so the time fields follow the box even when it is set by the
    // program.
    pauseFields_->setEnabled(on);
  });
  connect(betweenResets_, &QRadioButton::toggled, this, [this](bool on) {
    if (!filling_) logic_.sizeBetweenResets = on;
  });
  return page;
}

QWidget* PreferencesDialog::BuildLogReports() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* group = new QGroupBox("Scheduler:");
  auto* f = new QFormLayout(group);
  task_ = new QComboBox;
  task_->setObjectName("Task");
  task_->addItems({"Log Files", "Statistics Report"});
  f->addRow("Task:", Row({task_}, true));
  reportTo_ = new QLineEdit;
  reportTo_->setObjectName("ReportTo");
  reportTo_->setMinimumWidth(280);
  QToolButton* pick = PickerButton("PickReportTo");
  f->addRow("Send Report To:", Row({reportTo_, pick}));
  days_ = new QListWidget;
  days_->setObjectName("WeekDays");
  for (const char* d : kDayNames) {
    auto* item = new QListWidgetItem(d, days_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // An item shows a check box once it has a check state. The itemChanged handler is connected
    // further down, so these first states do not reach the logic.
    item->setCheckState(Qt::Unchecked);
  }
  // Room for the seven rows and the frame, so that the whole week shows without scrolling.
  days_->setFixedHeight(days_->sizeHintForRow(0) * 7 + 2 * days_->frameWidth() + 4);
  days_->setMaximumWidth(160);
  f->addRow("Week Days:", days_);
  QWidget* time = TimeField(reportTime_, "StartAt", [this](int d) { logic_.StepReportTime(d); FillTimes(); }, this);
  f->addRow("Start at:", Row({time}, true));
  v->addWidget(group);
  v->addStretch(1);

  connect(task_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (filling_ || i < 0) return;
    // ChooseTask keeps the values of the task being left before it shows the other's, so FillTask
    // must come after it.
    logic_.ChooseTask(i == 1 ? Preferences::kStatTask : Preferences::kLogTask);
    FillTask();
  });
  connect(reportTo_, &QLineEdit::textEdited, this, [this](const QString& t) { logic_.reportTo = ToAnsi(t); });
  connect(pick, &QToolButton::clicked, this, [this] { PickUser(2); });
  connect(days_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (filling_) return;
    // The row is the index into days, so row 1 is Monday.
    int row = days_->row(item);
    if (row >= 0 && row < 7) logic_.days[static_cast<std::size_t>(row)] = item->checkState() == Qt::Checked;
  });
  return page;
}

QWidget* PreferencesDialog::BuildAdministrator() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* f = new QFormLayout;
  password_ = new QLineEdit;
  password_->setObjectName("Password");
  password_->setMaxLength(255);
  password_->setMinimumWidth(200);
  MaskWithX(password_);
  f->addRow("QOR Administrator Password:", Row({password_}, true));
  hour12_ = new QRadioButton("12 Hours");
  hour12_->setObjectName("Hour12");
  hour24_ = new QRadioButton("24 Hours");
  hour24_->setObjectName("Hour24");
  f->addRow("Show Time As:", Row({hour12_, hour24_}, true));
  scanning_ = new QCheckBox;
  scanning_->setObjectName("Scanning");
  f->addRow("Error Scanning:", scanning_);
  readUsers_ = new QCheckBox;
  readUsers_->setObjectName("ReadUsers");
  f->addRow("Read Users into Memory:", readUsers_);
  v->addLayout(f);
  v->addStretch(1);

  // Showing the placeholder with setText does not emit textEdited, so a stored password counts as
  // edited only when somebody types in the field.
  connect(password_, &QLineEdit::textEdited, this, [this](const QString& t) { logic_.EditPassword(ToAnsi(t)); });
  // One connection serves both buttons: when "24 Hours" is chosen this one toggles off and the
  // mode becomes 24.
  connect(hour12_, &QRadioButton::toggled, this, [this](bool on) {
    if (filling_) return;
    logic_.SetHourMode(on ? 12 : 24);
    FillTimes();
  });
  connect(scanning_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) logic_.scanning = on;
  });
  connect(readUsers_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) logic_.readUsers = on;
  });
  return page;
}

// Loads a page on its first showing. A later visit returns early, so edits already made there are
// not overwritten by stored values.
void PreferencesDialog::PageShown(int page) {
  if (page < 0 || page > 2) return;
  auto p = static_cast<Preferences::Page>(page);
  if (logic_.Loaded(p)) return;
  logic_.Show(p);
  filling_ = true;
  if (p == Preferences::kLogReports) {
    task_->setCurrentIndex(0);
  } else if (p == Preferences::kAdministrator) {
    password_->setText(FromAnsi(logic_.PasswordText()));
    (logic_.hourMode == 12 ? hour12_ : hour24_)->setChecked(true);
    scanning_->setChecked(logic_.scanning);
    readUsers_->setChecked(logic_.readUsers);
  }
  filling_ = false;
  // Called after filling_ is cleared because FillTask raises and clears the flag itself. It is
  // needed because the task handler was held off while the row was set.
  if (p == Preferences::kLogReports) FillTask();
}

void PreferencesDialog::FillGateway() {
  filling_ = true;
  admin_->setText(FromAnsi(logic_.adminAddress));
  copy_->setText(FromAnsi(logic_.copyAddress));
  // A value of -1, for a setting that matches no row, leaves the box with nothing selected; the
  // same holds for the zone.
  wrap_->setCurrentIndex(logic_.wrap);
  zone_->setCurrentIndex(logic_.timeZone);
  pause_->setChecked(logic_.pause);
  // Set directly because toggled is not emitted when the box already has the wanted state: with
  // pause off it stays unchecked and the fields would remain enabled.
  pauseFields_->setEnabled(logic_.pause);
  (logic_.sizeBetweenResets ? betweenResets_ : perMessage_)->setChecked(true);
  filling_ = false;
  FillTimes();
}

// Setting a check state emits itemChanged, so without filling_ each row would be written back to
// the logic while the list is being filled.
void PreferencesDialog::FillTask() {
  filling_ = true;
  reportTo_->setText(FromAnsi(logic_.reportTo));
  for (int d = 0; d < 7; ++d)
    days_->item(d)->setCheckState(logic_.days[static_cast<std::size_t>(d)] ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
  FillTimes();
}

// Refreshes the times of both pages together, since a change of hour mode on the administrator
// page rewrites those shown elsewhere.
void PreferencesDialog::FillTimes() {
  pauseStart_->setText(FromAnsi(logic_.pauseStart));
  pauseEnd_->setText(FromAnsi(logic_.pauseEnd));
  reportTime_->setText(FromAnsi(logic_.reportTime));
}

// The field number is 0 for the administrator, 1 for the copy address and 2 for the report
// address. The logic takes the address first and the widget is then set from it, as setText would
// not carry it back.
void PreferencesDialog::PickUser(int field) {
  SelectUserWindow picker(state_, this);
  std::int32_t user = 0;
  std::string text;
  if (picker.AskUser(1, user, text) != 1) return;
  // On false the user has no gateway address and the text stays as it was.
  if (field == 0 && logic_.TakeAdminUser(user)) admin_->setText(FromAnsi(logic_.adminAddress));
  if (field == 1 && logic_.TakeCopyUser(user)) copy_->setText(FromAnsi(logic_.copyAddress));
  // The report field is set in every case and becomes empty for a user without a gateway address.
  if (field == 2) {
    logic_.TakeReportUser(user);
    reportTo_->setText(FromAnsi(logic_.reportTo));
  }
}

// A failed write gives a code other than 0 and so false, which keeps the dialog open with the
// edits still in it.
bool PreferencesDialog::Ok() {
  return logic_.Save() == 0;
}

void InstallPreferencesForm(SetupForms& forms) {
  forms.Install(SetupForm::kPreferences, [](QWidget* parent, core::GatewayState& state, SetupFormArgs&) {
    // Each opening makes a new dialog with its own Preferences, so edits dropped by Cancel do not
    // come back the next time.
    PreferencesDialog dialog(state, parent);
    return dialog.Run();
  });
}

}  // namespace qor::admin::setup
