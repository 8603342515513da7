/*
 * Shows one mailback topic in a text window and leaves naming, loading and writing to
 * MailbackEditor. The loaded text goes into the text area once, and every later change marks the
 * logic as modified. Saving and closing hand the whole text back together with AskName, which the
 * logic calls only when it needs a name. After each save the caption is set again, since the topic
 * may have got its name there.
 */
#include "admin/setup/services/mailback_editor_window.h"

#include <QAction>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "admin/forms/small_dialogs.h"
#include "core/text_helpers.h"
#include "platform/qt/qt_ui.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands outside. It makes
// sure the icons under ":/" are registered even when they are linked in from a static library.
static void InitMailbackImages() { Q_INIT_RESOURCE(images); }

namespace qor::admin::setup {

using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

namespace {
constexpr int kHelpContext = 210;
}

MailbackEditorWindow::MailbackEditorWindow(const core::GatewayState& gateway, const std::string& path,
                                           QWidget* parent)
    : QDialog(parent), gateway_(gateway), logic_(path) {
  InitMailbackImages();
  SizableWindow(this, "TMailbackEdit");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* menus = new QMenuBar;
  auto* tools = new QToolBar;
  tools->setIconSize(QSize(16, 16));
  text_ = new QPlainTextEdit;
  text_->setObjectName("Memo1");
  QFont fixed("Courier New");
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setFixedPitch(true);
  // QFontInfo describes the font really found, not the one asked for. Where the match is not
  // fixed-pitch, the system's own fixed font steps in, because topic columns are lined up with
  // spaces.
  if (!QFontInfo(fixed).fixedPitch()) fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  text_->setFont(fixed);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab types a tab character into the topic instead of moving the focus.
  text_->setTabChangesFocus(false);
  text_->setPlainText(FromAnsi(logic_.LoadedText()));
  v->setMenuBar(menus);
  v->addWidget(tools);
  v->addWidget(text_);

  QMenu* file = menus->addMenu("&File");
  QAction* open = file->addAction(QIcon(":/steer32/open.png"), "&Open...", this, [this] { OpenFile(); });
  open->setShortcut(QKeySequence("Ctrl+O"));
  QAction* save = file->addAction(QIcon(":/steer32/save.png"), "&Save", this, [this] { Save(); });
  save->setShortcut(QKeySequence("Ctrl+S"));
  file->addAction("Save &As...", this, [this] { SaveAs(); });
  file->addSeparator();
  // close() raises the close event, which QDialog turns into reject(), so leaving by the menu asks
  // the same question as the close box.
  file->addAction("E&xit", this, [this] { close(); });
  QMenu* edit = menus->addMenu("&Edit");
  edit->addAction("Cu&t", text_, &QPlainTextEdit::cut)->setShortcut(QKeySequence("Ctrl+X"));
  edit->addAction("&Copy", text_, &QPlainTextEdit::copy)->setShortcut(QKeySequence("Ctrl+C"));
  edit->addAction("&Paste", text_, &QPlainTextEdit::paste)->setShortcut(QKeySequence("Ctrl+V"));
  QMenu* help = menus->addMenu("&Help");
  QAction* helpAction = help->addAction(QIcon(":/steer32/help.png"), "&Help", this,
                                        [this] { core::ShowHelp(gateway_, kHelpContext); });
  // Menu and tool bar share the same action objects, and adding them to the window as well ties
  // their shortcuts to it.
  for (QAction* a : {open, save, helpAction}) {
    tools->addAction(a);
    addAction(a);
  }

  // Connected only after the loaded text was set; otherwise opening a topic would already count as
  // a change.
  connect(text_, &QPlainTextEdit::textChanged, this, [this] { logic_.Changed(); });
  resize(560, 380);
  Captioned();
}

void MailbackEditorWindow::Run() { RunModal(this); }

void MailbackEditorWindow::Captioned() { setWindowTitle(FromAnsi(logic_.Caption())); }

bool MailbackEditorWindow::AskName(std::string& name) {
  InputDialog ask;
  ask.Title = "Save As...";
  ask.Caption = "Enter Filename:";
  ask.Text = name;
  // Eight is the longest topic key.
  ask.MaxLength = 8;
  ask.HelpContext = kHelpContext;
  if (!ask.Execute(this)) return false;
  name = ask.Text;
  return true;
}

void MailbackEditorWindow::OpenFile() {
  QString chosen = QFileDialog::getOpenFileName(this, "Select Text File", QString(),
                                                "Text Files (*.TXT);;All Files (*.*)");
  if (chosen.isEmpty()) return;
  std::string text;
  // Only the text is replaced. The topic keeps its name, so a later Save writes the opened content
  // under the current key. An unreadable file leaves the text as it was.
  if (MailbackEditor::ReadTextFile(ToAnsi(chosen), text)) text_->setPlainText(FromAnsi(text));
}

bool MailbackEditorWindow::Save() {
  bool saved = logic_.Save(ToAnsi(text_->toPlainText()), [this](std::string& n) { return AskName(n); });
  Captioned();
  return saved;
}

bool MailbackEditorWindow::SaveAs() {
  bool saved = logic_.SaveAs(ToAnsi(text_->toPlainText()), [this](std::string& n) { return AskName(n); });
  Captioned();
  return saved;
}

// E&xit, the close box and Esc all end here: with the question when changed.
void MailbackEditorWindow::reject() {
  // The flag is set before the question, so a second reject while its box is open does not ask
  // again. Close returns nothing, and the window goes whatever the answer was.
  if (!closing_) {
    closing_ = true;
    logic_.Close(ToAnsi(text_->toPlainText()), [this](std::string& n) { return AskName(n); });
  }
  QDialog::reject();
}

}  // namespace qor::admin::setup
