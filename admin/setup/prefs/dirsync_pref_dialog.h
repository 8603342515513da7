// "Directory Synchronization Properties": the modules that take part, the
// schedule and report of the automatic run, and what each module's
// directory is not passed on to.
#pragma once

#include <QDialog>

#include <array>

#include "admin/setup/prefs/dirsync_pref.h"
#include "core/gateway_state.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QToolButton;

namespace qor::admin {
}

namespace qor::admin::setup {

class DirSyncPrefDialog : public QDialog {
 public:
  explicit DirSyncPrefDialog(core::GatewayState& state, QWidget* parent = nullptr);
  int Run();

  QTabWidget* Pages() const { return pages_; }
  QCheckBox* Module(int i) const { return modules_[static_cast<std::size_t>(i)]; }
  QLineEdit* ReportTo() const { return reportTo_; }
  QToolButton* UserButton() const { return userButton_; }
  QListWidget* Days() const { return days_; }
  // The read-only start time and its spin buttons (an hour up or down).
  QLineEdit* StartAt() const { return startAt_; }
  QToolButton* StartUp() const { return startUp_; }
  QToolButton* StartDown() const { return startDown_; }
  QListWidget* Installed() const { return installed_; }
  QListWidget* Targets() const { return targets_; }

 private:
  QWidget* GeneralPage();
  QWidget* ExportPage();
  void ShowGeneral();
  void ShowExport();
  void ShowTargets();
  void CollectTicks();
  void ShowStart();
  bool Ok();

  core::GatewayState& state_;
  DirSyncPref logic_;
  QTabWidget* pages_ = nullptr;
  std::array<QCheckBox*, 6> modules_{};
  QLineEdit* reportTo_ = nullptr;
  QToolButton* userButton_ = nullptr;
  QListWidget* days_ = nullptr;
  QLineEdit* startAt_ = nullptr;
  QToolButton* startUp_ = nullptr;
  QToolButton* startDown_ = nullptr;
  QListWidget* installed_ = nullptr;
  QListWidget* targets_ = nullptr;
  bool filling_ = false;
};

}  // namespace qor::admin::setup
