#include "sitedesk/request_origin.h"

#include "sitedesk/http_io.h"
#include "sitedesk/text.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

namespace {

// The scheme and authority of an absolute URL, "" for anything else.
std::string_view Authority(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!platform::text::StartsWithNoCase(url, kScheme)) return {};
  const std::size_t end = url.find_first_of("/?#", kScheme.size());
  return url.substr(0, end);
}

}  // namespace

std::string NormalOrigin(std::string_view text) {
  std::string_view authority = Authority(text);
  if (authority.size() <= 7) return {};
  std::string out = platform::text::LowerAscii(authority);
  // A user name in front of the host would let "http://own@evil" pass as own.
  if (out.find('@') != std::string::npos) return {};
  if (out.size() > 3 && out.compare(out.size() - 3, 3, ":80") == 0) out.resize(out.size() - 3);
  return out;
}

bool ComesFromOwnPage(const HttpRequest& r, std::string_view pagePrefix) {
  const std::string host(platform::text::TrimBlanks(r.host));
  if (host.empty() || host.find_first_of("/@ ") != std::string::npos) return false;
  const std::string own = NormalOrigin("http://" + host);
  if (own.empty()) return false;
  if (!r.origin.empty()) {
    if (NormalOrigin(r.origin) != own) return false;
  } else if (NormalOrigin(r.refererUrl) != own) {
    return false;
  }
  // The Referer names the page; a relative one counts only beside an Origin.
  if (!r.refererUrl.empty() && !Authority(r.refererUrl).empty() && NormalOrigin(r.refererUrl) != own) return false;
  return r.referer.substr(0, pagePrefix.size()) == pagePrefix;
}

}  // namespace qor::sitedesk
