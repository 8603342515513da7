/*
 * Builds three setup pages out of Qt widgets and moves their contents to and from plain page
 * structs. A page is constructed, filled by Show, changed by the administrator and read back by
 * Collect, which copies text as it stands and checks nothing. The widgets hold the only copy of
 * the edited values, so a struct stays unchanged until Collect runs. Click handlers fill in
 * suggested texts and grey out fields; Show sets the enabled state itself, because setting a check
 * box from code does not emit clicked.
 */
#include "admin/setup/common/channel_pages_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "admin/forms/fields_form.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {
// The position is the weekday index used in SchedulePage::days, so 0 is Sunday and 6 is Saturday.
// Reordering the names would attach stored check marks to other days.
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

}  // namespace

TimeField::TimeField(int hourMode, QWidget* parent) : QAbstractSpinBox(parent), hourMode_(hourMode) {
  // Blocks typing only. QAbstractSpinBox offers no steps while read-only, so the arrows work here
  // because the class overrides stepEnabled.
  setReadOnly(true);
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setMinimumWidth(90);
}

void TimeField::SetText(const std::string& text) { lineEdit()->setText(FromAnsi(text)); }

std::string TimeField::Text() const { return ToAnsi(lineEdit()->text()); }

// The displayed text is the only state: it is read, moved by the given number of steps and written
// back. A negative count steps down.
void TimeField::stepBy(int steps) { SetText(StepTimeText(Text(), steps, hourMode_)); }

