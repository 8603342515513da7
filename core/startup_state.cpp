/*
 * Joins the start-up globals afresh on each call, caching nothing.
 */
#include "core/startup_state.h"

#include "platform/fs/fs.h"

namespace qor::core {

std::string GatewayIniPath() { return platform::fs::Join(GatewayDir, IniFileName); }

}  // namespace qor::core
