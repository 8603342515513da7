/*
 * Builds the three pages of a modal form and moves values between its widgets and a PagehandPref,
 * which holds the data and decides what each command does. The constructor makes the widgets
 * first, then lets the logic open and fills the pages from it. A job command goes round in one
 * way: CollectJob copies the fields into the logic's job, the logic acts, and ShowJob refills the
 * widgets from the result. While ShowJob writes, filling_ keeps the change signals from being
 * taken for edits by the user. Nothing is stored from here; OkClick collects all three pages and
 * leaves that to the logic.
 */
#include "admin/setup/web/pagehand_pref_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <climits>

#include "core/gateway_state.h"
#include "admin/setup/common/channel_pages_form.h"
#include "admin/setup/common/setup_form.h"
#include "admin/setup/web/pagehand_pref.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// The object name is what findChild looks the field up by, so it has to stay unique within the
// dialog.
QLineEdit* Edit(const char* name) {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  SingleLineField(e);
  return e;
}

// Made without a parent: the layout it is put into hands it to the page, which then owns it.
QCheckBox* Box(const char* name, const char* caption) {
  auto* b = new QCheckBox(caption);
  b->setObjectName(name);
  return b;
}

}  // namespace

// Both references are kept, so the state and the logic must outlive the dialog. The widget
// pointers have no initial value, so the pages have to be built before any Show or Update method
// runs.
PagehandPrefDialog::PagehandPrefDialog(core::GatewayState& state, PagehandPref& logic, std::int32_t jobIndex,
                                       QWidget* parent)
    : QDialog(parent), state_(state), logic_(logic) {
  FixedDialog(this, "TPagehandPref");
  setWindowTitle(kPagehandCaption);
  PagesFrame frame = BuildPagesFrame(this, [this] { return OkClick(); }, state_, kPagehandHelp);
  tabs_ = frame.pages;
  tabs_->addTab(PreferencesPage(), "Preferences");
  dialer_ = new DialerPageForm;
  tabs_->addTab(dialer_, "Win95/NT Dialer");
  tabs_->addTab(JobsPage(), "Jobs");

  // Open fills prefs, dialer, job and the job list, so it comes before the three Show calls. The
  // page it returns is a tab index: 2 means "Jobs" only because the tabs were added in the order
  // above.
  const int page = logic_.Open(jobIndex);
  ShowPreferences();
  dialer_->Show(logic_.dialer);
  ShowJob();
  tabs_->setCurrentIndex(page);
}

QWidget* PagehandPrefDialog::PreferencesPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);

  auto* general = new QGroupBox("Updates and Limits");
  auto* g = new QFormLayout(general);
  minInt_ = new QSpinBox;
  minInt_->setObjectName("MinIntSpin");
  // A spin box stops at 99 by default and cuts larger values passed to setValue, so without this a
  // stored 120 would show, and be collected, as 99.
  minInt_->setRange(0, INT_MAX);
  minInt_->setSuffix(" min");
  webThreads_ = new QSpinBox;
  webThreads_->setObjectName("WebThreadsSpin");
  webThreads_->setRange(1, kMaxWebThreads);
  // Set by its arrows only.
  webThreads_->findChild<QLineEdit*>()->setReadOnly(true);
  totalSize_ = new QComboBox;
  totalSize_->setObjectName("TotSizeCBox");
  // The combo box has a line edit only once it is editable; before this call lineEdit() is null
  // and the lines below would crash.
  totalSize_->setEditable(true);
  totalSize_->addItems({kUnlimited, "1000"});
  totalSize_->lineEdit()->setMaxLength(15);
  SingleLineField(totalSize_->lineEdit());
  images_ = Box("ImagesCBox", "Include Images:");
  onsite_ = Box("OnsiteCBox", "Only From Specified Site:");
  domain_ = Edit("DomainEdit");
  g->addRow("Minimum Update:", minInt_);
  g->addRow("Max Number of Jobs:", webThreads_);
  g->addRow("All Pages (kb):", totalSize_);
  g->addRow(images_);
  g->addRow(onsite_);
  g->addRow("Internet/Intranet Domain:", domain_);
  v->addWidget(general);

  auto* delivery = new QGroupBox("Delivery");
  auto* d = new QGridLayout(delivery);
  mailbox_ = Box("MailboxCBox", "Job Delivered to Mailbox");
  notification_ = Box("NotificationCBox", "Notification of Changes");
  disk_ = Box("DiskCBox", "Job Delivered To Disk");
  d->addWidget(mailbox_, 0, 0, 1, 3);
  d->addWidget(notification_, 1, 0, 1, 3);
  d->addWidget(disk_, 2, 0, 1, 3);
  jobDirLabel_ = new QLabel("Job Directory:");
  jobDir_ = Edit("JobDirEdit");
  jobDir_->setMinimumWidth(260);
  jobDirButton_ = MakeButton(ButtonText("---"), ObjectName("JobDirBtn"));
  jobDirButton_->setFixedWidth(36);
  d->addWidget(jobDirLabel_, 3, 0);
  d->addWidget(jobDir_, 3, 1);
  d->addWidget(jobDirButton_, 3, 2);
  v->addWidget(delivery);
  v->addStretch();

  // The clicked signal comes from a click and not from setChecked, so ShowPreferences can fill the
  // boxes without collecting a half-filled page.
  for (QCheckBox* b : {mailbox_, notification_, disk_, images_, onsite_})
    connect(b, &QCheckBox::clicked, this, [this] { PreferenceBoxClicked(); });
  connect(jobDirButton_, &QPushButton::clicked, this, [this] {
    // The typed directory goes into prefs first, so the logic sees the field as it stands. The
    // field is rewritten only when the chooser reports a choice.
    logic_.prefs.jobDirectory = ToAnsi(jobDir_->text());
    if (logic_.ChooseJobDirectory()) jobDir_->setText(FromAnsi(logic_.prefs.jobDirectory));
  });
  return page;
}

