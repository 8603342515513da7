/*
 * Puts the directory-sync commands on the Tools menu and carries each click through to its result.
 * A start click passes the stop-flag check and a modal dialog for the two choices, then runs the
 * whole synchronisation inside the click handler, with message boxes for the outcome. While that
 * call is on the stack, running_ points at it, and this is how a Stop click that arrives during
 * one of its waits reaches it. SetRunning() switches the menu items, the tool button and the
 * shared running mark together. A reset goes either through the full reset or, with the admin
 * switch on, through a dialog of systems.
 */
#include "admin/console/dirsync_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/forms/frame_dialog.h"
#include "admin/console/admin_state.h"
#include "admin/console/main_window.h"
#include "admin/forms/small_dialogs.h"
#include "admin/dirsync/dirsync.h"
#include "admin/dirsync/reset.h"
#include "core/io_error.h"
#include "core/text_helpers.h"
#include "core/user_directory.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using platform::qt::FromAnsi;

namespace {

constexpr int kStartHelp = 152;
constexpr char kCaption[] = "QOR Directory Sync.";

// One start command. The caption serves twice: as the menu text and, through SystemName(), as the
// system's name in dialogs and messages.
struct StartItem {
  const char* caption;
  int kind;
};
constexpr StartItem kStartItems[] = {{"&ccMail...", dirsync::kCcMail},         {"&Lotus Notes...", dirsync::kNotes},
                                     {"&MS Mail...", dirsync::kMsMail},         {"Novell &GroupWise...", dirsync::kGroupWise},
                                     {"MS &Exchange...", dirsync::kExchange},   {"M&HS...", dirsync::kMhs}};

// The caption up to "..." without its "&".
std::string SystemName(const std::string& caption) {
  // "Novell &GroupWise..." becomes "Novell GroupWise". A caption without "..." is kept whole,
  // because find() then returns npos and substr() runs to the end.
  std::string name = caption.substr(0, caption.find("..."));
  std::erase(name, '&');
  return name;
}

// Reads the DirSync setting of the one module the kind stands for. The start dialog uses it for
// the import box alone; a kind not listed here is allowed.
bool DirSyncAllowed(const core::SettingRecords& r, int kind) {
  switch (kind) {
    case dirsync::kCcMail: return r.CcMailSettings.DirSync;
    case dirsync::kNotes: return r.NotesSettings.DirSync;
    case dirsync::kMsMail: return r.MsMailSettings.DirSync;
    case dirsync::kGroupWise: return r.GroupWiseSettings.DirSync;
    case dirsync::kExchange: return r.ExchangeSettings.DirSync;
    case dirsync::kMhs: return r.MhsSettings.DirSync;
    default: return true;
  }
}

// The two warning lines of the start dialog. An empty second line means that the first is a full
// sentence. The pointers are to string literals, so they stay valid after the return.
std::pair<const char*, const char*> Labels(int kind) {
  switch (kind) {
    case dirsync::kCcMail: return {"The QOR cc:Mail connection module (CCVIMLNK.EXE)", "needs to be running!"};
    case dirsync::kNotes: return {"The QOR Lotus Notes connection module (LNVIM32.EXE)", "needs to be running!"};
    case dirsync::kMsMail: return {"The QOR MS Mail connection module (MSLINK.EXE)", "needs to be running!"};
    case dirsync::kGroupWise: return {"The GroupWise API Gateway needs to be running.", ""};
    case dirsync::kExchange:
      return {"The QOR MS Exchange connection module (EXLINK.EXE)", "needs to be running on the MS Exchange server!"};
    case dirsync::kMhs: return {"A DIR_SYNC.NEW file has to exist in the MHS directory!", ""};
    default: return {"", "needs to be running!"};
  }
}

// The label is made without a parent; adding it to a group box's layout gives it one, and with it
// an owner.
QLabel* RedBold() {
  auto* label = new QLabel;
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  label->setStyleSheet("color: #c00000;");
  return label;
}

}  // namespace

// ---- TDirSyncStart ----------------------------------------------------------------

