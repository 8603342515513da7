// The web administration setup's password as its peers see it: openssl
// reproduces the stored hash, and sitedesk started on the gateway lets curl
// in with the new password only.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "admin/console/testing/admin_gateway.h"
#include "admin/setup/web/sitedesk_setup.h"
#include "core/settings_text.h"
#include "platform/clock/clock.h"
#include "platform/kernel/kernel.h"
#include "platform/net/net.h"

namespace qor::admin::setup {
namespace {

namespace kernel = platform::kernel;

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Shell {
  int exitCode = -1;
  std::string output;
};

struct SetupSitedeskPeer : ::testing::Test {
  ~SetupSitedeskPeer() override {
    if (pid_ > 0) {
      kernel::AskProcessToStop(pid_);
      if (!kernel::WaitProcess(pid_, 30000)) kernel::KillProcess(pid_);
    }
  }
  Shell Run(const std::string& command) {
    std::string out = a.gw.File("shell.txt");
    kernel::ProcessResult r =
        kernel::RunProcess({"sh", "-c", "(" + command + ") >" + Quote(out) + " 2>&1 </dev/null"}, 120000);
    return {r.exitCode, a.gw.Read("shell.txt")};
  }
  std::string Pw() { return core::IniReadValue(a.s.gateway, "WWWService", "PW", core::kDefaultIniFile); }
  // Starts sitedesk on the gateway directory, on a free loopback port; its
  // console keys come from a pipe nobody writes.
  void StartSitedesk() {
    int err = 0;
    port_ = platform::net::Listen({0x7f000001, 0}, 1, &err).Local().port;
    ASSERT_EQ(core::IniWriteValue(a.s.gateway, "WWWService", "Port", std::to_string(port_), core::kDefaultIniFile), 0);
    const std::string dir = a.gw.Path();
    pid_ = kernel::StartProcess(
        {"sh", "-c",
         "cd " + Quote(dir) + " && mkfifo keys && exec env QOR_SITEDESK_BIND=127.0.0.1 " +
             Quote(testing::BinDir() + "/sitedesk") + " " + Quote(dir) + " <>keys >console.txt 2>&1"});
    ASSERT_GT(pid_, 0);
    for (int i = 0; i < 1200; ++i) {
      if (a.gw.Read("GATES/SITEDESK.LOG").find("Program started") != std::string::npos) return;
      platform::clock::Sleep(25);
    }
    FAIL() << "sitedesk did not start: " << a.gw.Read("console.txt");
  }
  // The status code curl gets for the administrator's new-user page.
  std::string AdminPage(const std::string& credentials, std::string* body = nullptr) {
    Shell r = Run("curl -s -o " + Quote(a.gw.File("body.html")) + " -w '%{http_code}' --max-time 20 -u " + Quote(credentials) +
                  " http://127.0.0.1:" + std::to_string(port_) + "/admin/user_new");
    if (body) *body = a.gw.Read("body.html");
    return r.output;
  }

  testing::StartedAdmin a;
  int pid_ = -1;
  std::uint16_t port_ = 0;
};

TEST_F(SetupSitedeskPeer, OpensslReproducesTheStoredHash) {
  // A blank and an apostrophe inside, and a password at the web server's
  // longest.
  for (const std::string& password : {std::string("open sesame"), std::string("it's 15 chars!!")}) {
    SCOPED_TRACE(password);
    SitedeskSetup d(a.s.gateway);
    d.Open();
    d.login = "webadmin";
    d.password = password;
    ASSERT_EQ(d.Save(), 0);
    const std::string pw = Pw();
    ASSERT_EQ(pw.rfind("$6$", 0), 0u) << pw;
    const std::string salt = pw.substr(3, pw.find('$', 3) - 3);
    Shell r = Run("printf '%s' " + Quote(password) + " | openssl passwd -6 -salt " + Quote(salt) + " -stdin");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, pw + "\n");
  }
}

TEST_F(SetupSitedeskPeer, CurlGetsTheAdministratorsPageWithTheNewPasswordOnly) {
  ASSERT_EQ(core::IniWriteValue(a.s.gateway, "WWWService", "PW", "old secret", core::kDefaultIniFile), 0);
  a.s.Records().AdminSettings.WebPW = "old secret";
  SitedeskSetup d(a.s.gateway);
  d.Open();
  d.login = "webadmin";
  d.password = "n3w pass";
  ASSERT_EQ(d.Save(), 0);
  StartSitedesk();
  std::string body;
  EXPECT_EQ(AdminPage("webadmin:n3w pass", &body), "200");
  EXPECT_NE(body.find("NAME=\"FName\""), std::string::npos) << body;
  EXPECT_EQ(AdminPage("webadmin:n3w pasS"), "401");
  EXPECT_EQ(AdminPage("webadmin:old secret"), "401");
  // The stored hash itself is no password.
  EXPECT_EQ(AdminPage("webadmin:" + Pw().substr(0, 15)), "401");
}

}  // namespace
}  // namespace qor::admin::setup
