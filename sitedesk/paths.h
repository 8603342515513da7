// Every file of the web server is named relative to the gateway directory
// fixed at start, never to the current directory.
#pragma once

#include <string>
#include <string_view>

namespace qor::sitedesk {

// The gateway directory, a backslash unless it already ends in one, and
// the relative name.
inline std::string GatewayPath(std::string_view gatewayDir, std::string_view relative) {
  std::string out(gatewayDir);
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += relative;
  return out;
}

}  // namespace qor::sitedesk