QWidget* PagehandPrefDialog::JobsPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addLayout(JobChoiceRow());
  v->addLayout(RecipientsRow());
  v->addLayout(JobFieldsGrid());
  v->addLayout(DeliveryRow());
  v->addStretch();
  // Comes last, since it connects widgets that the four rows above have just created.
  ConnectJobCommands();
  return page;
}

// A label of the Jobs page: greyed while no job is chosen.
QLabel* PagehandPrefDialog::JobLabel(const char* text) {
  auto* l = new QLabel(text);
  // Remembered so that UpdateJobControls can grey all these labels together with their fields.
  jobLabels_.push_back(l);
  return l;
}

// The job chooser and the New Job and Save Changes buttons.
QHBoxLayout* PagehandPrefDialog::JobChoiceRow() {
  auto* top = new QHBoxLayout;
  // Not made by JobLabel: it goes grey when the list is empty, not when no job is selected.
  jobIdLabel_ = new QLabel("Job ID: ");
  jobId_ = new QComboBox;
  jobId_->setObjectName("JobCBox");
  jobId_->setMinimumWidth(200);
  newJob_ = MakeButton(ButtonText("&New Job"), ObjectName("NewJobBtn"));
  saveJob_ = MakeButton(ButtonText("&Save Changes"), ObjectName("SaveJobBtn"));
  top->addWidget(jobIdLabel_);
  top->addWidget(jobId_, 1);
  top->addWidget(newJob_);
  top->addWidget(saveJob_);
  return top;
}

// The job's recipients and the buttons that add and delete them.
QHBoxLayout* PagehandPrefDialog::RecipientsRow() {
  auto* who = new QHBoxLayout;
  auto* recipients = new QVBoxLayout;
  recipients->addWidget(JobLabel("Recipients:"));
  recipients_ = new QListWidget;
  recipients_->setObjectName("RecipientsLBox");
  recipients_->setMinimumHeight(80);
  recipients->addWidget(recipients_);
  who->addLayout(recipients, 1);
  auto* users = new QVBoxLayout;
  users->addStretch();
  addUser_ = MakeButton(ButtonText("&Add User..."), ObjectName("AddUserBtn"));
  deleteUser_ = MakeButton(ButtonText("&Delete User"), ObjectName("DeleteUserBtn"));
  users->addWidget(addUser_);
  users->addWidget(deleteUser_);
  who->addLayout(users);
  return who;
}