DirSyncStartDialog::DirSyncStartDialog(AdminState& state, const std::string& systemName, int kind, QWidget* parent)
    : QDialog(parent) {
  FixedDialog(this, "DirSyncStart");
  setWindowTitle(FromAnsi("QOR " + systemName + " Directory Synchronization"));
  setMinimumSize(364, 160);
  auto* box = new QGroupBox;
  auto* inner = new QVBoxLayout(box);
  label1_ = RedBold();
  label1_->setObjectName("Label1");
  label2_ = RedBold();
  label2_->setObjectName("Label2");
  check1_ = new QCheckBox(FromAnsi("Import Users From " + systemName + " To QOR Gateway."));
  check1_->setObjectName("CheckBox1");
  check2_ = new QCheckBox(FromAnsi("Export " + systemName + " Users To Other Email Systems."));
  check2_->setObjectName("CheckBox2");
  label2_->setText("needs to be running!");
  auto [l1, l2] = Labels(kind);
  label1_->setText(l1);
  label2_->setText(l2);
  // GroupWise and MHS have no second line. Hiding the label keeps an empty row out of the layout.
  label2_->setVisible(*l2 != '\0');
  inner->addWidget(label1_);
  inner->addWidget(label2_);
  inner->addSpacing(6);
  inner->addWidget(check1_);
  inner->addWidget(check2_);
  // Only the import depends on the module's setting. A disabled box cannot be clicked, so it stays
  // unticked and Ask() returns false for it.
  check1_->setEnabled(DirSyncAllowed(state.Records(), kind));

  const DialogButtons buttons = OkCancelHelp(this, {}, state.gateway, kStartHelp);
  ok_ = buttons.ok;
  ok_->setText("Start Dir-Sync");
  // Both boxes start unticked, so there is nothing to start yet; Checked() enables the button.
  ok_->setEnabled(false);
  // The clicked signal comes from a user's click or from click(), not from setChecked(). Code that
  // ticks a box with setChecked() must therefore see to the OK button itself.
  connect(check1_, &QCheckBox::clicked, this, [this] { Checked(); });
  connect(check2_, &QCheckBox::clicked, this, [this] { Checked(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addWidget(buttons.row);
}

void DirSyncStartDialog::Checked() { ok_->setEnabled(check1_->isChecked() || check2_->isChecked()); }

void DirSyncStartDialog::Ask(bool& importUsers, bool& exportUsers) {
  // Cleared before the dialog runs, so the early return leaves both false, which the caller takes
  // as "start nothing".
  importUsers = exportUsers = false;
  if (RunModal(this) != QDialog::Accepted) return;
  importUsers = check1_->isChecked();
  exportUsers = check2_->isChecked();
}

// ---- TResetDirSync ------------------------------------------------------------------

ResetDirSyncDialog::ResetDirSyncDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("ResetDirSync");
  setWindowTitle("Reset Dir-Sync");
  auto* box = new QGroupBox("Delete the Users Belonging to these Systems:");
  auto* inner = new QVBoxLayout(box);
  list_ = new QListWidget;
  list_->setObjectName("CheckListBox1");
  list_->setFrameShape(QFrame::NoFrame);
  list_->setStyleSheet("QListWidget { background: palette(button); }");
  // The row number is the link to the system: Checked() returns the ticks in this order.
  for (const dirsync::ResetSystem& s : dirsync::kResetSystems) {
    auto* item = new QListWidgetItem(FromAnsi(s.caption), list_);
    // Without ItemIsSelectable a row can be ticked but not highlighted.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // Every system starts ticked, so OK without a change leads to the full reset.
    item->setCheckState(Qt::Checked);
  }
  const int rows = static_cast<int>(dirsync::kResetSystems.size());
  // Sized to show all rows without scrolling. With five rows of 17 pixels and no frame that is 5 *
  // 17 + 0 + 4 = 89.
  list_->setFixedHeight(list_->sizeHintForRow(0) * rows + 2 * list_->frameWidth() + 4);
  inner->addWidget(list_);
  DialogButtons row = OkCancel(this);
  ok_ = row.ok;
  QDialogButtonBox* buttons = row.row;
  // Connected only after ok_ is set: filling the list also emits itemChanged, and Clicked() would
  // then use a pointer that has no value yet.
  connect(list_, &QListWidget::itemChanged, this, [this] { Clicked(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addWidget(buttons);
  // Five rows give a least height of 10 * 5 + 130 = 180.
  setFixedSize(sizeHint().expandedTo(QSize(300, 10 * rows + 130)));
}

std::array<bool, 5> ResetDirSyncDialog::Checked() const {
  std::array<bool, 5> out{};
  // Bounded by the list and by the array: a missing row reads as false and a sixth would be
  // ignored.
  for (int i = 0; i < list_->count() && i < 5; ++i) out[std::size_t(i)] = list_->item(i)->checkState() == Qt::Checked;
  return out;
}

void ResetDirSyncDialog::Clicked() {
  bool any = false;
  for (bool b : Checked()) any = any || b;
  ok_->setEnabled(any);
}

// ---- the commands ---------------------------------------------------------------------

DirSyncCommands::DirSyncCommands(AdminMainWindow& window, QMenu* tools)
    : QObject(&window), window_(window), state_(window.State()) {
  // DirSyncStopButton() looks the object up by this name, so the two must stay equal. The window
  // is the Qt parent and deletes the object.
  setObjectName("DirSyncCommands");
  tools->addSeparator();
  QMenu* sync = tools->addMenu("QOR &Directory Sync");
  for (const StartItem& item : kStartItems) {
    const std::string caption = item.caption;
    const int kind = item.kind;
    // The kind and caption are captured by value, since the command is used long after this loop
    // has ended.
    QAction* a = window.AddCommand(sync, caption, "Synchronize the users with this system",
                                   dirsync_ids::kStart + kind, [this, kind, caption] { StartDirSyncClick(kind, caption); });
    starts_.push_back(a);
  }
  stopItem_ = window.AddCommand(tools, "&Stop Directory Sync", "Stop the manual directory synchronization",
                                dirsync_ids::kStop, [this] { StopDirectorySync1Click(); });
  stopItem_->setEnabled(false);
  window.AddCommand(tools, "&Directory Sync Properties...", "Settings of the directory synchronization",
                    dirsync_ids::kProperties, [this] { DirSyncProperties1Click(); });
  QAction* reset = window.AddCommand(tools, "&Reset Directory Sync...", "Delete the users of LAN systems and start afresh",
                                     dirsync_ids::kReset, [this] { ResetDirSync1Click(); });
  // A run and a reset write the user directory: not on a read-only run.
  if (state_.DirectoryReadOnly()) {
    for (QAction* a : starts_) a->setEnabled(false);
    // Nothing in this class enables the reset again, so it stays off as long as the window lives.
    reset->setEnabled(false);
  }
  // A second action beside the menu item, with its own enabled state; wherever one is switched,
  // the other must be too.
  stopButton_ = new QAction(QIcon(":/steer32/stop_sync.png"), "Stop Manual Dir-Sync", this);
  stopButton_->setObjectName("StopDirSyncBtn");
  stopButton_->setEnabled(false);
  connect(stopButton_, &QAction::triggered, this, [this] { StopDirectorySync1Click(); });
}

void DirSyncCommands::SetRunning(bool running) {
  // The read-only test is repeated here; otherwise the end of a run would enable what the
  // constructor had switched off.
  for (QAction* a : starts_) a->setEnabled(!running && !state_.DirectoryReadOnly());
  stopItem_->setEnabled(running);
  stopButton_->setEnabled(running);
  state_.manualSyncRunning = running;
}

void DirSyncCommands::StartDirSyncClick(int kind, const std::string& caption) {
  // The menu items are already off during a run; this also stops a call that comes by another way.
  if (running_ != nullptr) return;
  const std::string name = SystemName(caption);
  // The kind is checked against the array first, so one without a flag goes on to the dialog.
  if (kind >= 0 && kind < int(state_.moduleStopFlags.size()) && state_.moduleStopFlags[std::size_t(kind)]) {
    ui::Beep();
    ui::MessageBox("QOR Directory Sync. can only be started\rwhen the QOR " + name +
                       " is setup correctly.\r\rCheck the Error Scanning and make sure\rthere are no " + name +
                       " stop signs!",
                   kCaption, ui::Icon::kWarning);
    return;
  }
  bool importUsers = false, exportUsers = false;
  {
    // The inner block destroys the dialog before the run begins.
    DirSyncStartDialog ask(state_, name, kind, &window_);
    ask.Ask(importUsers, exportUsers);
  }
  if (!importUsers && !exportUsers) return;

  // Must be declared before restore: locals are destroyed in reverse order, so running_ is null
  // before this object goes.
  dirsync::DirectorySync sync(state_.gateway);
  sync.ReadSyncSchedule();
  window_.SetStatus("A manual directory synchronization has been started.");
  SetRunning(true);
  running_ = &sync;
  // The start items, the stop controls and the running mark come back
  // however the run ends, and only once it is off the stack: a wait pumps
  // messages, so a start enabled earlier could begin a second run inside it.
  struct Restore {
    DirSyncCommands& c;
    ~Restore() {
      c.running_ = nullptr;
      c.SetRunning(false);
    }
  } restore{*this};
  try {
    // The export flag comes before the import flag here, the reverse of Ask(). Both are bool, so
    // the compiler would not notice a swap.
    sync.StartDirectorySync(kind, exportUsers, importUsers, state_.gateway.GatewayDir, "GATES\\MANDRSYN.LOG");
  } catch (const core::IoError& e) {
    // The box is shown before restore is destroyed, so the start items are still off while it is
    // open.
    ui::MessageBox("I/O error #" + std::to_string(e.Code()) + "\r" + e.what(), kCaption, ui::Icon::kStop);
    window_.SetStatus("");
    return;
  }
  // Nothing is left to stop. The start items wait for the return, so no new run can begin from the
  // message boxes below.
  stopItem_->setEnabled(false);
  stopButton_->setEnabled(false);
  if (sync.StopRequested()) {
    window_.SetStatus("Directory Synchronization has been stopped.");
    ui::Beep();
    ui::MessageBox("Directory Synchronization has been stopped!", kCaption, ui::Icon::kWarning);
  } else {
    window_.SetStatus("");
    if (importUsers) {
      // The cache is read again before the node is shown, so that the list includes the imported
      // users.
      if (state_.gateway.UserCacheOn) core::RefreshUserCache(state_.gateway);
      window_.ShowSelectedNode(false);
      ui::Beep();
      ui::MessageBox("Directory Synchronization has been completed", kCaption, ui::Icon::kInformation);
    }
    // Not an alternative to the import: with both chosen, two boxes follow each other.
    if (exportUsers) {
      ui::Beep();
      ui::MessageBox("A dir-sync message has been created.\rRun QOR Engine to process the message!", kCaption,
                     ui::Icon::kInformation);
    }
  }
  window_.SetStatus("");
}

void DirSyncCommands::StopDirectorySync1Click() {
  // This only asks. The call returns at once and the run ends later by itself, so running_ and the
  // start items are left alone here.
  if (running_ != nullptr) running_->RequestStop();
  stopItem_->setEnabled(false);
  stopButton_->setEnabled(false);
  window_.SetStatus("");
}

void DirSyncCommands::DirSyncProperties1Click() {
  SetupFormArgs args;
  args.adminSwitchOn = state_.commandLine.adminSwitchOn;
  window_.Forms().Open(SetupForm::kDirSyncPref, &window_, state_.gateway, args);
}

void DirSyncCommands::ResetDirSync1Click() {
  // The cache and the tree are renewed only if the reset reports success; a refused confirmation
  // leaves both as they were.
  auto fullReset = [this] {
    if (core::ResetDirectorySync(state_.gateway, state_.Records(), true)) {
      if (state_.gateway.UserCacheOn) core::RefreshUserCache(state_.gateway);
      window_.BuildTree();
    }
  };
  // Without the admin switch there is no choice of systems.
  if (!state_.commandLine.adminSwitchOn) {
    fullReset();
    return;
  }
  std::array<bool, 5> checked{};
  {
    ResetDirSyncDialog dialog(&window_);
    if (RunModal(&dialog) != QDialog::Accepted) return;
    checked = dialog.Checked();
  }
  bool all = true;
  for (bool b : checked) all = all && b;
  // All five ticked is the same call as without the switch; a partial choice takes the other
  // function.
  if (all) {
    fullReset();
  } else {
    try {
      dirsync::ResetChosenSystems(state_.gateway, checked);
      // Inside the try, so an I/O error while refreshing is reported as well.
      if (state_.gateway.UserCacheOn) core::RefreshUserCache(state_.gateway);
    } catch (const core::IoError& e) {
      ui::MessageBox("I/O error #" + std::to_string(e.Code()) + "\r" + e.what(), "QOR Administrator", ui::Icon::kStop);
    }
  }
  ui::MessageBox("It is advisable to compress the user database\rafter a reset.", "QOR Administrator",
                 ui::Icon::kInformation);
  window_.BuildTree();
  window_.ShowSelectedNode(false);
}

DirSyncCommands* AddDirSyncCommands(AdminMainWindow& window, QMenu* tools) { return new DirSyncCommands(window, tools); }

QAction* DirSyncStopButton(AdminMainWindow& window) {
  auto* c = window.findChild<DirSyncCommands*>("DirSyncCommands");
  // Null if the commands were never added to this window.
  return c != nullptr ? c->StopButton() : nullptr;
}

}  // namespace qor::admin
