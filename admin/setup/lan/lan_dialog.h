// The form frame of the LAN module setup dialogs: the notebook of pages, the
// post-office group (list, domains, commands, arrows), the "Internet
// Addresses" page and the buttons. A module's form adds its fields to the
// pages, fills them when the logic has loaded a page, and hands them to the
// logic before OK.
#pragma once

#include <QDialog>

#include "admin/setup/lan/lan_setup.h"
#include "core/gateway_state.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace qor::admin {
}

namespace qor::admin::setup {

class LanSetupDialog : public QDialog {
 public:
  LanSetupDialog(core::GatewayState& state, LanSetup& logic, QWidget* parent);

  // Shows the dialog modally; 1 after OK, 2 after Cancel (or Esc).
  int Run();

  QTabWidget* Tabs() const { return tabs_; }
  QWidget* Page(int index) const;
  // The post-office group.
  QListWidget* PostOfficeListWidget() const { return poList_; }
  QListWidget* DomainListWidget() const { return domainList_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* EditButton() const { return edit_; }
  QPushButton* DeleteButton() const { return delete_; }
  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }
  // The "Internet Addresses" page.
  QComboBox* Prim(int n) const { return prim_[n - 1]; }   // Prim1..Prim4
  QComboBox* Sec(int n) const { return sec_[n - 1]; }     // Sec1..Sec4
  QCheckBox* AeCheckBox() const { return ae_; }
  QLineEdit* ExampleEdit() const { return example_; }
  QLabel* PrimExample() const { return primExample_; }
  QLabel* SecExample() const { return secExample_; }
  // The name-order buttons of the modules that have them.
  QRadioButton* LastFirstButton() const { return lastFirst_; }

 protected:
  // The group of the post-office list, for the module's page layout.
  QGroupBox* PostOfficeGroup() const { return poGroup_; }
  // After the logic loaded a page: the page's controls from the logic.
  virtual void FillPage(int page) = 0;
  // Before OK: the controls into the logic's fields.
  virtual void Collect() = 0;
  // A "..." chooser button beside a field, titled as given.
  QPushButton* ChooserButton(QLineEdit* field, const std::string& text, const std::string& title);
  // Re-runs the example (the name-order buttons call it).
  void UpdateExample();
  // The group of the "First Name Last Name" / "Last Name First Name"
  // buttons under caption; a change re-runs the example.
  QGroupBox* NameOrderGroup(const char* caption);
  void ShowNameOrder(bool lastNameFirst);
  bool LastNameFirst() const;
  void FillPostOffices();
  core::GatewayState& state_;

 private:
  void BuildAddressesPage(QWidget* page);
  void FillAddresses();
  void RulesFromControls();
  void EnableForExchange();
  void Refill(int select);
  // The domain list and the commands for the selected post office.
  void ShowSelection();

  LanSetup& logic_;
  QTabWidget* tabs_;
  QGroupBox* poGroup_;
  QListWidget *poList_, *domainList_;
  QPushButton *add_, *edit_, *delete_;
  QToolButton *up_, *down_;
  QComboBox* prim_[4];
  QComboBox* sec_[4];
  QCheckBox* ae_;
  QLineEdit* example_;
  QLabel *primExample_, *secExample_;
  QRadioButton *firstLast_ = nullptr, *lastFirst_ = nullptr;
  std::vector<QWidget*> secondaryControls_;
  bool filling_ = false;
};

}  // namespace qor::admin::setup
