/*
 * Resolves the library's file names against GatewayDir, so that callers may pass relative and
 * absolute names alike.
 */
#include "core/gateway_state.h"

#include "core/address_index.h"
#include "platform/fs/fs.h"

namespace qor::core {

namespace fs = platform::fs;

GatewayState::GatewayState() : indexes_(std::make_unique<AddressIndexes>()) {}

// Defined here, where address_index.h is included, because unique_ptr needs the complete
// AddressIndexes to delete it.
GatewayState::~GatewayState() = default;

std::string GatewayState::Path(std::string_view name) const {
  if (GatewayDir.empty() || fs::IsAbsoluteName(name)) return std::string(name);
  if (fs::IsAbsoluteName(GatewayDir)) return fs::Resolve(GatewayDir, name);
  std::string cwd;
  fs::CurrentDirectory(&cwd);
  return fs::Resolve(fs::Resolve(cwd, GatewayDir), name);
}

std::string GatewayState::GatesPath(std::string_view name) const {
  return Path("GATES\\" + std::string(name));
}

std::string GatewayState::IniPath() const { return Path(IniFileName); }

}  // namespace qor::core
