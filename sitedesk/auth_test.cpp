/*
 * Checks the token decoding, the two credential checks and the address lists through tables of
 * cases and small helpers. WithToken goes through DecodeBasicCredentials, while As fills in the
 * name and password directly, so a failure in the decoder does not disturb the tests of
 * IsAdministrator and IsUserSelf. The address tests write their list files into a scratch
 * directory and pass its path as the gateway directory.
 */
#include "sitedesk/auth.h"

#include <gtest/gtest.h>

#include "platform/testing/scratch_dir.h"
#include "sitedesk/http_io.h"
#include "sitedesk/settings.h"

namespace qor::sitedesk {
namespace {

HttpRequest WithToken(std::string token) {
  HttpRequest r;
  r.authorization = std::move(token);
  DecodeBasicCredentials(r);
  return r;
}

HttpRequest As(std::string user, std::string password) {
  HttpRequest r;
  r.userName = std::move(user);
  r.password = std::move(password);
  return r;
}

TEST(CredentialsTest, DecodedFromTheToken) {
  struct Case {
    std::string token, user, password;
  } cases[] = {
      {"YWUkaM59x0YpbvG0", "admin", "secret"},     // admin:secret
      {"YWAzpK80l2VfaoL1Br==", "admin", "secret:"},  // admin:secret: (only the first colon splits)
      {"YWRtaW4=", "admin", ""},                   // no colon: all user name
      {"OnB3", "", "pw"},                          // :pw
      {"YWRtaW46c2Vj!mV0", "", ""},                // not Base64
      {"YWRtaW46c", "", ""},                       // a lone last character
      {"", "", ""},
  };
  for (const Case& c : cases) {
    HttpRequest r = WithToken(c.token);
    EXPECT_EQ(r.userName, c.user) << c.token;
    EXPECT_EQ(r.password, c.password) << c.token;
  }
}

// The limit holds for each part on its own, not for the sum: 99 + 1 + 99 = 199 decoded bytes still
// pass.
TEST(CredentialsTest, OverNinetyNineLeavesBothEmpty) {
  // An encoder for this test, with = as padding. The 199 bytes make 66 full groups and one byte
  // over, so that token ends in == and is 268 characters long.
  auto b64 = [](const std::string& s) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < s.size(); i += 3) {
      unsigned v = static_cast<unsigned char>(s[i]) << 16;
      if (i + 1 < s.size()) v |= static_cast<unsigned char>(s[i + 1]) << 8;
      if (i + 2 < s.size()) v |= static_cast<unsigned char>(s[i + 2]);
      out += kAlphabet[(v >> 18) & 63];
      out += kAlphabet[(v >> 12) & 63];
      out += i + 1 < s.size() ? kAlphabet[(v >> 6) & 63] : '=';
      out += i + 2 < s.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
  };
  HttpRequest ok = WithToken(b64(std::string(99, 'u') + ":" + std::string(99, 'p')));
  EXPECT_EQ(ok.userName.size(), 99u);
  EXPECT_EQ(ok.password.size(), 99u);
  for (std::string plain : {std::string(100, 'u') + ":pw", "admin:" + std::string(100, 'p')}) {
    HttpRequest r = WithToken(b64(plain));
    EXPECT_EQ(r.userName, "");
    EXPECT_EQ(r.password, "");
  }
}

TEST(IsAdministratorTest, PlainHashAndEmptyLogin) {
  SitedeskSettings plain;
  plain.login = "admin";
  plain.password = "Secret!1";
  SitedeskSettings hashed = plain;
  // openssl passwd -6 -salt Qx7rT2pLmN9wBv4c 'Secret!1'
  hashed.password =
      "$6$Qx7rT2pLmN9wBv4c$0TnJpYwvlxLXk.RrigqC2XL/hPoKISDzzsLMdju8LOkAnZ./H6GwKjM9zCfGWHMbY3Kt.Ezpn8YjcP7cfT5hC1";
  SitedeskSettings noPassword = plain;
  noPassword.password = "";
  SitedeskSettings noLogin;

  struct Case {
    const char* name;
    // Cases refer to the settings objects above rather than copying them, so those must be
    // declared before the table and outlive it.
    const SitedeskSettings& settings;
    HttpRequest request;
    bool admin;
  } cases[] = {
      {"plain", plain, As("admin", "Secret!1"), true},
      {"plain, wrong case of password", plain, As("admin", "secret!1"), false},
      {"plain, wrong case of login", plain, As("Admin", "Secret!1"), false},
      {"hash", hashed, As("admin", "Secret!1"), true},
      {"hash, wrong password", hashed, As("admin", "Secret!2"), false},
      {"hash given as the password", hashed, As("admin", hashed.password), false},
      // An empty PW closes the administrator's pages rather than opening them.
      {"no PW: empty password", noPassword, As("admin", ""), false},
      {"plain, empty password", plain, As("admin", ""), false},
      {"no PW: any other", noPassword, As("admin", "x"), false},
      {"no LOGIN: empty credentials", noLogin, As("", ""), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAdministrator(c.request, c.settings), c.admin) << c.name;
}

// Each hex escape in these names ends at the next letter because r and s are not hex digits; a
// letter from a to f there would be read into the escape.
TEST(IsUserSelfTest, FirstNameAndWebPasswordInAnsi) {
  core::UserRecord user;
  user.SetId(7);
  user.SetFirstName("J\x94rg");     // "Jörg" in code page 850
  user.SetWebPassword("p\x84ss");   // "päss"
  EXPECT_TRUE(IsUserSelf(As("J\xF6rg", "p\xE4ss"), user));
  EXPECT_FALSE(IsUserSelf(As("j\xF6rg", "p\xE4ss"), user));
  EXPECT_FALSE(IsUserSelf(As("J\xF6rg", "P\xE4ss"), user));
  core::UserRecord noPassword;
  noPassword.SetFirstName("Ann");
  EXPECT_FALSE(IsUserSelf(As("Ann", ""), noPassword));
}

TEST(IsUserSelfTest, ARecordWithIdZeroIsNobody) {
  // What a deleted user leaves, and the defaults of new users in record 0.
  core::UserRecord deleted;
  deleted.SetFirstName("Ann");
  deleted.SetWebPassword("pw");
  deleted.SetId(0);
  EXPECT_FALSE(IsUserSelf(As("Ann", "pw"), deleted));
  // The same name and password pass once the Id is not 0, so the refusal above came from the Id
  // alone.
  deleted.SetId(12);
  EXPECT_TRUE(IsUserSelf(As("Ann", "pw"), deleted));
}

// gtest builds a new fixture object for each test, so each starts with its own ScratchDir.
class ClientAllowedTest : public ::testing::Test {
 protected:
  platform::fs::testing::ScratchDir dir_;
};

TEST_F(ClientAllowedTest, NoListsAllowEveryone) {
  EXPECT_TRUE(ClientAllowed(dir_.Path(), "10.1.2.3"));
}

TEST_F(ClientAllowedTest, YesListDecidesAlone) {
  dir_.Write("SITEDESK.YES", "# office\r\n192.168.1.\r\n");
  // Both lists hold the same prefix, so the first check passes only if the NO list is ignored. The
  // second address is refused because it has a 0 where the prefix has its closing dot.
  dir_.Write("SITEDESK.NO", "192.168.1.\r\n");
  EXPECT_TRUE(ClientAllowed(dir_.Path(), "192.168.1.20"));
  EXPECT_FALSE(ClientAllowed(dir_.Path(), "192.168.10.1"));
}

TEST_F(ClientAllowedTest, NoListRefusesItsPrefixes) {
  dir_.Write("SITEDESK.NO", "10.\n\n  10.9\nsome words\n");
  EXPECT_FALSE(ClientAllowed(dir_.Path(), "10.0.0.1"));
  EXPECT_TRUE(ClientAllowed(dir_.Path(), "11.10.0.1"));
}

TEST_F(ClientAllowedTest, PrefixesMatchCharacterForCharacter) {
  dir_.Write("SITEDESK.YES", "10.1\r\n172.16.0.1 office\r\n");
  EXPECT_TRUE(ClientAllowed(dir_.Path(), "10.1.2.3"));
  EXPECT_TRUE(ClientAllowed(dir_.Path(), "10.10.0.1"));
  // The whole line is the prefix, comment and all.
  EXPECT_FALSE(ClientAllowed(dir_.Path(), "172.16.0.1"));
  // This replaces the list, and the next call reads the new one because nothing is kept between
  // calls.
  dir_.Write("SITEDESK.YES", "10.1.\r\n");
  EXPECT_TRUE(ClientAllowed(dir_.Path(), "10.1.2.3"));
  EXPECT_FALSE(ClientAllowed(dir_.Path(), "10.10.0.1"));
}

}  // namespace
}  // namespace qor::sitedesk
