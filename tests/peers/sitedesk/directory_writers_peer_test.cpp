// Two writers of one user directory at once: sitedesk, started as a process
// on loopback, saves new users that curl posts, while the administrator's
// profile logic saves existing users in this process. Every user and every
// address comes out once, and the directory's consistency check is clean.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "admin/console/testing/admin_gateway.h"
#include "admin/console/user_profile.h"
#include "core/directory_check.h"
#include "core/directory_save.h"
#include "core/settings_text.h"
#include "platform/clock/clock.h"
#include "platform/kernel/kernel.h"
#include "platform/net/net.h"

namespace qor::admin {
namespace {

namespace kernel = platform::kernel;

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct DirectoryWritersPeer : ::testing::Test {
  ~DirectoryWritersPeer() override {
    // Each process was started in a session and process group of its own.
    for (int pid : {curl_, sitedesk_}) {
      if (pid <= 0) continue;
      kernel::AskProcessToStop(pid);
      if (!kernel::WaitProcess(pid, 30000)) kernel::KillProcess(pid);
    }
  }
  void StartSitedesk() {
    int err = 0;
    port_ = platform::net::Listen({0x7f000001, 0}, 1, &err).Local().port;
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"Port", std::to_string(port_)},
                                     {"Login", "webadmin"}, {"PW", "web secret"}, {"AllowUserAdmin", "ON"}})
      ASSERT_EQ(core::IniWriteValue(a.s.gateway, "WWWService", key, value, core::kDefaultIniFile), 0);
    const std::string dir = a.gw.Path();
    sitedesk_ = kernel::StartProcess(
        {"setsid", "sh", "-c",
         "cd " + Quote(dir) + " && mkfifo keys && exec env QOR_SITEDESK_BIND=127.0.0.1 " +
             Quote(testing::BinDir() + "/sitedesk") + " " + Quote(dir) + " <>keys >console.txt 2>&1"});
    ASSERT_GT(sitedesk_, 0);
    for (int i = 0; i < 1200; ++i) {
      if (a.gw.Read("GATES/SITEDESK.LOG").find("Program started") != std::string::npos) return;
      platform::clock::Sleep(25);
    }
    FAIL() << "sitedesk did not start: " << a.gw.Read("console.txt");
  }

  testing::StartedAdmin a;
  int sitedesk_ = -1, curl_ = -1;
  std::uint16_t port_ = 0;
};

TEST_F(DirectoryWritersPeer, WebNewUsersAndProfileSavesCrossNothing) {
  constexpr int kWeb = 12, kProfiles = 12;
  StartSitedesk();
  const core::DirectoryPaths paths = core::DirectoryPaths::Of(a.s.gateway);
  const std::int32_t before = std::int32_t(a.gw.Read("GATES/PRIV.DB").size() / core::UserRecord::kSize);
  ASSERT_GT(before, 3);

  // curl posts the new users one after the other, as a browser would.
  const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
  std::string script = "for i in $(seq 1 " + std::to_string(kWeb) + "); do curl -s -o /dev/null --max-time 30 -u " +
                       Quote("webadmin:web secret") + " -H " + Quote("Origin: " + origin) + " -e " +
                       Quote(origin + "/admin/user_new") +
                       " --data \"FName=Web$i&LName=W&QORAddress1=Web$i+%40+PO&InetAddress1=web$i%40x.test&GOButton=OK\" " +
                       Quote(origin + "/admin/users") + " || exit 1; done";
  curl_ = kernel::StartProcess({"setsid", "sh", "-c", script});
  ASSERT_GT(curl_, 0);

  // Meanwhile the administrator saves profiles of existing users, each with
  // a new Internet address.
  for (int i = 0; i < kProfiles; ++i) {
    a.s.currentUser = 1 + i % 3;
    UserProfile p(a.s);
    ASSERT_TRUE(p.Open());
    ProfileEntries e;
    e.firstName = p.Work().FirstName();
    e.lastName = p.Work().LastName();
    e.organization = "Profile " + std::to_string(i);
    e.signature = p.Work().SignatureFile();
    e.autoReply = p.Work().AutoReplyFile();
    e.internetLoaded = true;
    e.internetSize = "GROUP";
    e.internetRows = p.Addresses(true);
    e.internetRows.push_back({"profile" + std::to_string(i) + "@x.test", -1});
    ASSERT_EQ(p.Save(e), ProfileSave::kSaved) << i;
  }
  int code = -1;
  if (!kernel::WaitProcess(curl_, 120000, &code)) kernel::KillProcess(curl_);
  curl_ = -1;
  EXPECT_EQ(code, 0);

  EXPECT_EQ(core::CheckUserDirectory(paths), std::vector<std::string>{});
  const std::string users = a.gw.Read("GATES/PRIV.DB");
  const std::int32_t count = std::int32_t(users.size() / core::UserRecord::kSize);
  EXPECT_EQ(count, before + kWeb);
  std::multiset<std::string> names;
  for (std::int32_t n = before; n < count; ++n) {
    core::UserRecord r;
    std::copy_n(users.data() + std::size_t(n) * core::UserRecord::kSize, core::UserRecord::kSize, r.Data());
    EXPECT_EQ(r.Id(), n);
    names.insert(r.FirstName());
  }
  for (int i = 1; i <= kWeb; ++i) EXPECT_EQ(names.count("Web" + std::to_string(i)), 1u) << i;
  // Each address once, owned by its own user.
  const std::string inet = a.gw.Read("GATES/PRIV.INT");
  std::multiset<std::string> addresses;
  for (std::size_t i = 1; i < inet.size() / core::AddressRecord::kSize; ++i) {
    core::AddressRecord r;
    std::copy_n(inet.data() + i * core::AddressRecord::kSize, core::AddressRecord::kSize, r.Data());
    if (r.Owner() > 0) addresses.insert(r.Address());
  }
  for (int i = 1; i <= kWeb; ++i) EXPECT_EQ(addresses.count("web" + std::to_string(i) + "@x.test"), 1u) << i;
  for (int i = 0; i < kProfiles; ++i) EXPECT_EQ(addresses.count("profile" + std::to_string(i) + "@x.test"), 1u) << i;
}

}  // namespace
}  // namespace qor::admin
