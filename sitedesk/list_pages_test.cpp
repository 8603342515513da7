/*
 * Requests the users page through Serve and checks its escaping, the difference between the
 * administrator's and the public page, and the renewal of the kept page. The fixture's Settings
 * and Directory helpers write their files and make the server take them in at once, so the next
 * Page call must show the change.
 */
#include "sitedesk/list_pages.h"

#include <gtest/gtest.h>

#include "sitedesk/sitedesk_state.h"
#include "sitedesk/testing/directory.h"

namespace qor::sitedesk {
namespace {

using testing::Request;
using testing::Serve;

class UsersPageTest : public ::testing::Test {
 protected:
  void Settings(const std::string& company) {
    dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nLOGIN=admin\r\nPW=secret\r\nALLOWUSERADMIN=ON\r\nCOMPANY=" + company + "\r\n");
    state_.ReadSitedeskSettings(false);
  }
  void Directory(std::vector<testing::UserSpec> users) {
    testing::WriteDirectory(dir_, users, {{" Default Group"}});
    // Builds the table anew, which gives the cache different rows to compare with.
    state_.Table().BuildUserTable();
  }
  // The page after its header, as the client would see it.
  std::string Page(const std::string& client = "127.0.0.1") {
    Request q;
    q.url = "users";
    q.client = client;
    std::string sent = Serve(state_, q);
    // The first empty line ends the header, so status and header fields stay out of the
    // comparisons.
    std::size_t body = sent.find("\r\n\r\n");
    EXPECT_EQ(sent.compare(0, 15, "HTTP/1.1 200 OK"), 0) << sent.substr(0, 80);
    return body == std::string::npos ? sent : sent.substr(body + 4);
  }

  platform::fs::testing::ScratchDir dir_;
  SitedeskState state_{dir_.Path(), false};
};

TEST_F(UsersPageTest, RowsAreEscapedOnBothPages) {
  Settings("Acme & <Co>");
  Directory({{"<b>Ann&", "O'Neil \"x\"", 1, 1, 0, "", "a<b>@x.test"}});
  const std::string admin = Page();
  EXPECT_NE(admin.find("<H2>Acme &amp; &lt;Co&gt;</H2>"), std::string::npos) << admin;
  EXPECT_NE(admin.find("<A HREF=\"/admin/user_new\">Add a new user</A>"), std::string::npos);
  // The whole row is matched up to the end of the table. The last name comes first, every quote
  // and bracket is escaped, and the signature link is empty because the user has none.
  EXPECT_NE(admin.find("<TD><A HREF=\"/admin/user1\">O&#39;Neil &quot;x&quot; &lt;b&gt;Ann&amp;</A></TD>"
                       "<TD><A HREF=\"mailto:a&lt;b&gt;@x.test\">a&lt;b&gt;@x.test</A></TD>"
                       "<TD><A HREF=\"/sign/user1\"></A></TD></TR>\r\n</TABLE>"),
            std::string::npos)
      << admin;

  // A client outside the allowed addresses gets the page without the
  // administrator's links, never the kept administrator's page.
  dir_.Write("SITEDESK.NO", "127.0.0.9\r\n");
  const std::string open = Page("127.0.0.9");
  EXPECT_EQ(open.find("/admin/"), std::string::npos) << open;
  EXPECT_NE(open.find("<TR><TD>O&#39;Neil &quot;x&quot; &lt;b&gt;Ann&amp;</TD>"), std::string::npos) << open;
  // Serving the public page in between must not have displaced or changed the administrator's
  // page.
  EXPECT_EQ(Page(), admin);
}

// Changes one input at a time: first the users, then only the company name. The kept page has to
// be renewed in both cases.
TEST_F(UsersPageTest, AKeptPageFollowsTheDirectoryAndTheSettings) {
  Settings("Acme");
  Directory({{"Ann", "One", 1, 1, 0, "", "ann@x.test"}});
  const std::string first = Page();
  // With nothing replaced, the second request must get identical bytes.
  EXPECT_EQ(Page(), first);

  Directory({{"Ann", "One", 1, 1, 0, "", "ann@x.test"}, {"Bob", "Two", 1, 1, 0, "", "bob@x.test"}});
  const std::string second = Page();
  EXPECT_NE(second.find("bob@x.test"), std::string::npos) << second;

  Settings("Other Company");
  const std::string third = Page();
  EXPECT_NE(third.find("<H2>Other Company</H2>"), std::string::npos) << third;
  // The new settings must not bring back older rows: Bob, added before them, is still listed.
  EXPECT_NE(third.find("bob@x.test"), std::string::npos);
}

}  // namespace
}  // namespace qor::sitedesk
