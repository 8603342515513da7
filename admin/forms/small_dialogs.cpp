/*
 * Builds and runs three modal windows: a text prompt, a folder chooser and an editor for text
 * files. The component structs make a window on the stack, pass their fields in, run it and take
 * the result back, so no window outlives its Execute. Strings are kept in the program's ANSI form
 * and converted where they enter or leave a Qt widget. In the editor, the document's modified flag
 * links loading, saving and closing: a successful load or write clears it, and closeEvent asks
 * about saving while it is set.
 */
#include "admin/forms/small_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "admin/forms/io_error.h"
#include "admin/forms/text_file.h"
#include "platform/fs/fs.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"


// Stands outside the namespace because Q_INIT_RESOURCE does not work inside one. MemoWindow calls
// it while initialising its base, so the icons are registered before the constructor body makes
// actions with them.
static void InitEditorImages() { Q_INIT_RESOURCE(images); }

namespace qor::admin {

namespace fs = platform::fs;
namespace ui = platform::ui;
using platform::qt::FromAnsi;
using platform::qt::ToAnsi;

// ---- one-line input -----------------------------------------------------------

InputDialogWindow::InputDialogWindow(QWidget* parent) : QDialog(parent) {
  FixedDialog(this, "TInputDlg2");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel;
  edit_ = new QLineEdit;
  edit_->setMinimumWidth(300);
  label_->setBuddy(edit_);
  layout->addWidget(label_);
  layout->addWidget(edit_);
  layout->addWidget(OkCancel(this).row);
}

int InputDialogWindow::AskText(const std::string& caption, const std::string& prompt, std::string& text,
                               int maxLength, int /*helpContext*/) {
  setWindowTitle(FromAnsi(caption));
  label_->setText(FromAnsi(prompt));
  // 0 or less means no limit of the caller's own; 32767 is the default limit of a QLineEdit.
  edit_->setMaxLength(maxLength > 0 ? maxLength : 32767);
  edit_->setText(FromAnsi(text));
  edit_->selectAll();
  int result = RunModal(this);
  text = ToAnsi(edit_->text());
  return result == QDialog::Accepted ? ui::kIdOk : ui::kIdCancel;
}

bool InputDialog::Execute(QWidget* parent) {
  InputDialogWindow window(parent);
  // AskText writes the field's text back after Cancel too, so it works on a copy and Text changes
  // only on OK.
  std::string copy = Text;
  if (window.AskText(Title, Caption, copy, MaxLength, HelpContext) != ui::kIdOk) return false;
  Text = copy;
  return true;
}

// ---- directory chooser -----------------------------------------------------------

std::string ChooserStart(const std::string& directory) {
  std::string dir = directory.empty() ? std::string("/") : directory;
  std::string message;
  // The probe runs whatever the CheckAccess switch says.
  std::string probe = fs::Join(dir, "KVX.TMP");
  // The folder passes only if a small file can really be written into it. The directory test comes
  // first, so nothing is written when it fails, and the probe is removed only after it was
  // written.
  bool ok = fs::IsDirectory(fs::NativePath(dir)) && fs::WriteFileAtomic(fs::NativePath(probe), "QOR") == 0;
  if (ok) fs::Remove(fs::NativePath(probe));
  return ok ? dir : std::string("/");
}

DirectoryWindow::DirectoryWindow(QWidget* parent) : QDialog(parent) {
  FixedDialog(this, "TInpDirectory");
  setWindowTitle("Select Directory");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Folders:"));
  current_ = new QLabel;
  current_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  current_->setStyleSheet("font-weight: bold;");
  layout->addWidget(current_);
  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath("/");
  tree_ = new QTreeView;
  tree_->setModel(model_);
  // Starts at 1 so that column 0, the folder's name, stays visible.
  for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->setHeaderHidden(true);
  tree_->setMinimumSize(320, 300);
  layout->addWidget(tree_);
  // The model reads folders in the background: show the chosen one once its
  // parents are there.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString&) {
    if (tree_->currentIndex().isValid()) tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
  });
  // Must come after setModel, which gives the tree a new selection model; a connection made
  // earlier would stay with the old one.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) { current_->setText(model_->filePath(index)); });
  DialogButtons buttons = OkCancel(this);
  // Cancel and the window's frame both end without Accepted; this flag is how AskDirectory tells
  // them apart.
  connect(buttons.cancel, &QPushButton::clicked, this, [this] { cancelled_ = true; });
  layout->addWidget(buttons.row);
}

