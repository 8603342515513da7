/*
 * Builds the administrator's mail composer and the small dialog that asks which kind of address to
 * use, and ties their widgets to AdminMail, which stages attachments and sends the message.
 * SendMailTo1Click is the way in: it first looks up the administrator's user, may fill in a
 * recipient, then runs the composer modally. The attachment list on screen and the one in
 * AdminMail are changed in step, because a deletion passes the row number on as the index. Sending
 * leaves the fields as they are; NewMail1Click empties the widgets and AdminMail together.
 */
#include "admin/console/mail_form.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/forms/io_error.h"
#include "admin/forms/frame_dialog.h"
#include "admin/forms/select_user_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "core/io_error.h"
#include "core/text_helpers.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

WhichAddressWindow::WhichAddressWindow(QWidget* parent) : QDialog(parent) {
  FixedDialog(this, "TestMailWhichAddressForm");
  setWindowTitle("Which Address?");
  auto* group = new QGroupBox("Send to User's...");
  auto* groupLayout = new QVBoxLayout(group);
  // The order must match the values of UserAddressKind, because Item() uses the enum value as the
  // index: kInternet finds the first button and kGateway the second.
  items_[0] = new QRadioButton("Internet Address");
  items_[1] = new QRadioButton("QOR Address");
  for (QRadioButton* r : items_) groupLayout->addWidget(r);
  items_[0]->setChecked(true);
  QDialogButtonBox* buttons = OkCancel(this).row;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// RunModal's result is dropped, so a caller can't tell Cancel from OK. Closing the dialog
// untouched gives kInternet, since the constructor checks the first button, and the caller then
// looks up that address.
UserAddressKind WhichAddressWindow::AskWhichAddress() {
  RunModal(this);
  return items_[1]->isChecked() ? UserAddressKind::kGateway : UserAddressKind::kInternet;
}

TestMailForm::TestMailForm(AdminState& state, QWidget* parent)
    : QDialog(parent), state_(state), mail_(std::make_unique<AdminMail>(state)) {
  setObjectName("TestMailForm");
  setWindowTitle("Administrator Mail");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // With the parent's window at (100, 100) the composer opens at (140, 140); without a parent no
  // position is set here.
  if (parent) move(parent->window()->pos() + QPoint(40, 40));

  edit1_ = new QLineEdit;
  edit1_->setObjectName("Edit1");
  edit2_ = new QLineEdit;
  edit2_->setObjectName("Edit2");
  memo1_ = new QPlainTextEdit;
  memo1_->setObjectName("Memo1");
  memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  listBox1_ = new QListWidget;
  listBox1_->setObjectName("ListBox1");
  listBox1_->setMaximumHeight(80);
  select_ = new QToolButton;
  select_->setObjectName("SelectQORAddressButton");
  select_->setIcon(QIcon(":/steer32/tree_users.png"));
  select_->setToolTip("Select User");

  QStyle* st = style();
  auto* bar = new QToolBar;
  bar->setIconSize(QSize(16, 16));
  QAction* newMail = bar->addAction(st->standardIcon(QStyle::SP_FileIcon), "New Mail", this, [this] { NewMail1Click(); });
  // Edit1Change switches this action alone; the Send item of the menu follows it through the
  // connection made further down, which has to exist before the constructor's first Edit1Change().
  send_ = bar->addAction(st->standardIcon(QStyle::SP_ArrowForward), "Send Mail", this, [this] { Send1Click(); });
  QAction* attach =
      bar->addAction(st->standardIcon(QStyle::SP_DialogOpenButton), "Attach File", this, [this] { AttachFile1Click(); });
  QAction* help =
      bar->addAction(QIcon(":/steer32/help.png"), "Help", this,
                     [this] { core::ShowHelp(state_.gateway, 430); });
  for (QAction* a : {newMail, send_, attach, help}) a->setToolTip(a->text());

  auto* menu = new QMenuBar;
  QMenu* file = menu->addMenu("&File");
  file->addAction("&New Mail", QKeySequence("Ctrl+N"), this, [this] { NewMail1Click(); });
  file->addAction("&Exit", QKeySequence("Ctrl+X"), this, [this] { close(); });
  QMenu* edit = menu->addMenu("&Edit");
  // Focused() is null when the focus is outside the text fields, and qobject_cast of null is null,
  // so Copy and Paste then do nothing.
  edit->addAction("&Copy", QKeySequence("Ctrl+C"), this, [this] {
    if (auto* l = qobject_cast<QLineEdit*>(Focused())) l->copy();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(Focused())) m->copy();
  });
  edit->addAction("&Paste", QKeySequence("Ctrl+V"), this, [this] {
    if (auto* l = qobject_cast<QLineEdit*>(Focused())) l->paste();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(Focused())) m->paste();
  });
  delete_ = edit->addAction("&Delete Attachment...", this, [this] { Delete1Click(); });
  QMenu* mailMenu = menu->addMenu("&Mail");
  QAction* sendMenu = mailMenu->addAction("&Send", QKeySequence("Ctrl+S"), this, [this] { Send1Click(); });
  mailMenu->addAction("&Attach File...", QKeySequence("Ctrl+A"), this, [this] { AttachFile1Click(); });
  mailMenu->addAction("Addresses in &QOR...", this, [this] { SelectQORAddressButtonClick(); });
  menu->addAction("&Help", QKeySequence("Ctrl+H"), this, [this] { core::ShowHelp(state_.gateway, 430); });
  // One enabled state for the menu item and the tool button.
  connect(send_, &QAction::changed, sendMenu, [this, sendMenu] { sendMenu->setEnabled(send_->isEnabled()); });

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("To:"), 0, 0);
  grid->addWidget(edit1_, 0, 1);
  grid->addWidget(select_, 0, 2);
  grid->addWidget(new QLabel("Subject:"), 1, 0);
  grid->addWidget(edit2_, 1, 1, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menu);
  layout->addWidget(bar);
  layout->addLayout(grid);
  // The stretch factor gives the memo the extra height when the dialog grows.
  layout->addWidget(memo1_, 1);
  layout->addWidget(new QLabel("Attachments:"));
  layout->addWidget(listBox1_);
  resize(560, 460);

  connect(edit1_, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
  connect(listBox1_, &QListWidget::itemSelectionChanged, this, [this] { ListBox1Click(); });
  connect(select_, &QToolButton::clicked, this, [this] { SelectQORAddressButtonClick(); });

  // FormCreate: a clean staging folder for this composer.
  mail_->Begin();
  // The open dialog starts in the gateway folder until a file has been attached; AttachFile then
  // moves this to that file's folder.
  lastFolder_ = FromAnsi(state_.gateway.GatewayDir);
  // No signal has fired yet, so both handlers are called by hand: an empty recipient turns Send
  // off, and an empty selection turns Delete Attachment off.
  Edit1Change();
  ListBox1Click();
}

