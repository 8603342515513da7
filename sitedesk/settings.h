// The web server's settings ([WWWService] and the module directories of
// QOR3.INI) with the list-server data, read together into one immutable
// snapshot. A re-read builds a new snapshot and swaps it in; a request
// keeps the one it took for as long as it runs.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/profile.h"
#include "sitedesk/list_server.h"

namespace qor::sitedesk {

class WebLogger;

// The modules whose working directories the surveillance pages show.
inline constexpr std::array<std::string_view, 9> kModuleSections = {
    "SMTP", "UUCP", "MCIMail", "Paging", "CCMAIL", "MSMAIL", "NOTES", "EXCHANGE", "GroupWise"};

struct SitedeskSettings {
  std::string login;              // empty: nobody is the administrator
  std::string password;           // a "$6$" hash or plain text
  bool allowUserAdmin = false;
  bool allowUserChanges = false;
  int port = 80;
  int timeoutSeconds = 60;
  int headTimeoutSeconds = 10;    // for the request line and headers, from the connect
  int maxPersonalFiles = 20;      // signature and auto-reply files a user's pages may create
  int debug = 0;
  int sortUser = 0;
  std::string companyHeading;
  bool uucpOverIp = false;
  std::array<std::string, kModuleSections.size()> moduleDirs;   // in kModuleSections order
  std::string trackingLogPattern;
  // The gate name of a forwarding record: SMTP's when that channel is
  // active, else UUCP's when it is, else empty.
  std::string forwardGateName;

  const std::string& ModuleDir(std::string_view section) const;
};

struct SettingsSnapshot {
  SitedeskSettings settings;
  ListServerData lists;
  // QOR3.INI as that read found it, for the pages that show other modules'
  // settings: no page reads the file again.
  bool iniRead = false;
  std::string iniText;
  platform::profile::Profile ini;
};

// Reads QOR3.INI of the gateway directory, once for everything above; the
// warnings and the list-server line go to the log. A missing file gives the
// defaults.
std::shared_ptr<const SettingsSnapshot> ReadSettingsSnapshot(std::string_view gatewayDir, WebLogger& log);

class SettingsStore {
 public:
  std::shared_ptr<const SettingsSnapshot> Current() const;
  void Replace(std::shared_ptr<const SettingsSnapshot> next);

 private:
  mutable std::mutex mu_;   // the settings lock: held only to take or swap
  std::shared_ptr<const SettingsSnapshot> current_ = std::make_shared<SettingsSnapshot>();
};

}  // namespace qor::sitedesk