void DirectoryWindow::Select(const std::string& directory) {
  QModelIndex index = model_->index(QString::fromStdString(fs::NativePath(directory)));
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index);
  tree_->expand(index);
  // Set here as well, because currentChanged is not sent when the index is already the current
  // one.
  current_->setText(QString::fromStdString(fs::NativePath(directory)));
}

int DirectoryWindow::AskDirectory(const std::string& caption, std::string& directory, int /*helpContext*/) {
  // Cleared for each showing, or a Cancel from an earlier one would make closing by the frame
  // answer 2.
  cancelled_ = false;
  setWindowTitle(FromAnsi(caption.empty() ? std::string("Select Directory") : caption));
  directory = ChooserStart(directory);
  Select(directory);
  int result = RunModal(this);
  // The directory as chosen: on Linux its spelling is its name.
  QModelIndex index = tree_->currentIndex();
  // Runs whatever the result, Cancel included. Without a valid index, directory keeps the start
  // folder from ChooserStart.
  if (index.isValid()) directory = ToAnsi(model_->filePath(index));
  // Only Cancel answers 2; OK and closing the window by its frame answer 1.
  return result != QDialog::Accepted && cancelled_ ? 2 : 1;
}

bool DirDialog::Execute(QWidget* parent) {
  ui::BusyCursor busy;
  DirectoryWindow window(parent);
  return window.AskDirectory(Title, Directory, HelpContext) == 1;
}

// ---- text editor ------------------------------------------------------------------

MemoWindow::MemoWindow(std::string fileName, std::string title, std::string openTitle, std::string filter,
                       bool fileNameInTitle, QWidget* parent)
    : QDialog((InitEditorImages(), parent)),
      name_(fileName.empty() ? std::string("Untitled") : std::move(fileName)),
      title_(std::move(title)),
      openTitle_(std::move(openTitle)),
      filter_(filter.empty() ? std::string("All Files (*.*)|*.*") : std::move(filter)),
      fileNameInTitle_(fileNameInTitle) {
  SizableWindow(this, "TMemoDlg");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QMenuBar;
  QMenu* file = bar->addMenu("&File");
  QAction* open = file->addAction(QIcon(":/steer32/open.png"), "&Open...", QKeySequence("Ctrl+O"), this, [this] { Open(); });
  QAction* save = file->addAction(QIcon(":/steer32/save.png"), "&Save", QKeySequence("Ctrl+S"), this, [this] { Save(); });
  file->addAction("Save &As...", this, [this] { SaveAs(); });
  file->addSeparator();
  file->addAction("E&xit", this, [this] { close(); });
  QMenu* edit = bar->addMenu("&Edit");
  layout->setMenuBar(bar);
  auto* tools = new QToolBar;
  tools->setIconSize(QSize(16, 16));
  // The toolbar shares the menu's action objects, so both run the same code.
  tools->addAction(open);
  tools->addAction(save);
  layout->addWidget(tools);
  editor_ = new QPlainTextEdit;
  editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor_->setTabChangesFocus(false);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(editor_);
  edit->addAction("Cu&t", QKeySequence("Ctrl+X"), editor_, &QPlainTextEdit::cut);
  edit->addAction("&Copy", QKeySequence("Ctrl+C"), editor_, &QPlainTextEdit::copy);
  edit->addAction("&Paste", QKeySequence("Ctrl+V"), editor_, &QPlainTextEdit::paste);
  resize(560, 420);
  // A name whose file does not exist yet is kept with an empty editor, and the first Save creates
  // the file.
  if (fs::Exists(fs::NativePath(name_))) Load(name_);
  UpdateCaption();
}

