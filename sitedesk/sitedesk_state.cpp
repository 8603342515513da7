/*
 * Wires the shared state together and re-reads its settings, publishing a complete snapshot each
 * time.
 */
#include "sitedesk/sitedesk_state.h"

#include "sitedesk/paths.h"

namespace qor::sitedesk {

// The parameter is moved away first, so log_ and directory_ are built from the member gatewayDir_,
// which must stay declared before them.
SitedeskState::SitedeskState(std::string gatewayDir, bool logToConsole)
    : gatewayDir_(std::move(gatewayDir)), log_(gatewayDir_, logToConsole), directory_(gatewayDir_) {
  directory_.UseSettings(&settings_);
}

std::string SitedeskState::Path(std::string_view relative) const { return GatewayPath(gatewayDir_, relative); }

void SitedeskState::ReadSitedeskSettings(bool rebuildUserTable) {
  std::shared_ptr<const SettingsSnapshot> next = ReadSettingsSnapshot(gatewayDir_, log_);
  log_.SetDebugLevel(next->settings.debug);
  settings_.Replace(std::move(next));
  if (rebuildUserTable) table_.BuildUserTable();
}

}  // namespace qor::sitedesk
