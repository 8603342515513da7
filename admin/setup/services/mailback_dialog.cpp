/*
 * Lays out the setup dialog of one mailback service and passes each action on to the MailbackSetup
 * logic. Preparation runs before the fields are filled. From then on each edit of the two text
 * fields is copied straight into the logic, so saving needs no separate collecting step. The file
 * lists hold no state of their own: after a topic is edited or a file is added or deleted they are
 * rebuilt from the service directory. OK ends in the logic's Save, every other way out in its
 * Cancel.
 */
#include "admin/setup/services/mailback_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/gateway_state.h"
#include "admin/forms/setup_forms.h"
#include "admin/forms/small_dialogs.h"
#include "admin/setup/services/mailback_editor_window.h"
#include "core/text_helpers.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

constexpr int kHelpContext = 210;

// A list with its buttons beside it.
QGroupBox* FileList(const char* caption, QListWidget*& list, const char* name,
                    std::initializer_list<QPushButton*> buttons) {
  // The new list is handed back through the reference, so the constructor can wire its signals.
  // The box has no parent yet; it gets one when its layout is added to the page. The object name
  // is what findChild looks up.
  auto* box = new QGroupBox(caption);
  auto* h = new QHBoxLayout(box);
  list = new QListWidget;
  list->setObjectName(name);
  list->setMinimumHeight(110);
  h->addWidget(list, 1);
  h->addLayout(CommandRow(buttons, Qt::Vertical));
  return box;
}

}  // namespace

MailbackDialog::MailbackDialog(core::GatewayState& state, QWidget* parent)
    : QDialog(parent), state_(state), logic_(state) {
  FixedDialog(this, "TMailbackSetup");
  pages_ = BuildPagesFrame(this, [this] { return Ok(); }, state_, kHelpContext).pages;
  auto* general = new QWidget;
  auto* v = new QVBoxLayout(general);
  auto* f = new QFormLayout;
  name_ = new QLineEdit;
  name_->setObjectName("DisplayName");
  name_->setMaxLength(35);
  name_->setMinimumWidth(300);
  address_ = new QLineEdit;
  address_->setObjectName("InternetAddress");
  address_->setMaxLength(251);
  f->addRow("Display Name:", name_);
  f->addRow("Internet Address:", address_);
  v->addLayout(f);
  QPushButton* add = MakeButton(ButtonText("&New..."), ObjectName("NewBtn"));
  edit_ = MakeButton(ButtonText("&Edit..."), ObjectName("EditBtn"));
  delete_ = MakeButton(ButtonText("&Delete"), ObjectName("DeleteBtn"));
  v->addWidget(FileList("Message Files:", messages_, "MessageFiles", {add, edit_, delete_}));
  QPushButton* attach = MakeButton(ButtonText("&Add..."), ObjectName("AddBtn"));
  deleteFile_ = MakeButton(ButtonText("De&lete"), ObjectName("DeleteFileBtn"));
  v->addWidget(FileList("Attached Files:", attached_, "AttachedFiles", {attach, deleteFile_}));
  pages_->addTab(general, "General");

  // A replaceable function, so a caller can supply a path without a file box. Cancelling gives an
  // empty string, which AddFile takes as no choice.
  chooseFile = [this] {
    QFileDialog box(this, "Mailback Files", FromAnsi(state_.GatewayDir), "All Files (*.*)");
    box.setFileMode(QFileDialog::ExistingFile);
    return box.exec() == QDialog::Accepted && !box.selectedFiles().isEmpty() ? ToAnsi(box.selectedFiles().front())
                                                                             : std::string();
  };

  connect(add, &QPushButton::clicked, this, [this] { NewTopic(); });
  connect(edit_, &QPushButton::clicked, this, [this] { EditTopic(); });
  connect(messages_, &QListWidget::itemDoubleClicked, this, [this] { EditTopic(); });
  // The lists are read again only when DeleteFile reports that the file went; a declined question
  // leaves list and selection as they were.
  connect(delete_, &QPushButton::clicked, this, [this] {
    if (messages_->currentItem() && logic_.DeleteFile(ToAnsi(messages_->currentItem()->text()))) Refill();
  });
  connect(attach, &QPushButton::clicked, this, [this] { AddFile(); });
  connect(deleteFile_, &QPushButton::clicked, this, [this] {
    if (attached_->currentItem() && logic_.DeleteFile(ToAnsi(attached_->currentItem()->text()))) Refill();
  });
  connect(messages_, &QListWidget::itemSelectionChanged, this, [this] {
    bool any = !messages_->selectedItems().isEmpty();
    edit_->setEnabled(any);
    delete_->setEnabled(any);
  });
  connect(attached_, &QListWidget::itemSelectionChanged, this,
          [this] { deleteFile_->setEnabled(!attached_->selectedItems().isEmpty()); });
  // Connected before ShowService fills the fields, so setText also passes through here and writes
  // the prepared values back into the logic.
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& t) { logic_.displayName = ToAnsi(t); });
  connect(address_, &QLineEdit::textChanged, this,
          [this](const QString& t) { logic_.internetAddress = ToAnsi(t); });
}

