// Which page serves a request and who may have it: GET and POST by URL,
// checked against the client lists and the caller's credentials.
#pragma once

#include "sitedesk/server.h"

namespace qor::sitedesk {

class SitedeskRouter : public Router {
 public:
  void RouteGet(RequestContext& context) override;
  void RoutePost(RequestContext& context, const std::string& body) override;
};

// A user number and what follows it in a URL: the number in C notation
// from text (at most width characters of it), the rest without one
// leading slash or backslash.
struct UrlNumber {
  long number = 0;
  std::string rest;
};
UrlNumber ReadUrlNumber(std::string_view text, std::size_t width = std::string_view::npos);

}  // namespace qor::sitedesk
