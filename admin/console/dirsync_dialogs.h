// The main window's commands around the directory synchronisation: the six
// start commands with their start dialog, Stop (menu item and tool button),
// the properties and the reset with its per-system dialog. The run itself is
// admin/dirsync; this file only wires it to the window.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <QDialog>
#include <QObject>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

namespace qor::admin {

namespace dirsync_ids {
// Command numbers: a start command is kStart + its ModuleKind.
inline constexpr int kStart = 400;
inline constexpr int kStop = 440;
inline constexpr int kProperties = 441;
inline constexpr int kReset = 442;
}  // namespace dirsync_ids

class AdminMainWindow;
struct AdminState;
namespace dirsync {
class DirectorySync;
}

// TDirSyncStart: what a manual run does.
class DirSyncStartDialog : public QDialog {
 public:
  DirSyncStartDialog(AdminState& state, const std::string& systemName, int kind, QWidget* parent);
  // Shows the dialog; both false unless it ended with OK.
  void Ask(bool& importUsers, bool& exportUsers);
  QCheckBox* ImportBox() const { return check1_; }
  QCheckBox* ExportBox() const { return check2_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  void Checked();
  QLabel* label1_;
  QLabel* label2_;
  QCheckBox* check1_;
  QCheckBox* check2_;
  QPushButton* ok_;
};

// TResetDirSync: the systems whose users go.
class ResetDirSyncDialog : public QDialog {
 public:
  explicit ResetDirSyncDialog(QWidget* parent);
  QListWidget* List() const { return list_; }
  QPushButton* OkButton() const { return ok_; }
  std::array<bool, 5> Checked() const;

 private:
  void Clicked();
  QListWidget* list_;
  QPushButton* ok_;
};

class DirSyncCommands : public QObject {
  Q_OBJECT

 public:
  // Adds the "QOR &Directory Sync" menu, Stop, properties and reset to tools.
  DirSyncCommands(AdminMainWindow& window, QMenu* tools);
  // The tool button "Stop Manual Dir-Sync", for the window's tool bar.
  QAction* StopButton() const { return stopButton_; }

  void StartDirSyncClick(int kind, const std::string& caption);
  void StopDirectorySync1Click();
  void DirSyncProperties1Click();
  void ResetDirSync1Click();

 private:
  void SetRunning(bool running);

  AdminMainWindow& window_;
  AdminState& state_;
  std::vector<QAction*> starts_;
  QAction* stopItem_ = nullptr;
  QAction* stopButton_ = nullptr;
  // The run on the stack, while one is.
  dirsync::DirectorySync* running_ = nullptr;
};

// Made by the main window's menus; the window's tool bar takes StopButton().
DirSyncCommands* AddDirSyncCommands(AdminMainWindow& window, QMenu* tools);
QAction* DirSyncStopButton(AdminMainWindow& window);

}  // namespace qor::admin
