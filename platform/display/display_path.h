// Paths shown to a person (log lines, message boxes, pages, reports,
// windows): the native path the program uses for a name of the system.
// Stored values keep the gateway's own form ("SMTP\OUT\MINE.RCP"); only what
// is shown goes through here.
#pragma once

#include <string>
#include <string_view>

namespace qor::platform::display {

// "/srv/gate/SMTP\OUT\MINE.RCP" -> "/srv/gate/SMTP/OUT/MINE.RCP"; a drive
// maps to its root and each existing component takes its spelling on disk,
// as when the file is opened.
std::string DisplayPath(std::string_view name);

}  // namespace qor::platform::display
