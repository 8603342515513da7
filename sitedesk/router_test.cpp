/*
 * Sends whole requests through the server to a scratch gateway directory with one live and one
 * deleted user. Each test keeps the contents of the data files, sends requests that must be
 * refused, checks the replies and then compares the files again. A reply alone would not show that
 * nothing was written.
 */
#include "sitedesk/router.h"

#include <gtest/gtest.h>

#include "platform/testing/scratch_dir.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/testing/directory.h"

namespace qor::sitedesk {
namespace {

using core::UserRecord;
using testing::Request;
using testing::Serve;

class RouterTest : public ::testing::Test {
 protected:
  // The state is constructed before these files exist, so the settings are read explicitly once
  // QOR3.INI is written.
  void SetUp() override {
    dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nLOGIN=admin\r\nPW=secret\r\nALLOWUSERADMIN=ON\r\nALLOWUSERCHANGES=ON\r\n");
    // Records are numbered from 1 in this order: Ann is user 1, Gone is user 2.
    testing::WriteDirectory(dir_, {{"Ann", "One", 1, 1, 0, "", "ann@x.test"}, {"Gone", "Away", 1, 1, 0, "", ""}});
    dir_.Write("sign/_default.sig", "<FIRSTNAME>\r\n");
    state_.Directory().UpdateUserRecord(1, [](UserRecord& r) { r.SetWebPassword("apw"); });
    // User 2 was deleted by directory synchronisation: his record keeps its
    // name and password, with Id 0.
    state_.Directory().UpdateUserRecord(2, [](UserRecord& r) {
      r.SetWebPassword("gpw");
      r.SetSignatureFile("sign\\GONE.TXT");
      // Id 0 is what marks the record as deleted. Name, password and signature stay valid, so a
      // check that looked only at those would let him in.
      r.SetId(0);
    });
    // The file exists, so a "User don't exist" reply cannot come from a missing signature.
    dir_.Write("sign/GONE.TXT", "still here\r\n");
    state_.ReadSitedeskSettings(false);
    state_.Log().SetObserver([this](const std::string& line) { log_ += line; });
  }
  // Joins the watched files into one string, so a single comparison finds a change in any of them.
  // A test that must watch another file has to add it here.
  std::string Files() {
    return dir_.Read("GATES/PRIV.DB") + dir_.Read("GATES/PRIV.INT") + dir_.Read("GATES/PRIV.QOR") +
           dir_.Read("sign/_default.sig");
  }

  // Must come before state_, which is built from its path.
  platform::fs::testing::ScratchDir dir_;
  SitedeskState state_{dir_.Path(), false};
  std::string log_;
};

TEST_F(RouterTest, FormsFromAnotherSiteChangeNothing) {
  // The credentials are valid for each form, so only the origin check can refuse it. The rows
  // cover the administrator's save, a user's own change and a creation by the administrator.
  struct Form {
    const char* url;
    const char* credentials;
    std::string body;
  } forms[] = {
      {"admin/users", "admin:secret", "Id=1&FName=Pwned&Forward=attacker%40evil.test&GOButton=OK"},
      {"admin/user1/changepasswd", "Ann:apw", "OLDPASSWD=apw&NEWPASSWD1=x&NEWPASSWD2=x&CHANGE+PASSWORD=SAVE"},
      {"admin/user1/createsign", "admin:secret", "CREATE=CREATE"},
  };
  struct From {
    const char* name;
    std::string referer, origin;
  } forged[] = {
      // A page elsewhere whose own path begins with admin/user, with its
      // referrer policy set to send the whole URL.
      {"Origin of another loopback address", "admin/user1", "http://127.0.0.2:8080"},
      {"Origin null", "admin/user1", "null"},
  };
  const std::string before = Files();
  for (const Form& f : forms) {
    for (const From& from : forged) {
      Request q;
      q.method = "POST";
      q.url = f.url;
      q.credentials = f.credentials;
      q.referer = from.referer;
      q.origin = from.origin;
      q.host = "127.0.0.1:8080";
      q.body = f.body;
      q.contentLength = std::to_string(f.body.size());
      EXPECT_NE(Serve(state_, q).find("HTTP/1.0 403"), std::string::npos) << f.url << ": " << from.name;
    }
    // The Referer of another site alone, as older browsers send it.
    Request q;
    q.method = "POST";
    q.url = f.url;
    q.credentials = f.credentials;
    // Its path still begins with admin/user once the host is removed, so the expected answer is
    // 403 and not the 404 given for other pages.
    q.referer = "http://127.0.0.2:8080/admin/user1";
    q.host = "127.0.0.1:8080";
    q.body = f.body;
    q.contentLength = std::to_string(f.body.size());
    EXPECT_NE(Serve(state_, q).find("HTTP/1.0 403"), std::string::npos) << f.url << ": foreign Referer";
  }
  // Compared once, after all nine refused requests.
  EXPECT_EQ(Files(), before);
  // The same form from this server's own user page is taken.
  Request q;
  q.method = "POST";
  q.url = "admin/user1/changepasswd";
  q.credentials = "Ann:apw";
  q.referer = "admin/user1/changepasswd.html";
  // Host keeps the default of Request, which has to name gw.test:8080 for this form to be taken.
  q.origin = "http://gw.test:8080";
  q.body = "OLDPASSWD=apw&NEWPASSWD1=new&NEWPASSWD2=new&CHANGE+PASSWORD=SAVE";
  q.contentLength = std::to_string(q.body.size());
  EXPECT_NE(Serve(state_, q).find("302"), std::string::npos);
  // Reads the record back, since the redirect alone does not prove that the password was stored.
  EXPECT_EQ(state_.Directory().WebReadUserRecord(1).WebPassword(), "new");
}

TEST_F(RouterTest, ADeletedUserIsNobody) {
  const std::string before = Files();
  // The admin pages answer 401 because these credentials match neither a user nor the
  // administrator. The sign pages are served before any login check, so there the record itself
  // must be refused.
  struct Case {
    const char* url;
    const char* expect;
  } cases[] = {
      {"admin/user2", "401 "},
      {"admin/user2/editsign.html", "401 "},
      {"sign/user2", "User don't exist"},
      // Record 0 holds the defaults of new users.
      {"sign/user0", "User don't exist"},
  };
  for (const Case& c : cases) {
    Request q;
    q.url = c.url;
    q.credentials = "Gone:gpw";
    q.referer = "admin/user2";
    EXPECT_NE(Serve(state_, q).find(c.expect), std::string::npos) << c.url;
  }
  // The administrator's creation for a deleted record writes neither it nor record 0.
  for (const char* url : {"admin/user2/createsign", "admin/user2/createautoreply"}) {
    Request q;
    q.url = url;
    // With the administrator's login accepted, only the deleted record can stop the creation.
    q.credentials = "admin:secret";
    q.referer = "admin/user2";
    EXPECT_NE(Serve(state_, q).find("User don't exist"), std::string::npos) << url;
  }
  // The same creation by POST takes another path through the router and needs its own check.
  Request post;
  post.method = "POST";
  post.url = "admin/user2/createsign";
  post.credentials = "admin:secret";
  post.referer = "admin/user2/editsign.html";
  post.body = "CREATE=CREATE";
  // The length of "CREATE=CREATE": 6 + 1 + 6.
  post.contentLength = "13";
  EXPECT_NE(Serve(state_, post).find("User don't exist"), std::string::npos);
  // Covers all seven requests: four pages, two creations by GET and one by POST.
  EXPECT_EQ(Files(), before);
}

}  // namespace
}  // namespace qor::sitedesk
