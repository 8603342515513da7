/*
 * Runs ComesFromOwnPage over a table of Host, Origin and Referer combinations. With builds the
 * request of each row, and the loop compares the answer with the expected one.
 */
#include "sitedesk/request_origin.h"

#include <gtest/gtest.h>

#include "sitedesk/http_io.h"
#include "sitedesk/text.h"

namespace qor::sitedesk {
namespace {

// Fills both forms of the Referer: the whole URL for the comparison of origins, and the one
// without its host for the check of the page path.
HttpRequest With(std::string host, std::string origin, std::string referer) {
  HttpRequest r;
  r.host = std::move(host);
  r.origin = std::move(origin);
  // Copied and not moved, because the next line still reads it.
  r.refererUrl = referer;
  r.referer = StripUrlHost(referer);
  return r;
}

TEST(ComesFromOwnPageTest, OriginElseRefererMustNameThisServerAndAUserPage) {
  const std::string page = "http://127.0.0.1:8080/admin/user5";
  struct Case {
    const char* name;
    HttpRequest request;
    bool own;
  } cases[] = {
      {"same origin, both headers", With("127.0.0.1:8080", "http://127.0.0.1:8080", page), true},
      {"Referer alone", With("127.0.0.1:8080", "", page), true},
      {"host in other case", With("GW.Example:8080", "", "http://gw.example:8080/admin/user_new"), true},
      {"port 80 written or not", With("gw", "http://gw:80", "http://gw/admin/user5/editsign.html"), true},
      {"relative Referer beside a same Origin", With("gw", "http://gw", "/admin/user5"), true},
      {"another loopback address", With("127.0.0.1:8080", "http://127.0.0.2:8080", page), false},
      {"another port", With("127.0.0.1:8080", "", "http://127.0.0.1:9090/admin/user5"), false},
      {"foreign page on a user path", With("127.0.0.1:8080", "", "http://127.0.0.2:8080/admin/user5"), false},
      {"Origin null", With("127.0.0.1:8080", "null", page), false},
      {"same Origin, foreign Referer", With("127.0.0.1:8080", "http://127.0.0.1:8080",
                                            "http://evil.test/admin/user5"), false},
      {"user name in front of a foreign host", With("gw", "", "http://gw@evil.test/admin/user5"), false},
      {"own host as a prefix", With("gw", "", "http://gw.evil.test/admin/user5"), false},
      {"https is not this server", With("gw", "https://gw", "https://gw/admin/user5"), false},
      {"neither header", With("127.0.0.1:8080", "", ""), false},
      {"relative Referer alone", With("gw", "", "/admin/user5"), false},
      {"no Host", With("", "http://127.0.0.1:8080", page), false},
      {"own origin, another page", With("gw", "http://gw", "http://gw/users"), false},
      {"own origin, no Referer", With("gw", "http://gw", ""), false},
  };
  // The prefix has no leading slash and is the one the router uses. The page "users" fails it even
  // with the right origin, and so does an empty Referer.
  for (const Case& c : cases) EXPECT_EQ(ComesFromOwnPage(c.request, "admin/user"), c.own) << c.name;
}

}  // namespace
}  // namespace qor::sitedesk