void MemoWindow::UpdateCaption() {
  // With the title "Edit" and the name "A.TXT" the caption is "Edit  - A.TXT", or just "Edit" when
  // names are not shown.
  setWindowTitle(FromAnsi(fileNameInTitle_ ? title_ + "  - " + name_ : title_));
}

void MemoWindow::Load(const std::string& name) {
  std::string text;
  if (LoadTextFile(name, &text) == 0) {
    editor_->setPlainText(FromAnsi(text));
    // Text just read counts as unmodified, so closing asks nothing until the user edits it.
    editor_->document()->setModified(false);
  }
}

// Only a successful write clears the modified flag. After a failure the error is shown, the text
// still counts as modified, and the false travels through Save to closeEvent, which keeps the
// window open.
bool MemoWindow::WriteTo(const std::string& name) {
  int rc = SaveTextFile(name, ToAnsi(editor_->toPlainText()));
  if (rc != 0) {
    ShowFileError(name, rc);
    return false;
  }
  editor_->document()->setModified(false);
  // SaveAs may have changed name_ before it came here.
  UpdateCaption();
  return true;
}

bool MemoWindow::Save() {
  if (IsUntitled(name_)) return SaveAs();
  return WriteTo(name_);
}

static QString QtFilter(const std::string& filter) {
  // "Text (*.txt)|*.txt|All (*.*)|*.*" -> "Text (*.txt);;All (*.*)"
  QStringList parts = FromAnsi(filter).split('|');
  QStringList out;
  // Descriptions stand at the even places and patterns at the odd ones. The patterns can be
  // dropped because Qt reads them from the parentheses in the description.
  for (int i = 0; i < parts.size(); i += 2) out << parts[i];
  return out.join(";;");
}

bool MemoWindow::SaveAs() {
  QFileDialog dialog(this, "Save File As...", FromAnsi(name_), QtFilter(filter_));
  dialog.setObjectName("SaveDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt's own overwrite question is turned off because the one below takes its place; otherwise the
  // user would be asked twice.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (RunModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  name_ = ToAnsi(dialog.selectedFiles().front());
  if (fs::Exists(fs::NativePath(name_)) &&
      ui::MessageBox("The file does already exists!\rOverwrite?", "File Exists", ui::Icon::kQuestion,
                     ui::Buttons::kYesNo) != ui::kIdYes)
    return false;
  return WriteTo(name_);
}

void MemoWindow::Open() {
  QFileDialog dialog(this, FromAnsi(openTitle_), FromAnsi(fs::DirName(name_)), QtFilter(filter_));
  dialog.setObjectName("OpenDialog");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (RunModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  name_ = ToAnsi(dialog.selectedFiles().front());
  Load(name_);
  UpdateCaption();
}

// Escape reaches a dialog as reject, which would hide it without a closeEvent. Going through close
// puts the question about unsaved text on this way out too.
void MemoWindow::reject() { close(); }

void MemoWindow::closeEvent(QCloseEvent* event) {
  if (editor_->document()->isModified()) {
    int answer = ui::MessageBox("File has been modified!\rSave File?", title_, ui::Icon::kQuestion,
                                ui::Buttons::kYesNoCancel);
    // Save runs only after Yes. Cancel, a failed write or a cancelled Save As keeps the window
    // open, while No goes on and drops the changes.
    if (answer == ui::kIdCancel || (answer == ui::kIdYes && !Save())) {
      event->ignore();
      return;
    }
  }
  event->accept();
  // Ends the modal run. QDialog's own closeEvent is not called, since it would call reject, which
  // here leads back to close.
  done(QDialog::Accepted);
}

void MemoDialog::Execute(QWidget* parent) {
  MemoWindow window(FileName, Title, OpenFileDlgTitle, Filter, FileNameInTitle, parent);
  RunModal(&window);
  // Takes over the name the window ended with, which Open and SaveAs can change.
  FileName = window.FileName();
}


}  // namespace qor::admin
