#include "core/startup_state.h"

namespace qor::core {

std::string GatewayIniPath() { return GatewayDir + "\\" + IniFileName; }

}  // namespace qor::core
