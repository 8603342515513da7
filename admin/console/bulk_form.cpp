/*
 * Shows the two option dialogs and, once one is accepted, starts the group or signature work with
 * the chosen options. Each command keeps its dialog in an inner scope, so the dialog is gone
 * before the long work begins. The selection and the progress callbacks arrive in a BulkContext;
 * callbacks called directly by the commands are tested first, so a caller may leave them empty.
 * The signature template goes from its file into the editor and back inside AskSignatureScope,
 * before the run starts. A core::IoError from the work is shown here, and the progress display is
 * cleared either way.
 */
#include "admin/console/bulk_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include "admin/forms/frame_dialog.h"
#include "admin/forms/io_error.h"
#include "admin/console/main_window.h"
#include "admin/forms/small_dialogs.h"
#include "core/file_utils.h"
#include "core/io_error.h"
#include "core/text_helpers.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {

// The floor's OK, Cancel and Help in a column.
QDialogButtonBox* ButtonColumn(QDialog* d, QPushButton** ok, const core::GatewayState& g, int help) {
  // The OK button goes out apart from the row, since the windows keep it for OkButton() while the
  // row only enters their layout.
  DialogButtons b = OkCancelHelp(d, {}, g, help, Qt::Vertical);
  *ok = b.ok;
  return b.row;
}

}  // namespace

CreateGroupsWindow::CreateGroupsWindow(AdminState& state, QWidget* parent) : QDialog(parent) {
  FixedDialog(this, "CreateGroups");
  setWindowTitle("Create Groups");
  create_ = new QCheckBox("Create Groups with Post Office Names");
  move_ = new QCheckBox("Move Users to Groups");
  create_->setChecked(true);
  move_->setChecked(true);
  auto* left = new QVBoxLayout;
  left->addWidget(create_);
  left->addWidget(move_);
  left->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addWidget(ButtonColumn(this, &ok_, state.gateway, 340));
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Both flags are overwritten even after Cancel, so the caller must test the result before using
// them.
int CreateGroupsWindow::AskGroupOptions(bool& createGroups, bool& moveUsers) {
  int result = RunModal(this);
  createGroups = create_->isChecked();
  moveUsers = move_->isChecked();
  return result;
}

SignatureFilesWindow::SignatureFilesWindow(AdminState& state, QWidget* parent) : QDialog(parent), state_(state) {
  FixedDialog(this, "SignatureFiles");
  setWindowTitle("Signature Files");

  auto* scopeBox = new QGroupBox("Add Signature File To:");
  auto* scopeLayout = new QVBoxLayout(scopeBox);
  // The order fixes the scope numbers: index 0 is scope 1, so "Users in Selected Group" at index 1
  // is reported as 2.
  const char* captions[] = {"Selected Users", "Users in Selected Group", "All Users"};
  for (int i = 0; i < 3; ++i) {
    scopes_[i] = new QRadioButton(captions[i]);
    scopeLayout->addWidget(scopes_[i]);
  }
  scopes_[2]->setChecked(true);
  overwrite_ = new QCheckBox("Overwrite Existing Signature Files");

  fields_ = new QListWidget;
  // Rows must keep the order of SignaturePlaceholders(), which InsertClicked indexes by row: row
  // 5, X.400 Address, inserts the X400 placeholder.
  fields_->addItems({"First Name", "Last Name", "Internet Address", "MCI Mail Account Number", "MCI Mail MBX Line",
                     "X.400 Address"});
  // Room for six rows, the frame on both sides and 4 pixels more; the 6 must follow the number of
  // items. A 17 pixel row and a 1 pixel frame give 102 + 2 + 4 = 108.
  fields_->setFixedHeight(fields_->sizeHintForRow(0) * 6 + 2 * fields_->frameWidth() + 4);
  insert_ = MakeButton(ButtonText("&Insert"), ObjectName("InsertBtn"));
  insert_->setEnabled(false);
  connect(fields_, &QListWidget::currentRowChanged, this, [this](int row) { insert_->setEnabled(row >= 0); });
  connect(fields_, &QListWidget::itemDoubleClicked, this, [this] { InsertClicked(); });
  connect(insert_, &QPushButton::clicked, this, [this] { InsertClicked(); });

  editor_ = new QPlainTextEdit;
  editor_->setObjectName("TemplateEditor");
  editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor_->setTabChangesFocus(false);
  editor_->setMinimumSize(480, 220);
  editor_->installEventFilter(this);
  connect(editor_, &QPlainTextEdit::cursorPositionChanged, this,
          [this] { caret_ = editor_->textCursor().position(); });

  auto* fieldsLayout = new QVBoxLayout;
  fieldsLayout->addWidget(new QLabel("User Information:"));
  fieldsLayout->addWidget(fields_);
  fieldsLayout->addWidget(insert_, 0, Qt::AlignLeft);
  auto* top = new QHBoxLayout;
  auto* options = new QVBoxLayout;
  options->addWidget(scopeBox);
  options->addWidget(overwrite_);
  options->addStretch();
  top->addLayout(options);
  top->addLayout(fieldsLayout);
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addLayout(top);
  pageLayout->addWidget(editor_);
  auto* tabs = new QTabWidget;
  tabs->addTab(page, "Setup");

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(tabs);
  layout->addWidget(ButtonColumn(this, &ok_, state.gateway, 370));
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Only notes the caret as the editor loses focus, for instance to the Insert button; the event
// itself passes on.
bool SignatureFilesWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::FocusOut) caret_ = editor_->textCursor().position();
  return QDialog::eventFilter(watched, event);
}

