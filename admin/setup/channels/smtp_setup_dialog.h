// TSMTPSetup: the SMTP, SMTP with POP3 and Intranet/VPN channel dialog. The
// widgets only show and collect SmtpSetup's page structs; a refused value or
// failed write keeps the dialog open.
#pragma once

#include <memory>

#include <QDialog>

#include <functional>
#include <string>

#include "admin/setup/channels/message_handling_form.h"
#include "admin/setup/channels/smtp_setup.h"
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

namespace qor::admin {
}

namespace qor::admin::setup {
class SchedulerPageForm;
class DialerPageForm;
class TrackingPageForm;
}

namespace qor::admin::setup::channels {

// Picks a user for a POP3 account: false when none was chosen; otherwise the
// display text ("first last") and the primary Internet address.
using PickUser = std::function<bool(QWidget* parent, std::string& displayText, std::string& internetAddress)>;

// The picker the installed form uses: the console's "Select a User".
PickUser PickUserThroughSelectUser(core::GatewayState& state);

class SmtpSetupWindow : public QDialog {
 public:
  SmtpSetupWindow(core::GatewayState& state, int channelIndex, QWidget* parent = nullptr);
  ~SmtpSetupWindow() override;
  // 1 OK, 2 Cancel (also when no slot was free).
  int Execute();
  // Builds and fills the dialog without showing it (Execute does this first);
  // false when the dialog cannot open.
  bool Prepare();
  void SetPickUser(PickUser pick) { pickUser_ = std::move(pick); }

  QTabWidget* Pages() const { return pages_; }
  QTabWidget* GeneralPanels() const { return panels_; }
  QPushButton* OkButton() const { return ok_; }
  SmtpSetup& Logic() { return logic_; }
  // Copies every loaded page's widgets into the logic.
  void Collect();

 protected:
  void reject() override;

 private:
  void Build();
  void PageShown(int index);
  void ShowPage(int page);
  void ShowAccount();
  void ShowFiltering();
  void CollectFiltering();
  void ShowDomainIpAddresses();
  void StoreAccountFields();
  // Saves the form; true when it was saved (the frame then closes the dialog).
  bool Ok();
  QWidget* BuildGeneral();
  QWidget* BuildDomains();
  QWidget* BuildPop3();
  QWidget* BuildFinger();
  QWidget* BuildAdvanced();
  QWidget* BuildFiltering();
  QGroupBox* BuildAccessGroup(QWidget* page, const char* check, const char* label, const char* name, QCheckBox** on,
                              QRadioButton** accept, QRadioButton** deny, QLineEdit** edit, QListWidget** list,
                              QLabel** below, QWidget** body, std::function<bool(const std::string&)> add,
                              const char* question);
  QGroupBox* BuildDomainIpGroup(QWidget* page);

  core::GatewayState& state_;
  SmtpSetup logic_;
  PickUser pickUser_;
  bool accepted_ = false;
  QTabWidget* pages_ = nullptr;
  QTabWidget* panels_ = nullptr;
  QPushButton* ok_ = nullptr;
  // General, "SMTP" panel
  QLineEdit *smtpDomain_ = nullptr, *smtpLocalIp_ = nullptr, *smtpLocalHost_ = nullptr, *smtpMailServer_ = nullptr,
            *smtpNameServer_ = nullptr;
  QCheckBox* smtpNameServerOn_ = nullptr;
  QListWidget* gateNames_ = nullptr;
  QPushButton* gateDelete_ = nullptr;
  // General, "QOR Network" panel
  QLineEdit *displayName_ = nullptr, *connectionGate_ = nullptr, *vpnDomain_ = nullptr, *vpnLocalIp_ = nullptr,
            *vpnLocalHost_ = nullptr, *listenPort_ = nullptr, *destIp_ = nullptr, *sendPort_ = nullptr,
            *vpnNameServer_ = nullptr;
  QCheckBox* vpnNameServerOn_ = nullptr;
  // Internet Domains
  QListWidget *dirSync_ = nullptr, *destinations_ = nullptr;
  QPushButton *dirSyncDelete_ = nullptr, *destDelete_ = nullptr;
  QGroupBox* destGroup_ = nullptr;
  // POP3
  QListWidget* accounts_ = nullptr;
  QPushButton* accountDelete_ = nullptr;
  QCheckBox* accountActive_ = nullptr;
  QLineEdit *accountAddress_ = nullptr, *accountIp_ = nullptr, *accountLogin_ = nullptr, *accountPassword_ = nullptr;
  QPushButton* accountPick_ = nullptr;
  // Shared pages
  SchedulerPageForm* scheduler_ = nullptr;
  DialerPageForm* dialer_ = nullptr;
  TrackingPageForm* tracking_ = nullptr;
  // Finger / ETRN
  QCheckBox* etrn_ = nullptr;
  QLabel *fingerHostLabel_ = nullptr, *fingerCmdLabel_ = nullptr, *fingerPortLabel_ = nullptr;
  QLineEdit *fingerHost_ = nullptr, *fingerCmd_ = nullptr, *fingerPort_ = nullptr;
  // Advanced
  QLineEdit *senderThreads_ = nullptr, *serverThreads_ = nullptr, *timeOut_ = nullptr;
  std::unique_ptr<MessageHandlingForm> handling_;
  QCheckBox *autoSender_ = nullptr, *autoRecipient_ = nullptr;
  QGroupBox* autoGroup_ = nullptr;
  // Filtering
  QCheckBox *ipOn_ = nullptr, *domainOn_ = nullptr;
  QRadioButton *ipAccept_ = nullptr, *ipDeny_ = nullptr, *domainAccept_ = nullptr, *domainDeny_ = nullptr;
  QLineEdit *ipEdit_ = nullptr, *domainEdit_ = nullptr, *diDomainEdit_ = nullptr, *diAddressEdit_ = nullptr;
  QListWidget *ipList_ = nullptr, *domainList_ = nullptr, *diDomains_ = nullptr, *diAddresses_ = nullptr;
  QLabel *ipBelow_ = nullptr, *domainBelow_ = nullptr;
  QWidget *ipGroup_ = nullptr, *domainGroup_ = nullptr, *diAddressGroup_ = nullptr;
};

}  // namespace qor::admin::setup::channels
