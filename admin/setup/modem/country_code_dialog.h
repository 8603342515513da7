// The forms of "Country Codes" and of its country editor: they only wire
// Qt's widgets to CountryCodeSetup and CountryCodeEdit.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

class CountryCodeEdit;
class CountryCodeSetup;

class CountryCodeEditDialog : public QDialog {
 public:
  // caption: "Add Country" or "Edit Country"; the fields come from logic.
  CountryCodeEditDialog(CountryCodeEdit& logic, const QString& caption, QWidget* parent = nullptr);
  // 1 after OK (logic holds the fields), 2 after Cancel.
  int Run();

 private:
  void Changed();

  CountryCodeEdit& logic_;
  QLineEdit *country_, *code_, *prefix_;
  QPushButton* ok_;
};

class CountryCodeDialog : public QDialog {
 public:
  CountryCodeDialog(const core::GatewayState& gateway, CountryCodeSetup& logic, QWidget* parent = nullptr);
  int Run();

 private:
  void ShowRows();
  void AddClick();
  void EditClick();

  CountryCodeSetup& logic_;
  QTreeWidget* list_;
  QPushButton *edit_, *ok_;
};

}  // namespace qor::admin::setup