// Prepare has to come first, because it sets the caption, name and address read below. When it
// refuses, the caller gets the same 2 as after Cancel, and any modal result other than 1 is folded
// into 2 as well.
int MailbackDialog::ShowService(int index) {
  if (!logic_.Prepare(index)) return 2;
  setWindowTitle(FromAnsi(logic_.Caption()));
  name_->setText(FromAnsi(logic_.displayName));
  address_->setText(FromAnsi(logic_.internetAddress));
  Refill();
  return RunModal(this) == 1 ? 1 : 2;
}

void MailbackDialog::Refill() {
  logic_.Refill();
  messages_->clear();
  attached_->clear();
  for (const std::string& n : logic_.MessageFiles()) messages_->addItem(FromAnsi(n));
  for (const std::string& n : logic_.AttachedFiles()) attached_->addItem(FromAnsi(n));
  // New rows arrive unselected, and on the first fill no selection change fires to set the
  // buttons. They are therefore switched off here until a row is picked.
  edit_->setEnabled(false);
  delete_->setEnabled(false);
  deleteFile_->setEnabled(false);
}

void MailbackDialog::NewTopic() {
  // The wildcard at the end of the path tells the editor that there is no topic yet, so it starts
  // untitled and asks for a name on saving.
  MailbackEditorWindow editor(state_, state_.Path(logic_.ServiceDir()) + "\\*.*", this);
  editor.Run();
  Refill();
}

void MailbackDialog::EditTopic() {
  // A double click and the Edit button both lead here. The row text is the file name itself, so
  // row "MENU" opens the service directory plus "\MENU".
  if (!messages_->currentItem()) return;
  MailbackEditorWindow editor(state_,
                              state_.Path(logic_.ServiceDir()) + "\\" + ToAnsi(messages_->currentItem()->text()),
                              this);
  editor.Run();
  Refill();
}

void MailbackDialog::AddFile() {
  std::string chosen = chooseFile();
  if (chosen.empty()) return;
  // The logic calls this again for as long as the answer is not an acceptable name. The text is
  // written back only on OK, so cancelling leaves the offer untouched. Twelve characters just fit
  // a name such as "FILENAME.ATT".
  logic_.AddAttachedFile(chosen, [this](std::string& name) {
    InputDialog ask;
    ask.Title = "Rename Filename";
    ask.Caption = "You should use DOS filenames. Please rename:";
    ask.Text = name;
    ask.MaxLength = 12;
    ask.HelpContext = kHelpContext;
    if (!ask.Execute(this)) return false;
    name = ask.Text;
    return true;
  });
  Refill();
}

// Any nonzero code from the settings write becomes false, which keeps the dialog open with its
// entries.
bool MailbackDialog::Ok() { return logic_.Save() == 0; }

// Cancel, Esc and the close box meet here, so the logic can take back a new service before the
// dialog ends. Result 2 replaces the 0 that QDialog::reject would give.
void MailbackDialog::reject() {
  logic_.Cancel();
  done(2);
}

void InstallMailbackForm(SetupForms& forms) {
  // Each opening builds a fresh dialog, and with it fresh logic, so nothing carries over from one
  // service to the next.
  forms.Install(SetupForm::kMailback, [](QWidget* parent, core::GatewayState& state, SetupFormArgs& args) {
    MailbackDialog dialog(state, parent);
    return dialog.ShowService(args.service);
  });
}

}  // namespace qor::admin::setup
