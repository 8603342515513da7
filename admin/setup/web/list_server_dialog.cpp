/*
 * Builds the two-page form for one list, fills it from ListServerSetup and passes each click back
 * to it. The member list is a plain view of logic_.members: handlers change the logic first and
 * then redraw with ShowMembers. The other fields travel the opposite way, since what is typed
 * reaches the logic when TakeFields runs, before Save and before the subscriber switch. The logic
 * reports its own errors, so the handlers here mostly just stop.
 */
#include "admin/setup/web/list_server_dialog.h"

#include <QDialogButtonBox>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/forms/address_dialogs.h"
#include "core/gateway_state.h"
#include "admin/forms/select_user_dialog.h"
#include "admin/forms/small_dialogs.h"
#include "admin/setup/web/list_server_setup.h"
#include "admin/setup/common/setup_form.h"
#include "admin/setup/web/web_form.h"
#include "platform/qt/qt_ui.h"

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

constexpr int kListForwardKind = 1;   // the forward address dialog's list mode

// A text field shows a line's closing carriage return as nothing; Lines puts
// it back where the line is otherwise unchanged.
QString Shown(const std::vector<std::string>& lines) {
  QStringList out;
  for (std::string l : lines) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out << FromAnsi(l);
  }
  return out.join('\n');
}

// Pairs old and new lines by position: "Welcome\r" before and "Welcome" now gives "Welcome\r"
// again. If a line is inserted above it, the positions no longer match and the carriage return is
// not put back.
std::vector<std::string> Lines(const QPlainTextEdit* edit, const std::vector<std::string>& before) {
  std::vector<std::string> out;
  const QString text = edit->toPlainText();
  // Splitting an empty text would give one empty line. No lines at all is what LoadTexts takes as
  // the sign to fill in a text.
  if (text.isEmpty()) return out;
  for (const QString& l : text.split('\n')) out.push_back(ToAnsi(l));
  for (std::size_t i = 0; i < out.size() && i < before.size(); ++i)
    if (!before[i].empty() && before[i].back() == '\r' && before[i].substr(0, before[i].size() - 1) == out[i])
      out[i] = before[i];
  return out;
}

}  // namespace

