// The web server's state: the gateway directory fixed at start, the log,
// the settings snapshot, the user-directory access and the member files.
// One object per program (tests make one per test); request threads share
// it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sitedesk/list_pages.h"
#include "sitedesk/list_server.h"
#include "sitedesk/login_guard.h"
#include "sitedesk/settings.h"
#include "sitedesk/user_access.h"
#include "sitedesk/user_table.h"
#include "sitedesk/web_log.h"

namespace qor::sitedesk {

class SitedeskState {
 public:
  SitedeskState(std::string gatewayDir, bool logToConsole);
  SitedeskState(const SitedeskState&) = delete;
  SitedeskState& operator=(const SitedeskState&) = delete;

  const std::string& GatewayDir() const { return gatewayDir_; }
  std::string Path(std::string_view relative) const;
  WebLogger& Log() { return log_; }
  std::shared_ptr<const SettingsSnapshot> Settings() const { return settings_.Current(); }
  WebUserDirectory& Directory() { return directory_; }
  MemberFiles& Members() { return members_; }

  UserTable& Table() { return table_; }
  UsersPageCache& UsersPage() { return usersPage_; }
  LoginGuard& Logins() { return logins_; }

  // Reads the settings and the list-server data again and swaps them in;
  // the log follows the new Debug. With the rebuild the user table is
  // rebuilt too (its DirectoryFault goes to the caller).
  void ReadSitedeskSettings(bool rebuildUserTable);

 private:
  std::string gatewayDir_;
  WebLogger log_;
  SettingsStore settings_;
  WebUserDirectory directory_;
  MemberFiles members_;
  UserTable table_{*this};
  UsersPageCache usersPage_;
  LoginGuard logins_;
};

}  // namespace qor::sitedesk
