// "Create Groups" and "Signature Files": the option dialogs of the two bulk
// commands of the Tools menu, and the commands themselves.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "admin/console/admin_state.h"
#include "admin/console/group_creation.h"

class QCheckBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qor::admin {

class CreateGroupsWindow : public QDialog {
 public:
  explicit CreateGroupsWindow(AdminState& state, QWidget* parent = nullptr);
  // The dialog, modally; the two boxes whatever the result.
  int AskGroupOptions(bool& createGroups, bool& moveUsers);
  QCheckBox* CreateBox() const { return create_; }
  QCheckBox* MoveBox() const { return move_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QCheckBox* create_;
  QCheckBox* move_;
  QPushButton* ok_;
};

class SignatureFilesWindow : public QDialog {
 public:
  explicit SignatureFilesWindow(AdminState& state, QWidget* parent = nullptr);
  // Scope 1 selected users, 2 the selected group's users, 3 all users. On OK
  // the editor's text becomes SIGN\_DEFAULT.SIG.
  int AskSignatureScope(int& scope, bool& overwrite, bool usersSelected, bool groupSelected);
  // "&Insert": the selected row's placeholder at the remembered caret.
  void InsertClicked();

  QRadioButton* Scope(int scope) const { return scopes_[scope - 1]; }
  QCheckBox* OverwriteBox() const { return overwrite_; }
  QListWidget* Fields() const { return fields_; }
  QPushButton* InsertButton() const { return insert_; }
  QPlainTextEdit* Editor() const { return editor_; }
  QPushButton* OkButton() const { return ok_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AdminState& state_;
  QRadioButton* scopes_[3];
  QCheckBox* overwrite_;
  QListWidget* fields_;
  QPushButton* insert_;
  QPlainTextEdit* editor_;
  QPushButton* ok_;
  int caret_ = 0;
};

// What the main window tells the two commands.
struct BulkContext {
  BulkProgress progress;
  bool groupSelected = false;
  std::int32_t group = 0;
  std::vector<std::int32_t> selectedUsers;
  // Rebuilds and shows the tree after the groups changed.
  std::function<void()> rebuildTree;
};

class AdminMainWindow;
// The context of the window's selection: a group node, its group, the
// selected users, the gauge and status line, the tree rebuilt.
BulkContext MainWindowBulkContext(AdminMainWindow& window);

// Tools > "Create &Groups...". True when it ran to the end.
bool CreateGroups1Click(QWidget* parent, AdminState& state, const BulkContext& context);
// Tools > "Create &Signature Files...". The number of files written, -1
// when the command ended early.
int CreateSignatureFiles1Click(QWidget* parent, AdminState& state, const BulkContext& context);

}  // namespace qor::admin