// Both state and logic are held by reference and must outlive the dialog. Widgets are made first,
// then connected, then filled, because filling already runs handlers that use the buttons.
ListServerDialog::ListServerDialog(core::GatewayState& state, ListServerSetup& logic, std::int32_t listIndex,
                                   QWidget* parent, bool adminSwitchOn)
    : QDialog(parent), state_(state), logic_(logic), adminSwitchOn_(adminSwitchOn) {
  FixedDialog(this, "TListServer");
  setWindowTitle("QOR ListServer");
  PagesFrame frame = BuildPagesFrame(this, [this] { return OkClick(); }, state_, kListServerHelp);
  tabs_ = frame.pages;

  auto* general = new QWidget;
  auto* g = new QVBoxLayout(general);
  auto* fields = new QFormLayout;
  name_ = new QLineEdit;
  name_->setObjectName("Edit1");
  // The same limit to which the setup cuts the name before it stores it in the user record; the
  // 251 of the address field matches in the same way.
  name_->setMaxLength(35);
  address_ = new QLineEdit;
  address_->setObjectName("Edit2");
  address_->setMaxLength(251);
  fields->addRow("Display Name:", name_);
  fields->addRow("Internet Address:", address_);
  g->addLayout(fields);
  members_ = new QGroupBox;
  members_->setObjectName("GroupBox1");
  auto* m = new QHBoxLayout(members_);
  list_ = new QListWidget;
  list_->setObjectName("ListBox1");
  list_->setMinimumSize(300, 160);
  m->addWidget(list_, 1);
  auto* side = new QVBoxLayout;
  QPushButton* add = MakeButton(ButtonText("&Add User..."), ObjectName("Button1"));
  QPushButton* addQor = MakeButton(ButtonText("Add QOR User..."), ObjectName("Button4"));
  edit_ = MakeButton(ButtonText("&Edit..."), ObjectName("Button2"));
  delete_ = MakeButton(ButtonText("&Delete"), ObjectName("Button3"));
  import_ = MakeButton(ButtonText("&Import Users..."), ObjectName("Button5"));
  for (QPushButton* b : {add, addQor, edit_, delete_, import_}) side->addWidget(b);
  side->addStretch();
  m->addLayout(side);
  g->addWidget(members_);
  subscribers_ = new QCheckBox("Allow subscribers to be added automatically.");
  subscribers_->setObjectName("CheckBox1");
  memberCheck_ = new QCheckBox("Sender has to be in List");
  memberCheck_->setObjectName("CheckBox2");
  g->addWidget(subscribers_);
  g->addWidget(memberCheck_);
  tabs_->addTab(general, "General");

  auto* replies = new QWidget;
  auto* r = new QVBoxLayout(replies);
  welcomeLabel_ = new QLabel("Message to New Subscribers:");
  welcome_ = new QPlainTextEdit;
  welcome_->setObjectName("Memo1");
  goodbyeLabel_ = new QLabel("Unsubscribe Message:");
  goodbye_ = new QPlainTextEdit;
  goodbye_->setObjectName("Memo2");
  for (QWidget* w : std::initializer_list<QWidget*>{welcomeLabel_, welcome_, goodbyeLabel_, goodbye_}) r->addWidget(w);
  tabs_->addTab(replies, "Reply Messages");


  connect(add, &QPushButton::clicked, this, [this] { AddUserClick(); });
  connect(addQor, &QPushButton::clicked, this, [this] { AddQorUserClick(); });
  connect(edit_, &QPushButton::clicked, this, [this] { EditClick(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { EditClick(); });
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(import_, &QPushButton::clicked, this, [this] { ImportClick(); });
  // Edit and Delete follow the selection through this signal, whether mouse, keyboard or code
  // moves it.
  connect(list_, &QListWidget::currentRowChanged, this, [this] { MemberClick(); });
  // The clicked signal is not sent by setChecked, so filling the form below does not run
  // SubscribersClick, which would copy half-filled fields into the logic.
  connect(subscribers_, &QCheckBox::clicked, this, [this] { SubscribersClick(); });

  // FormShow
  tabs_->setCurrentIndex(0);
  import_->setVisible(adminSwitchOn_);
  // Has to come before the fields are set, because it loads all the values they show.
  logic_.Open(listIndex);
  name_->setText(FromAnsi(logic_.displayName));
  address_->setText(FromAnsi(logic_.internetAddress));
  subscribers_->setChecked(logic_.Subscribers());
  memberCheck_->setChecked(logic_.memberCheck);
  welcome_->setPlainText(Shown(logic_.welcome));
  goodbye_->setPlainText(Shown(logic_.goodbye));
  ShowMembers(-1);
  MemberClick();

  adjustSize();
  setFixedSize(sizeHint());
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

// Rebuilds the whole list, so that row n stays members[n]; the edit and delete handlers use the
// row as that index. A select of -1, or one past the end, leaves nothing selected.
void ListServerDialog::ShowMembers(int select) {
  list_->clear();
  for (const std::string& line : logic_.members) list_->addItem(FromAnsi(line));
  if (select >= 0 && select < list_->count()) list_->setCurrentRow(select);
  members_->setTitle(FromAnsi(logic_.MemberCaption()));
  // Called directly as well, so the buttons are right even where the selection did not change and
  // no signal came.
  MemberClick();
}

void ListServerDialog::TakeFields() {
  logic_.displayName = ToAnsi(name_->text());
  logic_.internetAddress = ToAnsi(address_->text());
  logic_.memberCheck = memberCheck_->isChecked();
  // The logic's present lines serve as the pattern for restoring carriage returns, so they are
  // read before they are replaced.
  logic_.welcome = Lines(welcome_, logic_.welcome);
  logic_.goodbye = Lines(goodbye_, logic_.goodbye);
}

void ListServerDialog::SubscribersClick() {
  // The typed name must be in the logic first, since the default welcome text is built from it.
  // Texts the user has emptied also arrive as empty and are then filled again when the switch goes
  // on.
  TakeFields();
  const bool on = subscribers_->isChecked();
  logic_.SetSubscribers(on);
  for (QWidget* w : std::initializer_list<QWidget*>{welcomeLabel_, welcome_, goodbyeLabel_, goodbye_})
    w->setEnabled(on);
  // Switching on may have loaded texts from file or from the defaults, so both fields are shown
  // again.
  welcome_->setPlainText(Shown(logic_.welcome));
  goodbye_->setPlainText(Shown(logic_.goodbye));
}

void ListServerDialog::MemberClick() {
  const bool selected = list_->currentRow() >= 0;
  edit_->setEnabled(selected);
  delete_->setEnabled(selected);
}

void ListServerDialog::AddUserClick() {
  ForwardAddressWindow ask(state_, this);
  std::string line;
  // The outcome is not checked here: if line stays empty, AddMember drops it.
  ask.AskForwardAddress(kListForwardKind, line);
  logic_.AddMember(line);
  // The current row is read before ShowMembers clears the list, so the selection survives the
  // redraw.
  ShowMembers(list_->currentRow());
}

void ListServerDialog::AddQorUserClick() {
  SelectUserWindow ask(state_, this);
  std::int32_t user = 0;
  std::string text;
  // A user without a gateway address is reported by AddGatewayUser itself, and the redraw then
  // shows an unchanged list.
  if (ask.AskUser(1, user, text) == 1) logic_.AddGatewayUser(user);
  ShowMembers(list_->currentRow());
}

void ListServerDialog::EditClick() {
  const int row = list_->currentRow();
  // A double click also leads here, so the row is checked although the button is disabled without
  // a selection.
  if (row < 0) return;
  InputDialog ask;
  ask.Title = "Edit";
  ask.Caption = "Edit Subscriber's Address";
  ask.Text = logic_.members[static_cast<std::size_t>(row)];
  ask.MaxLength = 255;
  ask.HelpContext = kListServerHelp;
  if (!ask.Execute(this)) return;
  logic_.ReplaceMember(static_cast<std::size_t>(row), ask.Text);
  ShowMembers(row);
}

void ListServerDialog::DeleteClick() {
  const int row = list_->currentRow();
  // DeleteMember asks for confirmation and returns false on a No, which leaves list and selection
  // as they are.
  if (row < 0 || !logic_.DeleteMember(static_cast<std::size_t>(row))) return;
  ShowMembers(-1);
}

void ListServerDialog::ImportClick() {
  // Checked before the file dialog, so that nobody picks a file for an import that cannot run.
  // ImportGateName shows the message itself.
  if (logic_.ImportGateName().empty()) return;
  const QString file = QFileDialog::getOpenFileName(this, "Select Import File", FromAnsi(state_.GatewayDir),
                                                    "Text File (*.TXT *.txt);;All Files (*)");
  if (file.isEmpty()) return;
  // The import only appends, so a changed size tells that members were added.
  const std::size_t before = logic_.members.size();
  logic_.ImportUsers(ToAnsi(file));
  // The count in the caption stays as it was: only the list shows the new
  // members.
  const QString caption = members_->title();
  ShowMembers(list_->currentRow());
  if (logic_.members.size() != before) members_->setTitle(caption);
}

bool ListServerDialog::OkClick() {
  // Save works on the logic's fields alone, so the widgets must be copied over first.
  TakeFields();
  // A refusal or a failed write was reported in its box; the dialog stays
  // open so that nothing typed is lost.
  return logic_.Save() == 0;
}

int ListServerDialog::Run() { return RunModal(this) == QDialog::Accepted ? 1 : 2; }

}  // namespace qor::admin::setup