TestMailForm::~TestMailForm() = default;

// Limits Copy and Paste to the two line edits and the memo; focus on the attachment list or a
// button gives null.
QWidget* TestMailForm::Focused() const {
  QWidget* f = focusWidget();
  return f == edit1_ || f == edit2_ || f == memo1_ ? f : nullptr;
}

// SendEnabled judges the content and not just the length: " ,," holds characters but no recipient,
// and Send stays off.
void TestMailForm::Edit1Change() { send_->setEnabled(SendEnabled(ToAnsi(edit1_->text()))); }

void TestMailForm::ListBox1Click() { delete_->setEnabled(!listBox1_->selectedItems().isEmpty()); }

void TestMailForm::NewMail1Click() {
  edit1_->clear();
  edit2_->clear();
  memo1_->clear();
  // Clearing resets the list's model, which drops the selection without itemSelectionChanged; that
  // is why ListBox1Click is called directly below.
  listBox1_->clear();
  mail_->NewMail();
  ListBox1Click();
  edit1_->setFocus();
}

// AdminMail takes the file first and the row is added only on success, so row n stays attachment
// n. On failure the error text is shown and neither the list nor lastFolder_ changes.
bool TestMailForm::AttachFile(const std::string& path) {
  std::string error;
  if (!mail_->Attach(path, &error)) {
    ui::MessageBox(error, "Error", ui::Icon::kWarning);
    return false;
  }
  listBox1_->addItem(FromAnsi(path));
  lastFolder_ = FromAnsi(platform::fs::DirName(path));
  return true;
}

void TestMailForm::AttachFile1Click() {
  QFileDialog open(this, "Select Attachment File", lastFolder_, "All Files (*.*)");
  open.setObjectName("OpenDialog1");
  open.setFileMode(QFileDialog::ExistingFile);
  open.setOption(QFileDialog::DontUseNativeDialog);
  // The second test guards front(), which must not be called on an empty list.
  if (RunModal(&open) != QDialog::Accepted || open.selectedFiles().isEmpty()) return;
  AttachFile(ToAnsi(open.selectedFiles().front()));
}

