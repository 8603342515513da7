// The "QOR Pagehand" form: it only wires Qt's widgets to PagehandPref.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>
#include "core/gateway_state.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace qor::admin {
}

namespace qor::admin::setup {

class DialerPageForm;
class PagehandPref;

class PagehandPrefDialog : public QDialog {
 public:
  PagehandPrefDialog(core::GatewayState& state, PagehandPref& logic, std::int32_t jobIndex, QWidget* parent = nullptr);
  // Shows the dialog modally: 1 after OK, 2 after Cancel.
  int Run();
  QTabWidget* Tabs() const { return tabs_; }

 private:
  QWidget* PreferencesPage();
  QWidget* JobsPage();
  // The Jobs page's parts, top to bottom, and its commands.
  QLabel* JobLabel(const char* text);
  QHBoxLayout* JobChoiceRow();
  QHBoxLayout* RecipientsRow();
  QGridLayout* JobFieldsGrid();
  QHBoxLayout* DeliveryRow();
  void ConnectJobCommands();
  void ShowPreferences();
  void CollectPreferences();
  // The shown job into the widgets and back.
  void ShowJob();
  void CollectJob();
  void UpdateJobControls();
  void JobEdited();
  void PreferenceBoxClicked();
  bool OkClick();

  core::GatewayState& state_;
  PagehandPref& logic_;
  bool filling_ = false;
  QTabWidget* tabs_;
  // Preferences
  QSpinBox *minInt_, *webThreads_;
  QComboBox* totalSize_;
  QCheckBox *images_, *onsite_;
  QLineEdit* domain_;
  QCheckBox *mailbox_, *notification_, *disk_;
  QLabel* jobDirLabel_;
  QLineEdit* jobDir_;
  QPushButton* jobDirButton_;
  // Dialer
  DialerPageForm* dialer_;
  // Jobs
  QLabel* jobIdLabel_;
  QComboBox* jobId_;
  QListWidget* recipients_;
  QPushButton *addUser_, *deleteUser_, *newJob_, *saveJob_;
  QLineEdit *site_, *login_, *password_, *interval_, *levels_;
  QDateEdit* sinceDate_;
  QTimeEdit* sinceTime_;
  QCheckBox *jobImages_, *jobOnsite_;
  QButtonGroup* delivery_;
  QRadioButton *deliverMailbox_, *deliverNotification_, *deliverDisk_;
  std::vector<QLabel*> jobLabels_;
};

}  // namespace qor::admin::setup
