// The main window's Edit menu commands: Properties, Delete, Create New and
// Move Users: the window side of properties_dispatcher, item_delete and
// move_users.
#include <QAction>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QTreeWidget>

#include "admin/console/address_dialogs.h"
#include "admin/console/group_profile_dialog.h"
#include "admin/console/item_delete.h"
#include "admin/console/main_window.h"
#include "admin/console/read_only.h"
#include "admin/console/move_users.h"
#include "admin/console/move_users_dialog.h"
#include "admin/console/properties_dispatcher.h"
#include "admin/console/user_profile_dialog.h"
#include "admin/forms/io_error.h"
#include "core/io_error.h"
#include "core/module_ini.h"
#include "core/user_directory.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;

// Gives -1 both when the list has no current item and when the current item lies beyond the rows
// shown, so callers need only test the sign before using the row.
int AdminMainWindow::SelectedRow() const {
  QModelIndex index = list_->currentIndex();
  return index.isValid() && index.row() < ShownRows() ? index.row() : -1;
}

void AdminMainWindow::BuildPopupMenu() {
  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  // Find User and Send Mail To are the Edit menu's own commands, so their
  // enabling follows the list's rows in both menus.
  popup_->addAction(Command(kCmdFindUser));
  popup_->addSeparator();
  // kNoItem makes OpenProperties read state_.propertiesKind when the command is chosen, so one
  // action built here serves whatever kind of item is current at the time.
  popupProperties_ = popup_->addAction("&Properties...", this, [this] { OpenProperties(kNoItem); });
  popupDelete_ = popup_->addAction("De&lete", this, [this] { Delete1Click(); });
  popup_->addSeparator();
  popup_->addAction(Command(kCmdSendMail));
  popup_->addAction(Command(kCmdNewJob));
  // The popup has its own Properties and Delete actions, so their enabling is brought up to date
  // each time it is about to open.
  connect(popup_, &QMenu::aboutToShow, this, [this] { Edit1Click(); });
  // Without this policy Qt does not emit customContextMenuRequested, and the popup would not
  // appear.
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(list_->viewport()->mapToGlobal(at)); });
}

// The Edit menu and the popup hold separate actions for the same two commands. Both pairs are set
// from one CommandStates value so that they cannot disagree.
void AdminMainWindow::Edit1Click() {
  const CommandStates states = CommandStatesOf(state_);
  const bool properties = states.properties, del = states.deleteItem;
  Command(kCmdProperties)->setEnabled(properties);
  popupProperties_->setEnabled(properties);
  Command(kCmdDelete)->setEnabled(del);
  popupDelete_->setEnabled(del);
}

// The profile window is handed state_ and no user number, so the -1 has to be in place before
// OpenProperties runs. NewGroup1Click does the same with currentGroup.
void AdminMainWindow::NewUser1Click() {
  state_.currentUser = -1;
  OpenProperties(kUserItem);
}

void AdminMainWindow::NewGroup1Click() {
  state_.currentGroup = -1;
  OpenProperties(kGroupItem);
}

void AdminMainWindow::NewJob1Click() { OpenProperties(kNewPagehandJobItem); }

