// TUUCPSetup: the UUCP channel dialog in its modem and TCP/IP forms. The
// widgets only show and collect UucpSetup's page structs; a refused value or
// failed write keeps the dialog open.
#pragma once

#include <memory>

#include <QDialog>

#include "admin/setup/channels/message_handling_form.h"
#include "admin/setup/channels/uucp_setup.h"
#include "core/gateway_state.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace qor::admin {
}

namespace qor::admin::setup {
class SchedulerPageForm;
class DialerPageForm;
class TrackingPageForm;
}

namespace qor::admin::setup::channels {

class UucpSetupWindow : public QDialog {
 public:
  UucpSetupWindow(core::GatewayState& state, bool fromChooser, bool savedModemFlag, bool savedIpFlag,
                  QWidget* parent = nullptr);
  ~UucpSetupWindow() override;
  int Execute();
  void Prepare();
  QTabWidget* Pages() const { return pages_; }
  QPushButton* OkButton() const { return ok_; }
  UucpSetup& Logic() { return logic_; }
  void Collect();

 protected:
  void reject() override;

 private:
  void Build();
  QWidget* BuildGeneral();
  QWidget* BuildCommunication();
  QWidget* BuildScript();
  QWidget* BuildAdvanced();
  void ShowPage(int page);
  // Saves the form; true when it was saved (the frame then closes the dialog).
  bool Ok();

  core::GatewayState& state_;
  UucpSetup logic_;
  bool accepted_ = false;
  QTabWidget* pages_ = nullptr;
  QPushButton* ok_ = nullptr;
  // General
  QGroupBox* settingsGroup_ = nullptr;
  QLabel* telLabel_ = nullptr;
  QLineEdit *domain_ = nullptr, *node_ = nullptr, *user1_ = nullptr, *user2_ = nullptr, *pw1_ = nullptr,
            *pw2_ = nullptr, *tel_ = nullptr, *machine_ = nullptr;
  QListWidget* gateNames_ = nullptr;
  QPushButton* gateDelete_ = nullptr;
  // Communication
  QLabel* portLabel_ = nullptr;
  QComboBox *port_ = nullptr, *baud_ = nullptr, *modems_ = nullptr;
  QLineEdit* init_ = nullptr;
  QWidget *modemRows_ = nullptr;
  QGroupBox* smtpGroup_ = nullptr;
  QCheckBox *useSmtp_ = nullptr, *nameServerOn_ = nullptr;
  QLineEdit *nameServer_ = nullptr, *smtpServer_ = nullptr;
  QLabel* smtpServerLabel_ = nullptr;
  // Login script
  QComboBox *providers_ = nullptr, *hostSends_ = nullptr, *qorSends_ = nullptr;
  QLineEdit* script_ = nullptr;
  QPushButton* saveScript_ = nullptr;
  // Shared pages
  SchedulerPageForm* scheduler_ = nullptr;
  DialerPageForm* dialer_ = nullptr;
  TrackingPageForm* tracking_ = nullptr;
  // Advanced
  std::unique_ptr<MessageHandlingForm> handling_;
};

}  // namespace qor::admin::setup::channels