void SignatureFilesWindow::InsertClicked() {
  const int row = fields_->currentRow();
  // With no current row the index is -1, which the cast below would turn into a huge subscript.
  if (row < 0) return;
  // The whole text stays: the placeholder goes in at the caret, nothing after
  // it is cut.
  QTextCursor c(editor_->document());
  // characterCount() includes the closing paragraph mark, so the last valid position is one less:
  // "abc" counts 4 and caps the caret at 3.
  c.setPosition(std::min(caret_, editor_->document()->characterCount() - 1));
  c.insertText(FromAnsi("<" + SignaturePlaceholders()[static_cast<std::size_t>(row)] + ">"));
  // The cursor now stands behind the placeholder and the editor's signal carries that into caret_,
  // so a second insert follows the first.
  editor_->setTextCursor(c);
}

int SignatureFilesWindow::AskSignatureScope(int& scope, bool& overwrite, bool usersSelected, bool groupSelected) {
  scopes_[0]->setEnabled(usersSelected);
  scopes_[1]->setEnabled(groupSelected);
  scopes_[2]->setChecked(true);
  const core::GatewayState& g = state_.gateway;
  const std::vector<std::string> lines = SignatureTemplateForEditing(g);
  std::string text;
  // The line break goes between lines only: "a" and "b" become "a\nb", with no empty line at the
  // end.
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  editor_->setPlainText(FromAnsi(text));
  caret_ = 0;
  int result = RunModal(this);
  if (result != QDialog::Accepted) return result;
  for (int i = 0; i < 3; ++i)
    if (scopes_[i]->isChecked()) scope = i + 1;
  overwrite = overwrite_->isChecked();
  // The caller gets only scope and overwrite back, so the edited text reaches the run through this
  // file and must be written before returning.
  if (int rc = WriteSignatureTemplate(g, ToAnsi(editor_->toPlainText())); rc != 0)
    ui::MessageBox(platform::display::DisplayPath(g.Path(kSignatureTemplate)) + ": " + platform::fs::DosCodeText(rc), "QOR Administrator",
                   ui::Icon::kStop);
  return result;
}

namespace {

// An empty range hides the main window's gauge, which is visible only while the maximum exceeds
// the minimum.
void EndProgress(const BulkContext& c) {
  if (c.progress.range) c.progress.range(0, 0);
  if (c.progress.status) c.progress.status("");
}

}  // namespace

BulkContext MainWindowBulkContext(AdminMainWindow& window) {
  BulkContext c;
  // The callbacks keep this bare pointer, so the context must not outlive the window. The group
  // and the selected users are a snapshot taken now.
  AdminMainWindow* w = &window;
  c.groupSelected = w->SelectedNode() == NodeId::kGroup;
  c.group = w->State().currentGroup;
  c.selectedUsers = w->SelectedUserNumbers();
  c.progress.status = [w](const std::string& t) { w->SetStatus(t); };
  c.progress.range = [w](std::int32_t minimum, std::int32_t maximum) {
    w->Gauge()->setRange(minimum, std::max(minimum, maximum));
    w->Gauge()->setValue(minimum);
    w->Gauge()->setVisible(maximum > minimum);
  };
  c.progress.position = [w](std::int32_t position) { w->Gauge()->setValue(position); };
  c.rebuildTree = [w] {
    w->BuildTree();
    w->ShowSelectedNode(false);
  };
  return c;
}

bool CreateGroups1Click(QWidget* parent, AdminState& state, const BulkContext& c) {
  bool createGroups = false, moveUsers = false;
  {
    CreateGroupsWindow w(state, parent);
    if (w.AskGroupOptions(createGroups, moveUsers) != QDialog::Accepted) return false;
  }
  // Only creating groups needs the question; moving users alone starts at once.
  if (createGroups &&
      ui::MessageBox("The groups will get the same settings as Default Group\rDo you want continue?", "Create Groups",
                     ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes)
    return false;
  ui::BusyCursor busy;
  bool ok = true;
  try {
    if (createGroups) ok = CreateGroupsFromPostOffices(state.gateway, c.progress);
    // A negative result means failure, while 0 users moved still counts as success. A failed
    // creation skips the move.
    if (ok && moveUsers) ok = MoveUsersToPostOfficeGroups(state.gateway, c.progress) >= 0;
  } catch (const core::IoError& e) {
    ShowIoError(e);
    ok = false;
  }
  // Runs after a failure too, since groups may already have been added before the error.
  if (c.rebuildTree) c.rebuildTree();
  EndProgress(c);
  return ok;
}

int CreateSignatureFiles1Click(QWidget* parent, AdminState& state, const BulkContext& c) {
  // Selected users count only under a group node; otherwise the dialog disables that scope.
  const bool usersSelected = c.groupSelected && !c.selectedUsers.empty();
  SignatureRun run;
  run.selectedUsers = c.selectedUsers;
  run.group = c.group;
  {
    SignatureFilesWindow w(state, parent);
    if (w.AskSignatureScope(run.scope, run.overwrite, usersSelected, c.groupSelected) != QDialog::Accepted) return -1;
  }
  ui::BusyCursor busy;
  // Stays -1 when the run throws, the same answer as a cancelled dialog.
  int written = -1;
  try {
    written = CreateSignatureFiles(state.gateway, run, c.progress);
  } catch (const core::IoError& e) {
    ShowIoError(e);
  }
  EndProgress(c);
  return written;
}

}  // namespace qor::admin