// Site, login, since when, interval and levels.
QGridLayout* PagehandPrefDialog::JobFieldsGrid() {
  auto* fields = new QGridLayout;
  site_ = Edit("SiteEdit");
  login_ = Edit("LoginEdit");
  password_ = Edit("PasswordEdit");
  PasswordField(password_);
  interval_ = Edit("IntervalEdit");
  levels_ = Edit("LevelsEdit");
  sinceDate_ = new QDateEdit;
  sinceDate_->setObjectName("SinceDate");
  sinceDate_->setDisplayFormat("dd.MM.yyyy");
  sinceDate_->setCalendarPopup(true);
  // The same day as the default of JobSince. The edit raises an earlier date to this one.
  sinceDate_->setMinimumDate(QDate(1980, 1, 1));
  sinceTime_ = new QTimeEdit;
  sinceTime_->setObjectName("SinceTime");
  sinceTime_->setDisplayFormat("HH:mm");
  fields->addWidget(JobLabel("Site Address:"), 0, 0);
  fields->addWidget(site_, 0, 1, 1, 3);
  fields->addWidget(JobLabel("Login Name:"), 1, 0);
  fields->addWidget(login_, 1, 1);
  fields->addWidget(JobLabel("Password:"), 1, 2);
  fields->addWidget(password_, 1, 3);
  fields->addWidget(JobLabel("Only Pages Since:"), 2, 0);
  fields->addWidget(sinceDate_, 2, 1);
  fields->addWidget(JobLabel("At"), 2, 2);
  fields->addWidget(sinceTime_, 2, 3);
  fields->addWidget(JobLabel("Interval:"), 3, 0);
  fields->addWidget(interval_, 3, 1);
  fields->addWidget(JobLabel("Levels:"), 3, 2);
  fields->addWidget(levels_, 3, 3);
  return fields;
}

// Images and site check boxes, and where the job is delivered.
QHBoxLayout* PagehandPrefDialog::DeliveryRow() {
  auto* options = new QHBoxLayout;
  auto* boxes = new QVBoxLayout;
  jobImages_ = Box("JobImagesCBox", "Include Images:");
  jobOnsite_ = Box("JobOnsiteCBox", "Only From Specified Site:");
  boxes->addWidget(jobImages_);
  boxes->addWidget(jobOnsite_);
  boxes->addStretch();
  options->addLayout(boxes);
  auto* buttons = new QVBoxLayout;
  deliverMailbox_ = new QRadioButton("Job Delivered to Mailbox:");
  deliverMailbox_->setObjectName("MailboxRBtn");
  deliverNotification_ = new QRadioButton("Notification of Changes:");
  deliverNotification_->setObjectName("NotificationRBtn");
  deliverDisk_ = new QRadioButton("Job Delivered To Disk:");
  deliverDisk_->setObjectName("DiskRBtn");
  // The group is no widget and enters no layout, so the dialog is given as its parent to own it.
  // It is exclusive from the start, which ShowJob has to suspend for a job without a delivery.
  delivery_ = new QButtonGroup(this);
  for (QRadioButton* b : {deliverMailbox_, deliverNotification_, deliverDisk_}) {
    delivery_->addButton(b);
    buttons->addWidget(b);
  }
  options->addLayout(buttons);
  return options;
}

// The job commands, and the edits that mark the shown job changed.
void PagehandPrefDialog::ConnectJobCommands() {
  // Every job command works on the fields as shown and shows the outcome.
  auto command = [this](QPushButton* button, auto act) {
    // act is captured by copy, because the local lambdas are gone by the time the button is
    // clicked.
    connect(button, &QPushButton::clicked, this, [this, act] {
      // ShowJob rewrites every field from logic_.job, so what the widgets hold must be in there
      // before the command runs.
      CollectJob();
      act();
      ShowJob();
    });
  };
  // The activated signal comes only from a choice by the user. With currentIndexChanged, the
  // clearing and refilling in ShowJob would call SelectJob again. ShowJob then sets the box to
  // whatever the logic reports as selected, even if that is not the entry picked.
  connect(jobId_, &QComboBox::activated, this, [this](int index) {
    CollectJob();
    logic_.SelectJob(index);
    ShowJob();
  });
  command(newJob_, [this] { logic_.NewJob(); });
  command(saveJob_, [this] { logic_.SaveJob(); });
  command(addUser_, [this] { logic_.AddUser(); });
  connect(deleteUser_, &QPushButton::clicked, this, [this] {
    // The row is read before ShowJob clears the list. It serves as the index into job.recipients,
    // because ShowJob adds them in that order.
    const int row = recipients_->currentRow();
    if (row < 0) return;
    CollectJob();
    logic_.DeleteUser(static_cast<std::size_t>(row));
    ShowJob();
  });
  connect(recipients_, &QListWidget::currentRowChanged, this, [this] { UpdateJobControls(); });
  // textEdited is sent for typing and not for setText, so filling these fields raises no edit.
  for (QLineEdit* e : {site_, login_, password_, interval_, levels_})
    connect(e, &QLineEdit::textEdited, this, [this] { JobEdited(); });
  // The date and time signals also come when the value is set from code; filling_ tells the two
  // apart.
  connect(sinceDate_, &QDateEdit::dateChanged, this, [this] { JobEdited(); });
  connect(sinceTime_, &QTimeEdit::timeChanged, this, [this] { JobEdited(); });
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{jobImages_, jobOnsite_, deliverMailbox_,
                                                                    deliverNotification_, deliverDisk_})
    connect(b, &QAbstractButton::clicked, this, [this] { JobEdited(); });
}

