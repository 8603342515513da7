// Whether a request that changes data was sent from one of this server's
// own pages: a page of another site can make a logged-in browser send any
// form or follow any link here, with the browser's credentials.
#pragma once

#include <string>
#include <string_view>

namespace qor::sitedesk {

struct HttpRequest;

// "http://host[:port]" in lower case, without the default port; empty when
// the text names no http origin.
std::string NormalOrigin(std::string_view text);

// True when the Origin header, or without one the Referer, names this
// server's own origin (scheme, host and port of the Host header the request
// came to), and the Referer's path begins with pagePrefix (no leading
// slash). Neither header, or no Host header: false.
bool ComesFromOwnPage(const HttpRequest& request, std::string_view pagePrefix);

}  // namespace qor::sitedesk
