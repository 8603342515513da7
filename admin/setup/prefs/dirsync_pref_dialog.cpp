/*
 * Shows a DirSyncPref in two tabs and moves values between it and the widgets. The constructor
 * builds both pages, then opens the logic and fills General; Export is filled when its tab first
 * becomes current. Ticks and typed text stay in the widgets until Ok, or a change of module on
 * Export, collects them into the logic object. The start time goes the other way: the spin buttons
 * change it in the logic object and the field only displays it.
 */
#include "admin/setup/prefs/dirsync_pref_dialog.h"

#include <QDialogButtonBox>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/gateway_state.h"
#include "admin/forms/select_user_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "admin/setup/common/setup_form.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

}  // namespace

DirSyncPrefDialog::DirSyncPrefDialog(core::GatewayState& state, QWidget* parent)
    : QDialog(parent), state_(state), logic_(state) {
  setObjectName("TDirSyncPref");
  setWindowTitle("Directory Synchronization Properties");
  PagesFrame frame = BuildPagesFrame(this, [this] { return Ok(); }, state, 150);
  pages_ = frame.pages;
  // The tab positions have to match DirSyncPref::Page, as the handler below compares the tab index
  // with kExport.
  pages_->addTab(GeneralPage(), "General");
  pages_->addTab(ExportPage(), "Export");

  // Export is filled the first time it is shown; General at the opening.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == DirSyncPref::kExport && !logic_.Loaded(DirSyncPref::kExport)) ShowExport();
  });
  platform::ui::BusyCursor busy;
  // Open comes before ShowGeneral, which copies the fields that Open loads.
  logic_.Open();
  ShowGeneral();
}

QWidget* DirSyncPrefDialog::GeneralPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* included = new QGroupBox("Included in QOR Directory Sync:", page);
  auto* grid = new QGridLayout(included);
  // Six boxes fill three rows and two columns downwards, so box 4 lands in row 1, column 1. They
  // start hidden, and ShowGeneral reveals one for each module in the table, which leaves the sixth
  // hidden.
  for (int i = 0; i < 6; ++i) {
    modules_[static_cast<std::size_t>(i)] = new QCheckBox(included);
    modules_[static_cast<std::size_t>(i)]->setVisible(false);
    grid->addWidget(modules_[static_cast<std::size_t>(i)], i % 3, i / 3);
  }
  v->addWidget(included);

  auto* scheduler = new QGroupBox("Scheduler:", page);
  auto* g = new QGridLayout(scheduler);
  g->addWidget(new QLabel("Send Report To:", scheduler), 0, 0);
  auto* report = new QHBoxLayout;
  reportTo_ = new QLineEdit(scheduler);
  reportTo_->setMinimumWidth(260);
  userButton_ = new QToolButton(scheduler);
  userButton_->setIcon(QIcon(":/steer32/tree_users.png"));
  userButton_->setToolTip("Select a User");
  report->addWidget(reportTo_);
  report->addWidget(userButton_);
  g->addLayout(report, 0, 1);
  g->addWidget(new QLabel("Week Days:", scheduler), 1, 0, Qt::AlignTop);
  days_ = new QListWidget(scheduler);
  for (const char* day : kDays) {
    auto* item = new QListWidgetItem(day, days_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // Room for all seven days without scrolling. The row height is measured from the first item, so
  // the list has to be filled before this.
  days_->setFixedHeight(days_->sizeHintForRow(0) * 7 + 2 * days_->frameWidth() + 4);
  g->addWidget(days_, 1, 1);
  g->addWidget(new QLabel("Start at:", scheduler), 2, 0);
  auto* start = new QHBoxLayout;
  start->setSpacing(1);
  startAt_ = new QLineEdit(scheduler);
  startAt_->setReadOnly(true);
  // Wide enough for the longest text of the 12-hour mode.
  startAt_->setFixedWidth(startAt_->fontMetrics().horizontalAdvance("00.00pm") + 16);
  start->addWidget(startAt_);
  auto* spin = new QVBoxLayout;
  spin->setSpacing(0);
  // Walks over the addresses of the two members, so one loop both creates the buttons and tells
  // which of them gets the up arrow.
  for (QToolButton** b : {&startUp_, &startDown_}) {
    *b = new QToolButton(scheduler);
    (*b)->setArrowType(b == &startUp_ ? Qt::UpArrow : Qt::DownArrow);
    (*b)->setFixedSize(16, 11);
    spin->addWidget(*b);
  }
  start->addLayout(spin);
  start->addStretch();
  g->addLayout(start, 2, 1);
  connect(startUp_, &QToolButton::clicked, this, [this] {
    logic_.StepStart(+1);
    ShowStart();
  });
  connect(startDown_, &QToolButton::clicked, this, [this] {
    logic_.StepStart(-1);
    ShowStart();
  });
  v->addWidget(scheduler);
  v->addStretch();

  connect(userButton_, &QToolButton::clicked, this, [this] {
    std::int32_t user = 0;
    std::string text;
    SelectUserWindow picker(state_, this);
    // Any result but 1 leaves the report address as it was.
    if (picker.AskUser(1, user, text) != 1) return;
    logic_.TakeReportUser(user);
    // Ok reads the address back from this field, so the choice would be lost if only the logic
    // object had it.
    reportTo_->setText(FromAnsi(logic_.reportTo));
  });
  return page;
}

QWidget* DirSyncPrefDialog::ExportPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addWidget(new QLabel("This is only for QOR installation where there is more", page));
  v->addWidget(new QLabel("than one QOR LAN Connection module installed.", page));
  auto* group = new QGroupBox("Export Properties:", page);
  auto* g = new QGridLayout(group);
  g->addWidget(new QLabel("Installed QOR LAN Modules:", group), 0, 0);
  installed_ = new QListWidget(group);
  g->addWidget(installed_, 1, 0);
  g->addWidget(new QLabel(">>Export To >>", group), 1, 1);
  targets_ = new QListWidget(group);
  g->addWidget(targets_, 1, 2);
  v->addWidget(group);
  v->addStretch();
  connect(installed_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Filling the list also moves its current row, and a cleared list reports row -1; neither is a
    // choice of the administrator.
    if (filling_ || row < 0) return;
    // The target list still shows the previous module here. Its ticks have to be in the logic
    // object before ShowTargets there stores them and moves on to the new row.
    CollectTicks();
    logic_.ShowTargets(row);
    ShowTargets();
  });
  return page;
}

