// TUUCPSetup's logic: the UUCP channel ([UUCP]) over a modem (UUCP-g) or
// over TCP/IP (UUCP-t), seven pages filled on first show and written on OK.
// The provider scripts of PROVIDER.INS are edited in a copy held in memory:
// OK with the login script page loaded writes PROVIDER.INS and SYSTEMS
// whole, Cancel leaves both alone. MODEM.INS is only read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/setup/common/dialup_line.h"
#include "admin/setup/common/schedule_page.h"

namespace qor::core {
class GatewayState;
struct UucpSettingsRec;
}

namespace qor::admin::setup::channels {

enum UucpPage : int {
  kUucpGeneral = 0,
  kUucpCommunication,
  kUucpScheduler,
  kUucpLoginScript,
  kUucpDialer,
  kUucpTracking,
  kUucpAdvanced,
  kUucpPageCount
};

inline constexpr std::array<std::string_view, 7> kBaudRates = {"1200", "2400", "9600", "19200", "38400", "57600",
                                                               "115200"};

// One line of PROVIDER.INS or MODEM.INS: the name is the text up to the
// first ":".
std::string NameOfLine(std::string_view line);
// PROVIDER.INS: the script after the first ":" (at most 255 characters).
std::string ScriptOfLine(std::string_view line);
// MODEM.INS: the text between the first and the second ":" ("" without a
// second one).
std::string InitOfModemLine(std::string_view line);
// The port entry index (0 for "COM 1") a stored Port selects; 0 when none.
int PortIndexOf(std::string_view storedPort);

// The empty opening a login script should begin with.
inline constexpr std::string_view kEmptyOpening = "\"\" \"\" ";

struct UucpGeneralPage {
  std::string domain, nodeName, user1, user2, password1, password2;
  std::string tel;       // telephone number, or the UUCP server of UUCP-t
  std::string machine;
  std::vector<std::string> gateNames;
};

struct UucpCommPage {
  // UUCP-g
  int port = 0;          // 0 .. 5 for COM 1 .. COM 6
  int baud = 2;          // index into kBaudRates
  std::vector<std::string> modems;
  int modem = -1;
  std::string init;
  // UUCP-t
  std::string ipPort;
  bool useSmtp = false;
  bool nameServerOn = false;
  std::string nameServer;
  std::string smtpMailServer;
};

struct UucpScriptPage {
  std::vector<std::string> providers;
  int provider = -1;
  std::string script;
};

struct UucpAdvancedPage {
  int conversion = -1;
  bool encrypt = false;
  int deliveryFailure = -1;
  bool bounceMsg = false;
};

class UucpSetup {
 public:
  // fromChooser: opened by the new-channel chooser, which saved the mode
  // flags as they were; Cancel puts them back.
  UucpSetup(core::GatewayState& state, bool fromChooser, bool savedModemFlag, bool savedIpFlag, int hourMode);

  void Open();
  void LoadPage(int page);
  bool PageLoaded(int page) const { return loaded_[static_cast<std::size_t>(page)]; }
  bool PageVisible(int page) const { return page != kUucpDialer || ipForm_; }
  bool IpForm() const { return ipForm_; }
  std::string Caption() const { return ipForm_ ? "Internet Setup (UUCP/IP)" : "Internet Setup (UUCP)"; }
  int HelpContext() const { return ipForm_ ? 180 : 170; }

  // False (after a box) when a value was refused or a write failed; the
  // dialog stays open.
  bool Ok();
  void Cancel();

  // Control rules.
  void ModemChosen(int index);          // the modem rule
  void EnterSmtpMailServer();           // the UUCP server copied in once
  void AddToScript(std::string_view hostSends, std::string_view qorSends);
  // "&Save Script..." after the name was asked: the empty opening put in
  // front when insertOpening, the working copy's line replaced or appended.
  void SaveScript(std::string_view providerName, bool insertOpening);
  bool ScriptHasOpening() const;
  void ProviderChosen(int index);
  const std::string& ProviderName() const { return providerName_; }
  const std::vector<std::string>& ProviderLines() const { return providerLines_; }

  UucpGeneralPage general;
  UucpCommPage comm;
  SchedulePage scheduler;
  UucpScriptPage login;
  DialerPage dialer;
  TrackingPage tracking;
  UucpAdvancedPage advanced;

 private:
  core::UucpSettingsRec& Rec();
  bool WriteKey(std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view key);
  std::string SideFile(std::string_view name) const;
  bool CheckValues() const;
  void LoadGeneral();
  void LoadComm();
  void LoadScript();
  // The steps of Ok, in its order; each false after a box.
  bool SaveBeforePages();
  bool SaveGeneral();
  bool SaveComm();
  bool SaveScheduler();
  bool SaveScript();
  bool SaveDialer();
  bool SaveTracking();
  bool SaveAdvanced();

  core::GatewayState& state_;
  bool fromChooser_;
  bool savedModemFlag_;
  bool savedIpFlag_;
  int hourMode_;
  bool ipForm_ = false;
  std::array<bool, kUucpPageCount> loaded_{};
  std::string providerName_;
  bool mailServerUnset_ = false;
  bool haveProviders_ = false;
  std::vector<std::string> providerLines_;
  std::vector<std::string> modemLines_;
  bool haveModems_ = false;
};

}  // namespace qor::admin::setup::channels
