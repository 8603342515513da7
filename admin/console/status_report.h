// STATUS.TXT: a plain-text snapshot of the installation -- system, users,
// the settings file with every secret masked, the administrator's records,
// the SMTP channel's account and access files, the UUCP login script, the
// gateway directory's files and the internal messages waiting in the queue.
#pragma once

#include <string>
#include <string_view>

#include "admin/console/admin_state.h"

namespace qor::admin {

// The report's text (CR LF lines), the time taken from platform::clock.
// False when the main settings file stays locked.
bool BuildStatusReport(AdminState& state, std::string& text);

// Builds the report and writes STATUS.TXT in the gateway directory (whole,
// under a temporary name first). False when the settings file stays locked
// or the file cannot be written.
bool WriteStatusReport(AdminState& state);

// A settings line as the report prints it: the values of password keys and
// the password of a DialUp command line replaced by "*" (at most 26).
std::string MaskSettingsLine(std::string_view line);

// A POP3 account line with every character of its fourth blank-separated
// field replaced by "*".
std::string MaskAccountLine(std::string_view line);

}  // namespace qor::admin
