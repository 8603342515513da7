// The small dialogs every form shares: a one-line text prompt, a directory
// chooser and a text-file editor. Each component is set
// through its fields and run with Execute, which makes its window for the
// one call.
#pragma once

#include <QDialog>

#include "admin/forms/frame_dialog.h"

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTreeView;
class QFileSystemModel;

namespace qor::admin {

class InputDialogWindow : public QDialog {
 public:
  explicit InputDialogWindow(QWidget* parent = nullptr);
  // Shows the window modally; text receives the edit field's text whatever
  // the result.
  int AskText(const std::string& caption, const std::string& prompt, std::string& text, int maxLength,
              int helpContext);
  QLineEdit* Edit() const { return edit_; }

 private:
  QLabel* label_;
  QLineEdit* edit_;
};

struct InputDialog {
  std::string Title, Caption, Text;
  int MaxLength = 0;
  int HelpContext = 0;
  // True on OK (Text is then the entered text); Text unchanged otherwise.
  bool Execute(QWidget* parent = nullptr);
};

class DirectoryWindow : public QDialog {
 public:
  explicit DirectoryWindow(QWidget* parent = nullptr);
  // 1 OK (or closed by the frame), 2 Cancel; directory receives the chosen one.
  int AskDirectory(const std::string& caption, std::string& directory, int helpContext);
  QTreeView* Tree() const { return tree_; }
  void Select(const std::string& directory);

 private:
  QLabel* current_;
  QTreeView* tree_;
  QFileSystemModel* model_;
  bool cancelled_ = false;
};

struct DirDialog {
  std::string Directory, Title;
  int HelpContext = 0;
  bool Execute(QWidget* parent = nullptr);
};

// The start directory of the chooser: the directory when the access probe
// passes there, else the root.
std::string ChooserStart(const std::string& directory);

class MemoWindow : public QDialog {
 public:
  MemoWindow(std::string fileName, std::string title, std::string openTitle, std::string filter,
             bool fileNameInTitle, QWidget* parent = nullptr);
  const std::string& FileName() const { return name_; }
  QPlainTextEdit* Editor() const { return editor_; }
  bool Save();     // false when nothing was written
  bool SaveAs();
  void Open();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  bool WriteTo(const std::string& name);
  void Load(const std::string& name);
  void UpdateCaption();

  std::string name_, title_, openTitle_, filter_;
  bool fileNameInTitle_;
  QPlainTextEdit* editor_;
};

struct MemoDialog {
  std::string FileName, Title, OpenFileDlgTitle, Filter;
  int MaxFileNameLength = 0;
  int HelpContext = 0;
  bool FileNameInTitle = false;
  void Execute(QWidget* parent = nullptr);
};

}  // namespace qor::admin
