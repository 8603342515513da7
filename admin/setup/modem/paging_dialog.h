// The form of the paging setup: it only wires Qt's widgets to PagingSetup
// and opens the area-code and country dialogs on its working copy.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QStringList>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

class PagingSetup;

// A list of rows whose fields are separated by "==", each field in a column
// of its own at the header's section widths.
void ConfigureRowList(QTreeWidget* list, const QStringList& headers, const std::vector<int>& widths);
void FillRows(QTreeWidget* list, const std::vector<std::string>& rows, const QIcon& icon);

// What a provider drag between the two lists carries: the name of the list
// it started from.
inline constexpr const char kProviderDragFormat[] = "application/x-qor-paging-provider-list";

inline constexpr int kPagingGeneralPage = 0;
inline constexpr int kPagingProviderPage = 1;
inline constexpr int kPagingAreaCodePage = 2;

class PagingDialog : public QDialog {
 public:
  PagingDialog(const core::GatewayState& gateway, PagingSetup& logic, QWidget* parent = nullptr);
  // Opens the setup (the country dialog first when no country is set) and
  // shows the dialog modally: 1 after OK, 2 otherwise (also when it did not
  // open).
  int Run();
  QTabWidget* Tabs() const { return tabs_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* GeneralPage();
  QWidget* ProviderPage();
  QWidget* AreaCodePage();
  bool ChooseCountry();
  void ShowGeneral();
  void ShowProviderLists();
  void ShowCountry();
  void ShowGateNames();
  void ShowPage();
  void TakePage();
  void ShowAreaCodes();
  void InstallSelected();
  void RemoveSelected();
  void ProviderChosen(int row);
  void DefaultClicked(bool checked);
  void AddGateName();
  void DeleteGateName();
  void AddAreaCode();
  void EditAreaCode();
  void DeleteAreaCode();
  void StartDrag(QListWidget* source);
  bool OkClick();

  const core::GatewayState& gateway_;
  PagingSetup& logic_;
  QTabWidget* tabs_;
  // General
  QListWidget *supported_, *installed_, *gateNames_;
  QPushButton *install_, *remove_, *gateDelete_;
  QLabel *countryCode_, *internationalPrefix_;
  QLineEdit* outsidePrefix_;
  QCheckBox* receipt_;
  // Provider
  QComboBox* provider_;
  QCheckBox* default_;
  QLabel* protocol_;
  QLineEdit *tel_, *script_, *login_, *password_;
  QComboBox *maxMsg_, *port_, *baud_;
  QButtonGroup *parity_, *bits_;
  QGroupBox *modem_, *loginGroup_;
  std::vector<QWidget*> providerControls_;
  // Area Codes
  QTreeWidget* areaCodes_;
  QPushButton *areaEdit_, *areaDelete_;
  QListWidget* dragSource_ = nullptr;
  QPoint pressedAt_;
};

}  // namespace qor::admin::setup
