/*
 * Builds the statistics dialog and runs the command that opens it. Statistics1Click fills a
 * StatRec first and creates the window only when that worked; ShowStatistics then writes the
 * record into the labels and blocks until the dialog closes. The labels are the only place the
 * values are kept, so they show a snapshot: a reset works on the files and leaves the labels
 * alone, and new figures need another run of the command.
 */
#include "admin/console/statistics_form.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/forms/small_dialogs.h"
#include "core/text_helpers.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using platform::qt::FromAnsi;

namespace {

// Starts at "0", so a window that has had no SetValues call still reads sensibly. The text can be
// selected with the mouse, for copying a figure.
QLabel* Value() {
  auto* l = new QLabel("0");
  l->setMinimumWidth(160);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

}  // namespace

StatisticsWindow::StatisticsWindow(AdminState& state, QWidget* parent) : QDialog(parent), state_(state) {
  FixedDialog(this, "Statistics");
  setWindowTitle("QOR Gateway Statistics");
  // All value labels must exist before the boxes below are built: the boxes take the pointers by
  // value, and their layouts give the labels a parent that deletes them.
  for (QLabel*& l : totals_) l = Value();
  lastReset_ = Value();
  sent_ = Value();

  auto box = [](const char* title, std::initializer_list<std::pair<const char*, QLabel*>> rows) {
    auto* g = new QGroupBox(title);
    auto* f = new QFormLayout(g);
    for (const auto& [label, value] : rows) f->addRow(label, value);
    return g;
  };
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addWidget(box("General:", {{"Last Reset:", lastReset_}, {"Number of Msgs Sent:", sent_}}));
  pageLayout->addWidget(box("Local Mail:", {{"Mail Size Usage:", totals_[kStatLocal]}}));
  pageLayout->addWidget(box("Internet/Intranet:", {{"Mail Size Usage:", totals_[kStatInternet]}}));
  pageLayout->addWidget(box("MCI Mail:", {{"Mail Size Usage:", totals_[kStatMciMail]},
                                          {"Fax Size Usage:", totals_[kStatMciFax]},
                                          {"Telex Size Usage:", totals_[kStatMciTelex]},
                                          {"Postal Size Usage:", totals_[kStatMciPostal]},
                                          {"Courier Size Usage:", totals_[kStatMciCourier]}}));
  auto* tabs = new QTabWidget;
  tabs->addTab(page, "Statistics");

  // Close, Reset All, Help from the top; Enter closes, only a click resets.
  close_ = MakeButton(ButtonText("&Close"), ObjectName("CloseBtn"));
  reset_ = MakeButton(ButtonText("&Reset All"), ObjectName("ResetBtn"));
  QPushButton* help = MakeButton(ButtonText("&Help"), ObjectName("HelpBtn"));
  QBoxLayout* buttons = ButtonRow({close_, reset_, help}, Qt::Vertical);
  close_->setFocus();
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(reset_, &QPushButton::clicked, this, [this] { ResetButtonClick(); });
  connect(help, &QPushButton::clicked, this, [this] { core::ShowHelp(state_.gateway, 320); });

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(tabs);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Replaces the constructor's caption too, since the title depends on the kind and, for a single
// user or a group, on the name in rec.
void StatisticsWindow::SetValues(const StatRec& rec, int kind) {
  setWindowTitle(FromAnsi(StatisticsCaption(kind, rec.name)));
  lastReset_->setText(FromAnsi(LastResetText(rec.resetDate, state_.Records().AdminSettings.Hour)));
  sent_->setText(QString::number(rec.count));
  // StatTotal indexes both arrays, so rec.totals[t] lands in the label the constructor placed
  // under the matching heading, whatever order the boxes have on screen.
  for (int t = 0; t < kStatTotals; ++t) totals_[t]->setText(FromAnsi(KbText(rec.totals[t])));
}

int StatisticsWindow::ShowStatistics(const StatRec& rec, int kind) {
  SetValues(rec, kind);
  return RunModal(this);
}

// A failed reset shows the reason from ResetStatistics and returns before the success box. The
// dialog stays open in both cases.
void StatisticsWindow::ResetButtonClick() {
  std::string error;
  ui::BusyCursor busy;
  if (!ResetStatistics(state_.gateway, &error)) {
    ui::MessageBox(error, "QOR Administrator", ui::Icon::kStop);
    return;
  }
  ui::MessageBox(ResetDoneText(state_.gateway), "QOR Administrator", ui::Icon::kInformation);
}

bool Statistics1Click(QWidget* parent, AdminState& state, const std::vector<std::int32_t>& selectedUsers) {
  StatRec rec;
  // The same propertiesKind selects the records here and the caption below, so the two agree. On
  // false no window is made; true means only that the dialog was shown, not that anything was
  // reset.
  if (!FillStatistics(state.gateway, state.propertiesKind, state.currentGroup, selectedUsers, rec)) return false;
  StatisticsWindow w(state, parent);
  w.ShowStatistics(rec, state.propertiesKind);
  return true;
}

}  // namespace qor::admin
