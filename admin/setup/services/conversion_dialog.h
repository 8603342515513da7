// "Message Conversion": the conversion table of GATES\DOMAINS.CNV, one
// Internet domain a row with its conversion.
#pragma once

#include <QDialog>

#include "admin/setup/services/message_conversion.h"
#include "core/gateway_state.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace qor::admin {
}

namespace qor::admin::setup {

class ConversionDialog : public QDialog {
 public:
  explicit ConversionDialog(core::GatewayState& state, QWidget* parent = nullptr);
  // 1 after OK, 2 after Cancel.
  int Run();

  QTabWidget* Pages() const { return pages_; }
  QListWidget* Domains() const { return domains_; }
  QComboBox* Conversion() const { return conversion_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* EditButton() const { return edit_; }
  QPushButton* DeleteButton() const { return delete_; }

 private:
  void Fill();
  void Selected();
  void AddClicked();
  void EditClicked();
  void DeleteClicked();
  bool Ok();
  bool Refused(bool taken);
  // The one-line input box; false on Cancel.
  bool AskDomain(const char* title, std::string& text);

  core::GatewayState& state_;
  MessageConversion logic_;
  QTabWidget* pages_;
  QListWidget* domains_;
  QLabel* conversionLabel_;
  QComboBox* conversion_;
  QPushButton* add_;
  QPushButton* edit_;
  QPushButton* delete_;
  bool filling_ = false;
};

}  // namespace qor::admin::setup
