// sitedesk from start to end: the gateway directory, the banner, the
// settings, the listening socket, the console keys and the end.
#pragma once

#include <string>
#include <vector>

namespace qor::sitedesk {

inline constexpr const char* kProductVersion = "1.0";

// Runs the server with its arguments (without the program name); the
// process exit code: 0 after an orderly end, 1 after an error.
int RunSitedesk(const std::vector<std::string>& args);

}  // namespace qor::sitedesk