// Works in three steps: gather what is selected into a PropertiesContext, let PlanProperties
// choose the form and the follow-up, then run the form and refresh according to its result. A
// return before the second switch skips the refresh altogether.
void AdminMainWindow::OpenProperties(int kind) {
  if (kind == kNoItem) kind = state_.propertiesKind;
  ui::BusyCursor busy;
  PropertiesContext c;
  c.kind = kind;
  c.node = SelectedNode();
  c.row = SelectedRow();
  // With no row selected the row fields keep their defaults. Each vector is checked against its
  // own size because the list can show rows that have no entry there. The scanRow pointer leads
  // into scanRows_, which the refreshes hand to ScanSetup again, so it must not be used after
  // them.
  if (c.row >= 0) {
    c.rowText = RowText(c.row);
    if (c.row < static_cast<int>(viewRows_.size())) c.rowSlot = viewRows_[static_cast<std::size_t>(c.row)].slot;
    if (c.node == NodeId::kErrorScanning && c.row < static_cast<int>(scanRows_.size()))
      c.scanRow = &scanRows_[static_cast<std::size_t>(c.row)];
  }
  PropertiesPlan plan = PlanProperties(state_, c);
  if (plan.noFreeMailbackSlot) {
    ui::MessageBox("All nine QOR Mailback services are in use.", "QOR Mailback", ui::Icon::kInformation);
    return;
  }
  // Read before a form runs, because the form works on the gateway itself and can change the
  // switch. PreferencesRefresh needs the old value to see which way it went.
  const bool cacheBefore = state_.gateway.UserCacheOn;
  plan.args.adminSwitchOn = state_.commandLine.adminSwitchOn;
  // The refreshes below wait for a result of 1, so the starting value must be something else.
  int result = 2;
  // A form that fails while it is made or shown ends the command; it has
  // said why itself.
  try {
    switch (plan.target) {
      case PropertiesTarget::kNone: return;
      case PropertiesTarget::kSetupForm: result = forms_.Open(plan.form, this, state_.gateway, plan.args); break;
      case PropertiesTarget::kNewChannel: {
        // Two forms run in turn: the first settles the choice, then PrepareNewChannel picks the
        // second form and refills plan.args for it. Leaving at either step also skips the refresh,
        // as no channel form has run yet.
        if (forms_.Open(SetupForm::kInternetChannel, this, state_.gateway, plan.args) != 1) return;
        SetupForm form;
        if (!PrepareNewChannel(state_, plan.args.chosenItem, &form, &plan.args)) return;
        result = forms_.Open(form, this, state_.gateway, plan.args);
        // The mode flags as before, whether or not the form put them back.
        if (form == SetupForm::kUucp && result != 1) RestoreUucpModes(state_, plan.args);
        break;
      }
      case PropertiesTarget::kUserProfile: {
        UserProfileWindow w(state_, this);
        result = w.Execute();
        break;
      }
      case PropertiesTarget::kGroupProfile: {
        GroupProfileWindow w(state_, this);
        result = w.Execute();
        break;
      }
      case PropertiesTarget::kEncryption: {
        EncryptionWindow w(state_, this);
        result = w.Execute();
        break;
      }
    }
  } catch (const std::exception&) {
    return;
  }
  switch (plan.after) {
    case AfterProperties::kNothing: break;
    case AfterProperties::kStandard:
      if (result == 1) StandardRefresh(true);
      break;
    case AfterProperties::kTreeScanNode:
      if (result == 1) StandardRefresh(false);
      break;
    case AfterProperties::kShowNode:
      if (result == 1) ShowSelectedNode(false);
      break;
    // The one follow-up that ignores the result: the view is redrawn even when the form was
    // cancelled.
    case AfterProperties::kShowNodeAlways: ShowSelectedNode(false); break;
    case AfterProperties::kProfile:
      if (result == 1) ProfileRefresh(kind);
      break;
    case AfterProperties::kPreferences:
      if (result == 1) PreferencesRefresh(cacheBefore);
      break;
  }
}

// The tree is rebuilt first because both outcomes of the scan then work on its nodes. A true
// result from ScanSetup keeps the selected node in view, a false one moves to the error node.
void AdminMainWindow::StandardRefresh(bool moduleInis) {
  BuildTree();
  if (ScanSetup(state_, scanRows_)) ShowSelectedNode(false);
  else SelectNode(NodeId::kErrorScanning);   // the findings show
  if (moduleInis) core::GenerateModuleInis(state_.gateway);
}