void TestMailForm::Delete1Click() {
  const int row = listBox1_->currentRow();
  // A row can be current without being selected, so both are tested before asking.
  if (row < 0 || listBox1_->selectedItems().isEmpty()) return;
  if (ui::MessageBox("Delete Attachment?", "Delete", ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes) return;
  // The row doubles as AdminMail's index. Removing from one side only would make later deletions
  // hit the wrong attachment.
  mail_->RemoveAttachment(static_cast<std::size_t>(row));
  // takeItem hands the item's ownership to the caller, so it has to be deleted here.
  delete listBox1_->takeItem(row);
  ListBox1Click();
}

void TestMailForm::Send1Click() {
  const std::string to = ToAnsi(edit1_->text());
  if (to.empty()) {
    ui::Beep();
    return;
  }
  std::vector<std::string> body;
  const QString text = memo1_->toPlainText();
  // Splitting an empty string would give one empty line, so an empty memo is passed on as no lines
  // at all. "Hello\nthe new prices." becomes two.
  if (!text.isEmpty())
    for (const QString& line : text.split('\n')) body.push_back(ToAnsi(line));
  SendResult result = SendResult::kNothingToSend;
  try {
    result = mail_->Send(to, ToAnsi(edit2_->text()), body);
  } catch (const core::IoError& e) {
    ShowIoError(e);
    return;
  }
  switch (result) {
    case SendResult::kSent:
      ui::MessageBox("Message has been sent!", "Administrator Mail", ui::Icon::kInformation);
      break;
    case SendResult::kNotRouted:
      ui::MessageBox("Message has not been sent!", "Error", ui::Icon::kWarning);
      break;
    case SendResult::kNothingToSend:
      ui::Beep();
      break;
    case SendResult::kBadAddress:
      break;   // each bad address had its box
  }
}

void TestMailForm::SelectQORAddressButtonClick() {
  std::int32_t user = 0;
  {
    // The block destroys the picker before the next question opens. A result other than 1 ends the
    // whole step and leaves the recipients untouched.
    SelectUserWindow pick(state_.gateway, this);
    std::string text;
    if (pick.AskUser(1, user, text) != 1) return;
  }
  UserAddressKind kind;
  {
    WhichAddressWindow which(this);
    kind = which.AskWhichAddress();
  }
  std::string address;
  switch (UserAddressForMail(state_.gateway, user, kind, address)) {
    case UserAddressResult::kFound:
      // The address is added to what is already typed, with a "," between them, not put in its
      // place.
      edit1_->setText(FromAnsi(AppendRecipient(ToAnsi(edit1_->text()), address)));
      break;
    case UserAddressResult::kNone:
      ui::MessageBox(NoAddressText(kind), "No Address", ui::Icon::kWarning);
      break;
    case UserAddressResult::kUnreadable:
      break;
  }
}

void SendMailTo1Click(QWidget* parent, AdminState& state, bool fromUserList) {
  std::string status;
  core::UserRecord admin, group;
  if (core::FindAdministratorUser(state.gateway, state.Records(), status, admin, group) != 1) {
    ui::Beep();
    ui::MessageBox(kAdminMailUnusable, "Error", ui::Icon::kWarning);
    return;
  }
  // Created before the question because it serves as that dialog's parent. When the user has no
  // such address, the return below destroys the composer without it having been shown.
  TestMailForm form(state, parent);
  if (fromUserList) {
    UserAddressKind kind;
    {
      WhichAddressWindow which(&form);
      kind = which.AskWhichAddress();
    }
    std::string address;
    switch (UserAddressForMail(state.gateway, state.currentUser, kind, address)) {
      case UserAddressResult::kFound:
        form.To()->setText(FromAnsi(address));
        // The recipient is filled in, so typing goes on at the subject.
        form.Subject()->setFocus();
        break;
      case UserAddressResult::kNone:
        ui::Beep();
        ui::MessageBox(NoAddressText(kind), "No Address", ui::Icon::kWarning);
        return;
      case UserAddressResult::kUnreadable:
        break;   // the composer opens empty
    }
  }
  RunModal(&form);
}

}  // namespace qor::admin
