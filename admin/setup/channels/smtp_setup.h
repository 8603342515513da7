// TSMTPSetup's logic: the Internet SMTP channel ([SMTP], with or without its
// POP3 page) and the Intranet/VPN channels ("NETWORK:" + display name), nine
// pages filled on first show and written on OK in a fixed order, the channel
// slots of the setting records, and the rewrite of queued envelopes when the
// mail server changes. The form copies its widgets into the page structs
// before OK and shows them after each load.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/setup/channels/access_lists.h"
#include "admin/setup/channels/pop3_accounts.h"
#include "admin/setup/common/dialup_line.h"
#include "admin/setup/common/schedule_page.h"

namespace qor::core {
class GatewayState;
struct ChannelSettingsRec;
}

namespace qor::admin::setup::channels {

enum SmtpPage : int {
  kGeneralPage = 0,
  kDomainsPage,
  kPop3Page,
  kSchedulerPage,
  kDialerPage,
  kFingerPage,
  kAdvancedPage,
  kFilteringPage,
  kTrackingPage,
  kSmtpPageCount
};

// The twelve outbound conversions; the stored value is the first word.
inline constexpr std::array<std::string_view, 12> kConversions = {
    "MIME", "SE  (ISO-646)", "RTF  (Rich Text Format)", "HTML", "MS (Microsoft-TNEF)", "PC  (CP-850)",
    "UNIX  (ISO-8859-1)", "MAC  (Macintosh)", "MIME7", "MIMEJP", "MIMEJP7", "JP"};
// "Send Delivery Failures to:" and the values stored for them.
inline constexpr std::array<std::string_view, 4> kDeliveryChoices = {
    "Admin of QOR & Sender", "Admin of QOR Only", "Sender Only", "Off"};
inline constexpr std::array<std::string_view, 4> kDeliveryValues = {"ON", "ADMIN", "SENDER", "OFF"};

// The index of the conversion whose first word is value, -1 when none.
int ConversionIndex(std::string_view value);
std::string ConversionValue(int index);
int DeliveryIndex(std::string_view value);

inline constexpr std::size_t kMaxDisplayName = 40;

struct GeneralPage {
  // both panels
  std::string domain;
  std::string localIp;
  std::string localHost;
  std::string mailServer;   // [SMTP]: the ISP's server; VPN: the destination host
  bool nameServerOn = false;
  std::string nameServer;
  // "SMTP" panel
  std::vector<std::string> gateNames;
  // "QOR Network" panel
  std::string displayName;
  std::string connectionGateName;
  std::string listenPort;
  std::string sendPort;
};

struct DomainsPage {
  std::vector<std::string> dirSyncDomains;
  std::vector<std::string> destinationDomains;
};

struct FingerPage {
  bool etrn = false;
  std::string host;
  std::string command;
  std::string port;
};

struct AdvancedPage {
  std::string senderThreads;
  std::string serverThreads;
  std::string timeOut;
  int conversion = -1;
  bool encrypt = false;
  int deliveryFailure = -1;
  bool bounceMsg = false;
  bool autoSender = false;
  bool autoRecipient = false;
};

// The labels of the Finger / ETRN page for the state of "Use ETRN:".
struct FingerLabels {
  std::string_view host, command, port;
};
FingerLabels FingerLabelsFor(bool etrn);

// The gate name of a GateName value: cut before "{", trailing blanks gone.
std::string BareGateName(std::string_view value);
// A VPN channel's GateName value: the gate name and its braced domains.
std::string VpnGateNameValue(std::string_view gateName, const std::vector<std::string>& domains);
// The DirSyncRecipient value of one domain.
std::string DirSyncRecipientValue(std::string_view cnv, std::string_view gateName, std::string_view domain);
// The domain a stored DirSyncRecipient value shows.
std::string DirSyncDomainOf(std::string_view value);

class SmtpSetup {
 public:
  // channelIndex: -1 [SMTP], -2 [SMTP] with POP3, 0 a new Intranet/VPN
  // channel, n from 1 that channel slot. hourMode 12 or 24.
  SmtpSetup(core::GatewayState& state, int channelIndex, int hourMode);

  // The opening steps and the pages loaded at once. False (after a box)
  // when a new channel has no free slot: the dialog is not shown.
  bool Open();
  void LoadPage(int page);
  bool PageLoaded(int page) const { return loaded_[static_cast<std::size_t>(page)]; }
  bool PageVisible(int page) const;

  // The OK sequence. False when a value was refused or a write failed (a box
  // has told why): the dialog stays open; keys already written stay and OK
  // again repeats the sequence.
  bool Ok();
  // Frees a slot taken for a new channel.
  void Cancel();

  bool IsVpn() const { return channelIndex_ != 0; }
  bool IsNewChannel() const { return isNewChannel_; }
  int ChannelIndex() const { return channelIndex_; }
  std::string Caption() const;
  int HelpContext() const { return IsVpn() ? 200 : 190; }
  const std::string& SectionName() const { return sectionName_; }

  // Control rules.
  // The connection and title a newly switched-on dialer shows.
  void SwitchDialer(bool on);
  void SwitchEtrn(bool on);   // also sets the port to 25 or 79
  void SwitchTracking(bool on);
  // "Name Server:" of the "DNS Lookup:" group: the stored value when empty.
  void SwitchVpnNameServer(bool on);
  // Typing a new channel's display name copies it to the connection gate name.
  void DisplayNameTyped(std::string_view text);

  // The POP3 commands that leave the account shown (another account chosen,
  // an account added): refused, with the field's box and the account still
  // shown, while its IP address, Internet address or login holds a blank,
  // which would shift the password and display text of its line.
  bool AccountCanBeLeft() const;
  bool SelectAccount(int index);
  bool AddDomainAccount();
  bool AddUserAccount(std::string_view displayText, std::string_view internetAddress);

  GeneralPage general;
  DomainsPage domains;
  Pop3Accounts pop3;
  SchedulePage scheduler;
  DialerPage dialer;
  FingerPage finger;
  AdvancedPage advanced;
  AccessLists filtering;
  TrackingPage tracking;

 private:
  core::ChannelSettingsRec& Rec();
  std::string SmtpDir() const;
  bool CheckValues() const;
  bool WriteKey(std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view key);
  bool AppendKey(std::string_view key, std::string_view value);
  void LoadGeneral();
  void LoadDomains();
  void LoadPop3();
  void LoadScheduler();
  void LoadDialer();
  void LoadFinger();
  void LoadAdvanced();
  void LoadFiltering();
  void LoadTracking();
  // The steps of Ok, in its order; each false after a box.
  bool SaveSection();
  bool SaveGeneral();
  bool PointQueuedMailAtNewServer();
  bool SaveDomains();
  bool SavePop3();
  bool SaveScheduler();
  bool SaveDialer();
  bool SaveFinger();
  bool SaveAdvanced();
  bool SaveTracking();

  core::GatewayState& state_;
  int channelIndex_;
  int requestedIndex_;
  int hourMode_;
  std::array<bool, kSmtpPageCount> loaded_{};
  std::string openedName_;
  std::string sectionName_;
  bool isNewChannel_ = false;
  bool sectionWritten_ = false;
  std::string loadedMailServer_;
  std::string newMailServer_;
  // [SMTP]'s gate name as the administrator read it at start.
  std::string startGateName_;
};

}  // namespace qor::admin::setup::channels
