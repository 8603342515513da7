// The web administration server's login for full access and the two rights
// of its pages ("WWWService" of the main settings file). The web server
// reads them itself at its next reading of the settings.
#pragma once

#include <string>
#include "core/gateway_state.h"

namespace qor::admin {
}

namespace qor::admin::setup {

inline constexpr int kSitedeskHelp = 460;
// The web server takes at most this many characters of a login or a
// password from a browser.
inline constexpr int kSitedeskCredentialLength = 15;

class SitedeskSetup {
 public:
  explicit SitedeskSetup(core::GatewayState& state);

  // Fills the fields from the settings record; the password box opens empty.
  void Open();

  std::string login;
  std::string password;   // typed; empty keeps the stored one
  bool allowUserAdmin = false;
  bool allowUserChanges = true;

  // OK: writes Login, PW (only for a typed password, as its one-way hash),
  // AllowUserAdmin and AllowUserChanges, and keeps them in the settings
  // record. 0, or the code of the first failure (its box was shown); the
  // record changes only for what was written.
  int Save();

 private:
  core::GatewayState& state_;
};

}  // namespace qor::admin::setup