SchedulerPageForm::SchedulerPageForm(const std::string& groupCaption, int hourMode, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  auto* group = new QGroupBox(FromAnsi(groupCaption), this);
  auto* form = new QFormLayout(group);
  start_ = new TimeField(hourMode, group);
  start_->setObjectName("OfficeStart");
  end_ = new TimeField(hourMode, group);
  end_->setObjectName("OfficeEnd");
  auto* hours = new QHBoxLayout;
  hours->addWidget(start_);
  hours->addWidget(new QLabel("-", group));
  hours->addWidget(end_);
  hours->addStretch();
  form->addRow("Office Hours:", hours);
  // The row layout has no parent when it is returned; addRow hands it to the form, which then owns
  // it.
  auto minutes = [&](QLineEdit* e) {
    auto* row = new QHBoxLayout;
    row->addWidget(e);
    row->addWidget(new QLabel("Minutes", group));
    row->addStretch();
    return row;
  };
  officeInt_ = MakeField(ObjectName("OfficeInt"), FieldKind::kPlain, group);
  officeInt_->setMaximumWidth(60);
  nightInt_ = MakeField(ObjectName("NightInt"), FieldKind::kPlain, group);
  nightInt_->setMaximumWidth(60);
  messages_ = MakeField(ObjectName("Messages"), FieldKind::kPlain, group);
  messages_->setMaximumWidth(60);
  form->addRow("Interval During Office Hours:", minutes(officeInt_));
  form->addRow("Interval During Night:", minutes(nightInt_));
  auto* count = new QHBoxLayout;
  count->addWidget(messages_);
  count->addWidget(new QLabel("Messages", group));
  count->addStretch();
  form->addRow("or", count);
  outer->addWidget(group, 3);

  auto* weekend = new QGroupBox("Weekend:", this);
  auto* wl = new QVBoxLayout(weekend);
  wl->addWidget(new QLabel("Weekend Days:", weekend));
  days_ = new QListWidget(weekend);
  days_->setObjectName("WeekendDays");
  // Constructing an item with the list as its parent appends it, so row d shows kDayNames[d].
  // Setting a check state, even Unchecked, is what makes Qt draw the box.
  for (const char* d : kDayNames) {
    auto* item = new QListWidgetItem(d, days_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  wl->addWidget(days_);
  outer->addWidget(weekend, 2);
}

void SchedulerPageForm::Show(const SchedulePage& page) {
  start_->SetText(page.start);
  end_->SetText(page.end);
  officeInt_->setText(FromAnsi(page.officeInt));
  nightInt_->setText(FromAnsi(page.nightInt));
  messages_->setText(FromAnsi(page.messages));
  // Relies on the constructor having added seven rows in weekday order; item(d) would be null for
  // a row that does not exist.
  for (int d = 0; d < 7; ++d)
    days_->item(d)->setCheckState(page.days[static_cast<std::size_t>(d)] ? Qt::Checked : Qt::Unchecked);
}

void SchedulerPageForm::Collect(SchedulePage& page) const {
  page.start = start_->Text();
  page.end = end_->Text();
  // The intervals and the count go back as text, so an empty or non-numeric entry reaches the page
  // struct unchanged.
  page.officeInt = ToAnsi(officeInt_->text());
  page.nightInt = ToAnsi(nightInt_->text());
  page.messages = ToAnsi(messages_->text());
  for (int d = 0; d < 7; ++d) page.days[static_cast<std::size_t>(d)] = days_->item(d)->checkState() == Qt::Checked;
}

DialerPageForm::DialerPageForm(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  use_ = new QCheckBox("Use Win95/NT Dialer with QOR", this);
  use_->setObjectName("UseDialer");
  layout->addWidget(use_);
  auto* form = new QFormLayout;
  connection_ = MakeField(ObjectName("Connection"), FieldKind::kPlain, this);
  title_ = MakeField(ObjectName("RedialTitle"), FieldKind::kPlain, this);
  pap_ = new QCheckBox("Use PAP:", this);
  pap_->setObjectName("UsePap");
  login_ = MakeField(ObjectName("Login"), FieldKind::kPlain, this);
  password_ = MakeField(ObjectName("Password"), FieldKind::kPlain, this);
  // Hides the characters on screen only; text() still returns the real password for Collect.
  password_->setEchoMode(QLineEdit::Password);
  form->addRow("Connection:", connection_);
  form->addRow("Redial Message Box Title:", title_);
  form->addRow(pap_);
  form->addRow("Login:", login_);
  form->addRow("Password:", password_);
  layout->addLayout(form);
  layout->addStretch();
  // Uses clicked rather than toggled, so the hints appear when the administrator switches the
  // dialer on and not when Show loads a page.
  connect(use_, &QCheckBox::clicked, this, [this](bool on) {
    if (on) {
      // The hint holds blanks, so if it is left in place DialerFieldRefused names "Connection:"
      // and the administrator has to enter a real name. The title hint also has a blank, but
      // titles are not checked for one.
      if (connection_->text().isEmpty()) connection_->setText(FromAnsi(kConnectionHint));
      if (title_->text().isEmpty()) title_->setText(FromAnsi(kRedialTitleHint));
    }
    Enable();
  });
  connect(pap_, &QCheckBox::clicked, this, [this] { Enable(); });
  // Both boxes start unchecked, so all five controls below the dialer box are disabled until Show
  // or a click changes that.
  Enable();
}

// Login and password need both boxes checked. Switching the dialer off leaves the PAP mark and the
// texts in place, so switching it on again brings them back.
void DialerPageForm::Enable() {
  const bool on = use_->isChecked();
  connection_->setEnabled(on);
  title_->setEnabled(on);
  pap_->setEnabled(on);
  login_->setEnabled(on && pap_->isChecked());
  password_->setEnabled(on && pap_->isChecked());
}

void DialerPageForm::Show(const DialerPage& page) {
  use_->setChecked(page.use);
  connection_->setText(FromAnsi(page.connection));
  title_->setText(FromAnsi(page.title));
  pap_->setChecked(page.pap);
  login_->setText(FromAnsi(page.login));
  password_->setText(FromAnsi(page.password));
  Enable();
}

// Disabled fields are copied too. SaveDialerPage later drops what the two check boxes switch off.
void DialerPageForm::Collect(DialerPage& page) const {
  page.use = use_->isChecked();
  page.connection = ToAnsi(connection_->text());
  page.title = ToAnsi(title_->text());
  page.pap = pap_->isChecked();
  page.login = ToAnsi(login_->text());
  page.password = ToAnsi(password_->text());
}

TrackingPageForm::TrackingPageForm(std::string channelDir, QWidget* parent)
    : QWidget(parent), channelDir_(std::move(channelDir)) {
  auto* layout = new QVBoxLayout(this);
  on_ = new QCheckBox("Enable QOR Tracking:", this);
  on_->setObjectName("EnableTracking");
  layout->addWidget(on_);
  auto* form = new QFormLayout;
  dir_ = MakeField(ObjectName("TrackingDirectory"), FieldKind::kPlain, this);
  form->addRow("Tracking Directory:", dir_);
  layout->addLayout(form);
  layout->addStretch();
  // Switching tracking off only disables the directory and keeps its text, so the default is
  // offered just when the field is empty. For a channel directory C:\GW\MAIL it is C:\GW\MAIL\LOG.
  connect(on_, &QCheckBox::clicked, this, [this](bool on) {
    dir_->setEnabled(on);
    if (on && dir_->text().isEmpty()) dir_->setText(FromAnsi(DefaultTrackingDir(channelDir_)));
  });
}

void TrackingPageForm::Show(const TrackingPage& page) {
  on_->setChecked(page.on);
  dir_->setText(FromAnsi(page.dir));
  // Needed because setChecked does not run the click handler; without it the field would keep the
  // enabled state of the page shown before.
  dir_->setEnabled(page.on);
}

void TrackingPageForm::Collect(TrackingPage& page) const {
  page.on = on_->isChecked();
  page.dir = ToAnsi(dir_->text());
}

}  // namespace qor::admin::setup
