// The web administration setup on a copy of the gateway fixture: what OK
// writes into "WWWService", what it keeps, and what the administrator's next
// start reads back.
#include "admin/setup/web/sitedesk_setup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "admin/console/testing/admin_gateway.h"
#include "core/settings_text.h"
#include "platform/crypt/crypt.h"

namespace qor::admin::setup {
namespace {

using testing::AdminGateway;
using testing::NoPasswordHost;

struct SetupSitedesk : ::testing::Test {
  // Starts the administrator with these lines as its "WWWService" section
  // (none: no section at all).
  void Start(const std::optional<std::string>& www) {
    if (www) gw.Write("QOR3.INI", gw.Read("QOR3.INI") + "[WWWService]\r\n" + *www);
    gw.Prepare(s);
    NoPasswordHost host;
    ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  }
  std::string Key(const char* key) { return core::IniReadValue(s.gateway, "WWWSERVICE", key, core::kDefaultIniFile); }
  // Another administrator started afterwards on the same directory.
  core::AdminSettingsRec NextStart() {
    AdminState next;
    gw.Prepare(next);
    NoPasswordHost host;
    EXPECT_EQ(RunStartup(host, next), StartupOutcome::kRun);
    return next.Records().AdminSettings;
  }

  AdminGateway gw{true};
  core::testing::TestUi boxes;
  AdminState s;
};

TEST_F(SetupSitedesk, MissingAllowUserChangesShowsTickedAndOkWritesOn) {
  // Both spellings of "no such key": no section, and a section without it.
  for (const std::optional<std::string>& www : {std::optional<std::string>{}, std::optional<std::string>{"LOGIN=web\r\n"}}) {
    SCOPED_TRACE(www.value_or("(no section)"));
    Start(www);
    SitedeskSetup d(s.gateway);
    d.Open();
    EXPECT_TRUE(d.allowUserChanges);
    EXPECT_FALSE(d.allowUserAdmin);
    EXPECT_EQ(d.password, "");
    ASSERT_EQ(d.Save(), 0);
    EXPECT_EQ(Key("AllowUserChanges"), "ON");
    EXPECT_EQ(Key("AllowUserAdmin"), "OFF");
    EXPECT_EQ(Key("Login"), www ? "web" : "");
    EXPECT_EQ(Key("PW"), "");   // no password typed, none stored
    EXPECT_TRUE(NextStart().AllowUserChanges);
    gw.Write("QOR3.INI", AdminGateway(true).Read("QOR3.INI"));
  }
}

TEST_F(SetupSitedesk, TheCheckBoxesAreWrittenAsTheyStand) {
  struct Case {
    bool admin, changes;
    const char *adminText, *changesText;
  };
  Start("LOGIN=web\r\nALLOWUSERADMIN=ON\r\nALLOWUSERCHANGES=ON\r\n");
  for (const Case& c : {Case{true, false, "ON", "OFF"}, Case{false, false, "OFF", "OFF"}, Case{false, true, "OFF", "ON"},
                        Case{true, true, "ON", "ON"}}) {
    SitedeskSetup d(s.gateway);
    d.Open();
    d.allowUserAdmin = c.admin;
    d.allowUserChanges = c.changes;
    ASSERT_EQ(d.Save(), 0);
    EXPECT_EQ(Key("AllowUserAdmin"), c.adminText);
    EXPECT_EQ(Key("AllowUserChanges"), c.changesText);
    core::AdminSettingsRec next = NextStart();
    EXPECT_EQ(next.AllowUserAdmin, c.admin);
    EXPECT_EQ(next.AllowUserChanges, c.changes);
    // The dialog opened again shows what was saved.
    SitedeskSetup again(s.gateway);
    again.Open();
    EXPECT_EQ(again.allowUserAdmin, c.admin);
    EXPECT_EQ(again.allowUserChanges, c.changes);
  }
  // One line per key, replaced in place.
  std::string ini = gw.Read("QOR3.INI");
  EXPECT_EQ(ini.find("ALLOWUSERADMIN="), ini.rfind("ALLOWUSERADMIN=")) << ini;
}

TEST_F(SetupSitedesk, TypedPasswordIsStoredOnlyAsItsHash) {
  Start("LOGIN=admin\r\nPW=old secret\r\n");
  SitedeskSetup d(s.gateway);
  d.Open();
  EXPECT_EQ(d.login, "admin");
  EXPECT_EQ(d.password, "");   // the stored one is never shown
  d.login = "webadmin";
  d.password = "n3w pass";
  ASSERT_EQ(d.Save(), 0);
  std::string pw = Key("PW");
  EXPECT_TRUE(platform::crypt::IsPasswordHash(pw)) << pw;
  EXPECT_TRUE(platform::crypt::PasswordMatches("n3w pass", pw));
  EXPECT_FALSE(platform::crypt::PasswordMatches("old secret", pw));
  EXPECT_EQ(gw.Read("QOR3.INI").find("n3w pass"), std::string::npos);
  EXPECT_EQ(Key("Login"), "webadmin");
  EXPECT_EQ(s.Records().AdminSettings.WebPW, pw);
  EXPECT_EQ(NextStart().WebPW, pw);
  // Two saves of one password give two salts.
  d.password = "n3w pass";
  ASSERT_EQ(d.Save(), 0);
  EXPECT_NE(Key("PW"), pw);
  EXPECT_TRUE(platform::crypt::PasswordMatches("n3w pass", Key("PW")));
}

TEST_F(SetupSitedesk, EmptyPasswordKeepsTheStoredOne) {
  // A plain password of an earlier settings file as well as a hash stay as
  // they are, byte for byte.
  for (const std::string stored : {"old secret", "$6$abcdefgh$0123456789"}) {
    SCOPED_TRACE(stored);
    gw.Write("QOR3.INI", AdminGateway(true).Read("QOR3.INI"));
    Start("LOGIN=admin\r\nPW=" + stored + "\r\nALLOWUSERCHANGES=OFF\r\n");
    SitedeskSetup d(s.gateway);
    d.Open();
    EXPECT_FALSE(d.allowUserChanges);
    d.login = "other";
    ASSERT_EQ(d.Save(), 0);
    EXPECT_EQ(Key("PW"), stored);
    EXPECT_EQ(s.Records().AdminSettings.WebPW, stored);
    EXPECT_EQ(Key("Login"), "other");
    EXPECT_EQ(Key("AllowUserChanges"), "OFF");
  }
}

}  // namespace
}  // namespace qor::admin::setup
