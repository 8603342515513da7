// The administrator's start-up state that the core library reads: where the
// gateway lives, which file is the main settings file, and the switches that
// change how files are tested. Set once at start by the administrator (tests
// set them directly); the core only reads them.
#pragma once

#include <string>

namespace qor::core {

// The gateway directory, as the administrator names it ("C:\\QOR").
inline std::string GatewayDir;
// The main settings file, a name relative to GatewayDir.
inline std::string IniFileName = "QOR3.INI";
// The user directory is held in memory: its files are not tested before use.
inline bool UserCacheOn = false;
// The directory access probe runs ([Administrator] CheckAccess).
inline bool CheckAccessOn = true;

// IniFileName in GatewayDir.
std::string GatewayIniPath();

}  // namespace qor::core
