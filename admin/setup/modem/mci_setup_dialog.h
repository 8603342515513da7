// TMCISetup's form: the "MCI Mail Setup" dialog. Its widgets only show and
// collect MciSetup's pages; a refused account or a failed write keeps it
// open.
#pragma once

#include <QDialog>
#include "core/gateway_state.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace qor::admin {
}

namespace qor::admin::setup {

class MciSetup;
class SchedulerPageForm;

class MciSetupDialog : public QDialog {
 public:
  MciSetupDialog(core::GatewayState& state, MciSetup& logic, QWidget* parent = nullptr);
  // Shows the dialog modally: 1 after OK, 2 after Cancel.
  int Run();

  QTabWidget* Pages() const { return pages_; }

 private:
  QWidget* BuildGeneral();
  QWidget* BuildAccounts();
  void ShowPage(int page);
  void ShowAccountList();
  void ShowAccountFields();
  void CollectAccountFields();
  void CollectGeneral();
  void PickUser();
  bool OkClick();

  core::GatewayState& state_;
  MciSetup& logic_;
  bool filling_ = false;
  QTabWidget* pages_ = nullptr;
  // General
  QLineEdit *tel_ = nullptr, *gateName_ = nullptr;
  QComboBox *script_ = nullptr, *port_ = nullptr, *baud_ = nullptr, *dataBits_ = nullptr, *stopBits_ = nullptr,
            *parity_ = nullptr;
  // MCI Accounts
  QListWidget* accounts_ = nullptr;
  QPushButton *new_ = nullptr, *delete_ = nullptr;
  QComboBox* type_ = nullptr;
  QLineEdit *account_ = nullptr, *prefUser_ = nullptr, *login_ = nullptr, *password_ = nullptr;
  QToolButton* picker_ = nullptr;
  QList<QWidget*> accountWidgets_;   // enabled only while an account is shown
  // Scheduler
  SchedulerPageForm* scheduler_ = nullptr;
};

}  // namespace qor::admin::setup