// Copies the loaded values into the widgets and overwrites what they held, so it belongs after a
// load and not in the middle of editing.
void DirSyncPrefDialog::ShowGeneral() {
  for (int m = 0; m < kDirSyncModules; ++m) {
    QCheckBox* box = modules_[static_cast<std::size_t>(m)];
    box->setText(DirSyncModules()[static_cast<std::size_t>(m)].listText);
    box->setVisible(true);
    box->setChecked(logic_.included[static_cast<std::size_t>(m)]);
  }
  reportTo_->setText(FromAnsi(logic_.reportTo));
  ShowStart();
  for (int d = 0; d < 7; ++d)
    days_->item(d)->setCheckState(logic_.days[static_cast<std::size_t>(d)] ? Qt::Checked : Qt::Unchecked);
}

void DirSyncPrefDialog::ShowExport() {
  // Keeps the row handler quiet while the module list is rebuilt and its row set, so the targets
  // are drawn once, by the call at the end.
  filling_ = true;
  logic_.LoadExport();
  installed_->clear();
  for (const DirSyncModule& m : DirSyncModules()) installed_->addItem(m.listText);
  // LoadExport has already chosen module 0, and the list follows it.
  installed_->setCurrentRow(logic_.Shown());
  filling_ = false;
  ShowTargets();
}

// Rebuilds the check list in the order of Targets, so that row i of the widget is entry i of
// Targets and Ticks. CollectTicks depends on that match.
void DirSyncPrefDialog::ShowTargets() {
  targets_->clear();
  for (std::size_t i = 0; i < logic_.Targets().size(); ++i) {
    auto* item = new QListWidgetItem(DirSyncModules()[static_cast<std::size_t>(logic_.Targets()[i])].listText, targets_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(logic_.Ticks()[i] ? Qt::Checked : Qt::Unchecked);
  }
}

void DirSyncPrefDialog::CollectTicks() {
  for (int i = 0; i < targets_->count(); ++i) logic_.Tick(i, targets_->item(i)->checkState() == Qt::Checked);
}

// Gathers the widgets into the logic object and saves. The start time is not read back, because
// the spin buttons have already changed it there. The result is true only when every write
// succeeded.
bool DirSyncPrefDialog::Ok() {
  platform::ui::BusyCursor busy;
  for (int m = 0; m < kDirSyncModules; ++m)
    logic_.included[static_cast<std::size_t>(m)] = modules_[static_cast<std::size_t>(m)]->isChecked();
  logic_.reportTo = ToAnsi(reportTo_->text());
  for (int d = 0; d < 7; ++d) logic_.days[static_cast<std::size_t>(d)] = days_->item(d)->checkState() == Qt::Checked;
  // Without a loaded Export page there are no rows to collect, and Save leaves that page out.
  if (logic_.Loaded(DirSyncPref::kExport)) CollectTicks();
  return logic_.Save() == 0;
}

void DirSyncPrefDialog::ShowStart() { startAt_->setText(FromAnsi(logic_.StartText())); }

// Reduces the dialog's result to two values: 1 for OK and 2 for any other way of closing.
int DirSyncPrefDialog::Run() { return RunModal(this) == 1 ? 1 : 2; }

}  // namespace qor::admin::setup
