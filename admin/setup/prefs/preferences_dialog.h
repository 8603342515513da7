// The "Preferences" dialog: Qt's widgets wired to the Preferences logic.
#pragma once

#include <QDialog>

#include "admin/setup/prefs/preferences.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace qor::admin {
class SetupForms;
}

namespace qor::admin::setup {

class PreferencesDialog : public QDialog {
 public:
  PreferencesDialog(core::GatewayState& state, QWidget* parent = nullptr);
  // Opens modally: 1 after OK, 2 after Cancel.
  int Run();

  QTabWidget* Pages() const { return pages_; }
  Preferences& Logic() { return logic_; }

 private:
  QWidget* BuildGateway();
  QWidget* BuildLogReports();
  QWidget* BuildAdministrator();
  void PageShown(int page);
  void FillGateway();
  void FillTask();
  void FillTimes();
  void PickUser(int field);
  // Saves the form; true when it was saved (the frame then closes the dialog).
  bool Ok();

  core::GatewayState& state_;
  Preferences logic_;
  QTabWidget* pages_;
  bool filling_ = false;
  // Gateway
  QLineEdit* admin_ = nullptr;
  QLineEdit* copy_ = nullptr;
  QComboBox* wrap_ = nullptr;
  QComboBox* zone_ = nullptr;
  QCheckBox* pause_ = nullptr;
  QLineEdit* pauseStart_ = nullptr;
  QLineEdit* pauseEnd_ = nullptr;
  QWidget* pauseFields_ = nullptr;
  QRadioButton* perMessage_ = nullptr;
  QRadioButton* betweenResets_ = nullptr;
  // Log Reports
  QComboBox* task_ = nullptr;
  QLineEdit* reportTo_ = nullptr;
  QListWidget* days_ = nullptr;
  QLineEdit* reportTime_ = nullptr;
  // QOR Administrator
  QLineEdit* password_ = nullptr;
  QRadioButton* hour12_ = nullptr;
  QRadioButton* hour24_ = nullptr;
  QCheckBox* scanning_ = nullptr;
  QCheckBox* readUsers_ = nullptr;
};

// Puts the preferences form into the table the console opens (kPreferencesItem).
void InstallPreferencesForm(SetupForms& forms);

}  // namespace qor::admin::setup