void AdminMainWindow::ProfileRefresh(int kind) {
  if (state_.duplicateListShown) {
    if (ui::MessageBox("Update duplicate list?", "Update", ui::Icon::kQuestion, ui::Buttons::kYesNo) == ui::kIdYes &&
        updateDuplicateList)
      updateDuplicateList();
    return;
  }
  // Taken before the tree and view are redrawn, since that can lose the list's current row. What
  // is restored below is the row position, not a particular user or group.
  const int row = SelectedRow();
  if (kind == kGroupItem) BuildTree();
  ShowSelectedNode(false);
  if (kind == kUserItem) {
    state_.propertiesKind = kUserItem;
    state_.deleteKind = kUserItem;
    UpdateCommandStates();
  }
  // Paging example: with 50 rows shown and row 72 wanted, 72 - 50 + 1 = 23 more rows are asked
  // for, making 73, just enough to include row 72.
  if (row < 0) return;
  // The user list shows a page at a time: bring the row into the list first.
  if (state_.userListShown && row >= ShownRows()) PageList(row - ShownRows() + 1);
  // The list may have become shorter, so the row is checked again before an index is made for it.
  if (row >= ShownRows()) return;
  QModelIndex index = list_->model()->index(row, 0);
  // In a list that allows several selected rows the row is added to the selection; otherwise it
  // replaces the selection.
  const bool several = list_->selectionMode() == QAbstractItemView::ExtendedSelection;
  list_->selectionModel()->setCurrentIndex(
      index, several ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
}

void AdminMainWindow::PreferencesRefresh(bool cacheBefore) {
  core::GatewayState& g = state_.gateway;
  // The cache is touched only when the switch changed: loaded on going from off to on, released on
  // going from on to off. A failed load is reported and the remaining refresh still runs.
  if (g.UserCacheOn && !cacheBefore) {
    try {
      core::RefreshUserCache(g);
    } catch (const core::IoError& e) {
      ShowIoError(e);
    }
  } else if (!g.UserCacheOn && cacheBefore) {
    g.Users.ReleaseCache();
  }
  UpdateRefreshCommands();
  BuildTree();
  // The result is not used here, so unlike in StandardRefresh the selected node stays in view
  // whatever the scan finds.
  ScanSetup(state_, scanRows_);
  ShowSelectedNode(false);
  core::GenerateModuleInis(g);
}

namespace {

bool AskDelete(const std::string& question, const char* caption = "Delete") {
  return ui::MessageBox(question, caption, ui::Icon::kQuestion, ui::Buttons::kYesNo) == ui::kIdYes;
}

}  // namespace

// state_.deleteKind picks the case, and each case asks before it deletes. A refusal or a failed
// check breaks out of the switch rather than returning, so the status line is still cleared at the
// end.
void AdminMainWindow::Delete1Click() {
  const int row = SelectedRow();
  const std::string text = row >= 0 ? RowText(row) : std::string();
  switch (state_.deleteKind) {
    case kUucpItem:
      if (!AskDelete("Delete QOR Internet UUCP Setup?")) break;
      DeleteUucpSetup(state_);
      ShowSelectedNode(false);
      break;
    case kSmtpItem:
      if (!AskDelete("Delete Internet SMTP Setup?")) break;
      DeleteSmtpSetup(state_);
      ShowSelectedNode(false);
      break;
    case kIntranetItem: {
      // The row's text is empty when nothing is selected. A row that yields no channel name ends
      // the command without a question.
      std::optional<std::string> name = NetworkChannelOfRow(state_, text);
      if (!name || !AskDelete("Delete " + *name + "?")) break;
      DeleteNetworkChannel(state_, *name);
      ShowSelectedNode(false);
      break;
    }
    case kGroupItem: {
      const NodeId node = SelectedNode();
      // The clicked row of the "Groups" view, else the group node shown.
      const std::int32_t group = node == NodeId::kGroups ? state_.currentGroup : state_.shownGroup;
      if (group <= 0) break;   // the default group is never deleted
      if (!AskDelete("Users in this group will not be deleted.\rDelete Group?", "Delete Group")) break;
      if (!DeleteGroup(state_.gateway, group)) break;
      // When the deleted group's own node is selected, the selection moves to group 0 before the
      // tree is rebuilt, since the old node has no group any more. From the "Groups" view the
      // selection can stay.
      if (node != NodeId::kGroups)
        if (QTreeWidgetItem* first = NodeItem(NodeId::kGroup, 0)) tree_->setCurrentItem(first);
      BuildTree();
      ShowSelectedNode(false);
      break;
    }
    case kUserItem: {
      const std::vector<std::int32_t> users = SelectedUserNumbers();
      if (users.empty() || !AskDelete("Delete Selected User(s)?")) break;
      if (!UserFilesExist(state_.gateway)) break;
      SetStatus("Deleting Users...");
      // One gauge step per user; DeleteUsers moves it through the callback.
      gauge_->setRange(0, static_cast<int>(users.size()));
      gauge_->setValue(0);
      gauge_->show();
      try {
        DeleteUsers(state_.gateway, users, [this] { gauge_->setValue(gauge_->value() + 1); });
      } catch (const core::IoError& e) {
        ShowIoError(e);
      }
      // Also reached after an I/O error, because some users may already be gone by then and the
      // list must show what is left.
      ShowSelectedNode(false);
      gauge_->hide();
      break;
    }
    case kMailbackItem: {
      // Row 0 is refused along with -1. The service is found through the slot stored with the row,
      // so row and slot numbers need not match.
      if (row < 1 || row >= static_cast<int>(viewRows_.size()) || !AskDelete("Delete QOR Mailback Setup?")) break;
      if (DeleteMailbackService(state_, viewRows_[static_cast<std::size_t>(row)].slot)) ShowSelectedNode(false);
      break;
    }
    case kListServerItem:
      if (row < 1 || !AskDelete("Delete QOR ListServer Setup?")) break;
      if (DeleteListServerList(state_, row)) ShowSelectedNode(false);
      break;
    case kPagehandJobItem: {
      if (row < 0 || row >= static_cast<int>(state_.listRows.size()) || !AskDelete("Delete Job?")) break;
      // The row's key line: its text, TAB, TAB, the job file's name.
      const std::string& key = state_.listRows[static_cast<std::size_t>(row)];
      // For the key "Nightly", TAB, TAB, "a.job" the tabs are found at 7 and the name starts at 9.
      // The npos test is needed because npos + 2 wraps round to 1 and would cut a false name out
      // of the text.
      const std::size_t tabs = key.find("\t\t");
      if (DeleteJobFile(state_, tabs == std::string::npos ? std::string() : key.substr(tabs + 2)) != 0)
        ui::MessageBox("Job could not be delete", "Error", ui::Icon::kWarning);
      else
        ShowSelectedNode(false);
      break;
    }
    default: break;
  }
  // Clears the "Deleting Users..." text.
  SetStatus("");
}

// For a drag, moveTargetGroup must already be set by the caller; otherwise the picker supplies it.
// A negative group means no move, while group 0 is a valid target.
void AdminMainWindow::MoveSelectedUsers(bool dragged) {
  if (!MoveFilesUsable(state_.gateway)) {
    ui::MessageBox("Users could not be moved!", "Error", ui::Icon::kWarning);
    return;
  }
  if (!dragged) {
    MoveUsersWindow picker(state_.gateway, this);
    state_.moveTargetGroup = picker.AskTargetGroup();
  }
  if (state_.moveTargetGroup < 0) return;
  try {
    MoveUsersToGroup(state_.gateway, SelectedUserNumbers(), state_.moveTargetGroup);
  } catch (const core::IoError& e) {
    ShowIoError(e);
  }
  // Runs after a failed move too, so the command and the progress flag are reset and the view
  // redrawn even if only some users were moved.
  Command(kCmdMoveUsers)->setEnabled(false);
  state_.moveInProgress = false;
  if (QTreeWidgetItem* item = tree_->currentItem()) clickedCaption_ = platform::qt::ToAnsi(item->text(0));
  ShowSelectedNode(false);
}

}  // namespace qor::admin