void PagehandPrefDialog::ShowPreferences() {
  const PagehandPreferences& p = logic_.prefs;
  minInt_->setValue(p.minInt);
  webThreads_->setValue(p.webThreads);
  // Sets the text instead of picking an entry, so a total that is not in the drop-down list shows
  // as well.
  totalSize_->setEditText(FromAnsi(p.totalSize));
  images_->setChecked(p.images);
  onsite_->setChecked(p.onsite);
  domain_->setText(FromAnsi(p.domain));
  mailbox_->setChecked(p.mailbox);
  notification_->setChecked(p.notification);
  disk_->setChecked(p.disk);
  jobDir_->setText(FromAnsi(p.jobDirectory));
  jobDirLabel_->setEnabled(p.disk);
  jobDir_->setEnabled(p.disk);
  jobDirButton_->setEnabled(p.disk);
}

// Copies the widgets as they are and checks nothing. It also runs at each click on a preference
// box, so prefs can change before OK.
void PagehandPrefDialog::CollectPreferences() {
  PagehandPreferences& p = logic_.prefs;
  p.minInt = minInt_->value();
  p.webThreads = webThreads_->value();
  p.totalSize = ToAnsi(totalSize_->currentText());
  p.images = images_->isChecked();
  p.onsite = onsite_->isChecked();
  p.domain = ToAnsi(domain_->text());
  p.mailbox = mailbox_->isChecked();
  p.notification = notification_->isChecked();
  p.disk = disk_->isChecked();
  p.jobDirectory = ToAnsi(jobDir_->text());
}

// The boxes must reach logic_.prefs first, as the logic answers from there. Clearing "Include
// Images:" makes prefs.images false, JobImagesEnabled() then returns false and the job's own box
// goes grey, though its tick stays.
void PagehandPrefDialog::PreferenceBoxClicked() {
  CollectPreferences();
  jobDirLabel_->setEnabled(logic_.prefs.disk);
  jobDir_->setEnabled(logic_.prefs.disk);
  jobDirButton_->setEnabled(logic_.prefs.disk);
  UpdateJobControls();
}

// Without filling_, setDate would send dateChanged and JobEdited would run CollectJob in the
// middle of filling. The time and the boxes, still those of the job shown before, would then
// overwrite logic_.job, which j refers to, and the job would count as changed.
void PagehandPrefDialog::ShowJob() {
  filling_ = true;
  jobId_->clear();
  for (const PagehandPref::Entry& e : logic_.Jobs()) jobId_->addItem(FromAnsi(e.text));
  // Adding the first item to an empty combo box makes it current, so the selection is set after
  // the loop; -1 leaves the box without a choice.
  jobId_->setCurrentIndex(logic_.Selected());
  const PagehandJob& j = logic_.job;
  // Clearing also drops the current row, so "&Delete User" stays grey until a recipient is picked
  // again.
  recipients_->clear();
  for (const std::string& r : j.recipients) recipients_->addItem(FromAnsi(r));
  site_->setText(FromAnsi(j.site));
  login_->setText(FromAnsi(j.login));
  password_->setText(FromAnsi(j.password));
  interval_->setText(FromAnsi(j.interval));
  levels_->setText(FromAnsi(j.levels));
  sinceDate_->setDate(QDate(j.since.year, j.since.month, j.since.day));
  sinceTime_->setTime(QTime(j.since.hour, j.since.minute));
  jobImages_->setChecked(j.images);
  jobOnsite_->setChecked(j.onsite);
  // None of the three may be checked: the group lets go for a moment.
  delivery_->setExclusive(false);
  deliverMailbox_->setChecked(j.delivery == Delivery::kMailbox);
  deliverNotification_->setChecked(j.delivery == Delivery::kNotification);
  deliverDisk_->setChecked(j.delivery == Delivery::kDisk);
  // From here on, a click on one button unchecks the others again.
  delivery_->setExclusive(true);
  filling_ = false;
  UpdateJobControls();
}

