#include "admin/setup/web/sitedesk_setup.h"

#include "core/gateway_state.h"
#include "core/settings_text.h"
#include "platform/crypt/crypt.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace {

constexpr const char* kSection = "WWWService";
// Any DOS code other than 0 stops the save; this one stands for "no hash".
constexpr int kNoHash = 5;

const char* OnOff(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

SitedeskSetup::SitedeskSetup(core::GatewayState& state) : state_(state) {}

void SitedeskSetup::Open() {
  const core::AdminSettingsRec& a = state_.Records.AdminSettings;
  login = a.WebLogin;
  password.clear();
  allowUserAdmin = a.AllowUserAdmin;
  allowUserChanges = a.AllowUserChanges;
}

int SitedeskSetup::Save() {
  core::GatewayState& g = state_;
  core::AdminSettingsRec& a = state_.Records.AdminSettings;
  if (int rc = core::IniWriteValue(g, kSection, "Login", login, core::kDefaultIniFile)) return rc;
  a.WebLogin = login;
  if (!password.empty()) {
    // Only the one-way form is stored: the web server checks a login against
    // it and accepts nothing that needs the password itself.
    std::string stored = platform::crypt::HashPassword(password);
    if (stored.empty()) {
      platform::ui::MessageBox("The password could not be stored.", "Error", platform::ui::Icon::kStop);
      return kNoHash;
    }
    if (int rc = core::IniWriteValue(g, kSection, "PW", stored, core::kDefaultIniFile)) return rc;
    a.WebPW = stored;
    password.clear();
  }
  if (int rc = core::IniWriteValue(g, kSection, "AllowUserAdmin", OnOff(allowUserAdmin), core::kDefaultIniFile))
    return rc;
  a.AllowUserAdmin = allowUserAdmin;
  if (int rc = core::IniWriteValue(g, kSection, "AllowUserChanges", OnOff(allowUserChanges), core::kDefaultIniFile))
    return rc;
  a.AllowUserChanges = allowUserChanges;
  return 0;
}

}  // namespace qor::admin::setup
