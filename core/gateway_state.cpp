#include "core/gateway_state.h"

#include "core/address_index.h"
#include "platform/fs/fs.h"

namespace qor::core {

namespace fs = platform::fs;

GatewayState::GatewayState() : indexes_(std::make_unique<AddressIndexes>()) {}

GatewayState::~GatewayState() = default;

std::string GatewayState::Path(std::string_view name) const { return fs::Resolve(GatewayDir, name); }

std::string GatewayState::GatesPath(std::string_view name) const {
  return Path("GATES\\" + std::string(name));
}

std::string GatewayState::IniPath() const { return Path(IniFileName); }

namespace {

GatewayState*& Bound() {
  static GatewayState* bound = nullptr;
  return bound;
}

}  // namespace

GatewayState& CurrentState() {
  if (GatewayState* s = Bound()) return *s;
  static GatewayState own;
  return own;
}

StateScope::StateScope(GatewayState& state) : previous_(Bound()) { Bound() = &state; }
StateScope::~StateScope() { Bound() = previous_; }

}  // namespace qor::core