// With no job selected the fields belong to nothing and logic_.job is left alone. Recipients are
// not copied back, because AddUser and DeleteUser change them in the logic itself.
void PagehandPrefDialog::CollectJob() {
  if (!logic_.JobSelected()) return;
  PagehandJob& j = logic_.job;
  j.site = ToAnsi(site_->text());
  j.login = ToAnsi(login_->text());
  j.password = ToAnsi(password_->text());
  j.interval = ToAnsi(interval_->text());
  j.levels = ToAnsi(levels_->text());
  const QDate d = sinceDate_->date();
  const QTime t = sinceTime_->time();
  // The values follow the member order of JobSince: 5 March 1998 at 07:04 becomes {1998, 3, 5, 7,
  // 4}.
  j.since = {d.year(), d.month(), d.day(), t.hour(), t.minute()};
  j.images = jobImages_->isChecked();
  j.onsite = jobOnsite_->isChecked();
  // A checked button counts even when it is grey, so forbidding a delivery in the preferences does
  // not change the job's choice here.
  j.delivery = deliverMailbox_->isChecked()        ? Delivery::kMailbox
               : deliverNotification_->isChecked() ? Delivery::kNotification
               : deliverDisk_->isChecked()         ? Delivery::kDisk
                                                   : Delivery::kNone;
}

// Updates only the save button. A full ShowJob would reset the text at each key and throw the
// cursor to the end of the field.
void PagehandPrefDialog::JobEdited() {
  if (filling_) return;
  CollectJob();
  logic_.JobEdited();
  saveJob_->setEnabled(logic_.SaveEnabled());
}

// The chooser follows the list, while the fields and their labels follow the selection. "&New Job"
// is not touched, so it can be used with an empty list too.
void PagehandPrefDialog::UpdateJobControls() {
  const bool on = logic_.JobSelected();
  jobId_->setEnabled(!logic_.Jobs().empty());
  jobIdLabel_->setEnabled(!logic_.Jobs().empty());
  for (QLabel* l : jobLabels_) l->setEnabled(on);
  for (QWidget* w : std::initializer_list<QWidget*>{recipients_, site_, login_, password_, interval_, levels_,
                                                    sinceDate_, sinceTime_, addUser_})
    w->setEnabled(on);
  deleteUser_->setEnabled(on && recipients_->currentRow() >= 0);
  saveJob_->setEnabled(logic_.SaveEnabled());
  jobImages_->setEnabled(logic_.JobImagesEnabled());
  jobOnsite_->setEnabled(logic_.JobOnsiteEnabled());
  deliverMailbox_->setEnabled(logic_.DeliveryAllowed(Delivery::kMailbox));
  deliverNotification_->setEnabled(logic_.DeliveryAllowed(Delivery::kNotification));
  deliverDisk_->setEnabled(logic_.DeliveryAllowed(Delivery::kDisk));
}

// All pages are collected before Ok, which stores the preferences and the line and then saves the
// shown job. The result tells the frame whether the dialog may close.
bool PagehandPrefDialog::OkClick() {
  CollectPreferences();
  dialer_->Collect(logic_.dialer);
  CollectJob();
  const bool done = logic_.Ok();
  // Ok works on logic_.dialer, so the page is shown again to match it if the dialog stays open.
  dialer_->Show(logic_.dialer);
  return done;
}

int PagehandPrefDialog::Run() { return RunSetupDialog(this); }

}  // namespace qor::admin::setup
