/*
 * Builds the modeless search window and runs its searches into the main window's list. Showing it
 * resets the choices and disables the main window's find commands; hiding it enables them again,
 * so the two event handlers must stay a pair. Search() turns the fields into a query, marks the
 * shared AdminState as holding search results through searchKey, empties the list and then fills
 * it. The main window's own functions at the end create the form once and reuse it for each
 * showing.
 */
#include "admin/console/find_user_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "admin/console/admin_state.h"
#include "admin/console/main_window.h"
#include "admin/console/user_search.h"
#include "admin/forms/frame_dialog.h"
#include "core/text_helpers.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin {

using platform::qt::ToAnsi;

FindUserWindow::FindUserWindow(AdminMainWindow& main) : QDialog(&main), main_(main) {
  FixedDialog(this, "TFindTheUser");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowTitle("Find User");
  setModal(false);

  auto* label1 = new QLabel("Search For User...");
  edit_ = new QLineEdit;
  edit_->setObjectName("Edit1");
  edit_->setMinimumWidth(260);
  label1->setBuddy(edit_);
  all_ = new QRadioButton("...in All Groups.");
  all_->setObjectName("RadioButton1");
  current_ = new QRadioButton("...in Current Group.");
  current_->setObjectName("RadioButton2");
  auto* label2 = new QLabel("Options:");
  options_ = new QComboBox;
  options_->setObjectName("SearchOptionsCB");
  // Search() hands the index of the chosen entry to the query as its option, so the order here is
  // part of the search's meaning: "Post Offices" is 4.
  for (const char* o : {"Last Name", "First Name", "Internet Address", "QOR Address", "Post Offices"})
    options_->addItem(o);
  label2->setBuddy(options_);

  auto* fields = new QGridLayout;
  fields->addWidget(label1, 0, 0, 1, 2);
  fields->addWidget(edit_, 1, 0, 1, 2);
  fields->addWidget(all_, 2, 0, 1, 2);
  fields->addWidget(current_, 3, 0, 1, 2);
  fields->addWidget(label2, 4, 0);
  fields->addWidget(options_, 4, 1);
  fields->setColumnStretch(1, 1);

  search_ = MakeButton(ButtonText("&Search"), ObjectName("SearchButton"));
  close_ = MakeButton(ButtonText("&Close"), ObjectName("CloseButton"));
  QBoxLayout* buttons = ButtonRow({search_, close_}, Qt::Vertical);

  auto* top = new QHBoxLayout(this);
  top->addLayout(fields, 1);
  top->addSpacing(6);
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetFixedSize);

  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) { search_->setEnabled(!t.isEmpty()); });
  connect(search_, &QPushButton::clicked, this, [this] { Search(); });
  // Close and Esc hide the window; it lives on for the next showing.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, [this] { core::ShowHelp(main_.State().gateway, 120); });
}

// The command and the "FindUserBtn" action are switched together; either may be absent, hence the
// null checks.
void FindUserWindow::SetMainCommandsEnabled(bool enabled) {
  if (QAction* a = main_.Command(AdminMainWindow::kCmdFindUser)) a->setEnabled(enabled);
  if (auto* button = main_.findChild<QAction*>("FindUserBtn")) button->setEnabled(enabled);
}

// The choice moves to all groups before the button is disabled, so a disabled button is not left
// as the checked one.
void FindUserWindow::SetCurrentGroupAllowed(bool allowed) {
  if (!allowed && current_->isChecked()) all_->setChecked(true);
  current_->setEnabled(allowed);
}

void FindUserWindow::showEvent(QShowEvent* event) {
  SetMainCommandsEnabled(false);
  all_->setChecked(true);
  SetCurrentGroupAllowed(main_.SelectedNode() == NodeId::kGroup);
  options_->setCurrentIndex(0);
  search_->setEnabled(false);
  edit_->setFocus();
  QDialog::showEvent(event);
}

// Every way of hiding the window passes here, Close and Esc included, so the commands come back
// without a call from the button handlers.
void FindUserWindow::hideEvent(QHideEvent* event) {
  SetMainCommandsEnabled(true);
  QDialog::hideEvent(event);
}

void FindUserWindow::Search() {
  AdminState& s = main_.State();
  UserSearchQuery q;
  q.text = ToAnsi(edit_->text());
  q.option = options_->currentIndex();
  // The enabled state counts as well as the check mark: under a node that is no group the search
  // covers all groups.
  q.currentGroupOnly = current_->isChecked() && current_->isEnabled();
  q.currentGroup = s.currentGroup;
  // While the key is set the list holds search results; a text of blanks
  // alone (which matches everyone) is kept as one blank so that it counts.
  std::string key = SearchKeyOf(q.text);
  s.searchKey = key.empty() ? std::string(1, ' ') : std::move(key);
  // Empties the list after the key is set and before the search, so if SearchUsers fails the rows
  // of an earlier search are gone and the status text is blank.
  main_.ShowSearchResults({}, "");
  UserListData results;
  if (!SearchUsers(s.gateway, q, results)) return;
  // Taken before the rows are moved away; afterwards results could no longer be relied on for the
  // count.
  std::size_t count = results.rows.size();
  main_.ShowSearchResults(std::move(results), SearchStatusText(count));
}

// The main window's side: made hidden at the first tick, never freed before
// the window goes.
void AdminMainWindow::CreateFindForm() {
  // The main window is passed on as the Qt parent, which deletes the form along with itself.
  if (!findForm_) findForm_ = new FindUserWindow(*this);
}

void AdminMainWindow::ShowFindForm() {
  // Makes the command work even before the first timer tick has created the form.
  CreateFindForm();
  findForm_->show();
  findForm_->raise();
  findForm_->activateWindow();
}

}  // namespace qor::admin
