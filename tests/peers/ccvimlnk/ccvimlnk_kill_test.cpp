// ccvimlnk killed with SIGKILL again and again while it moves 100 messages
// each way, and started again: every message arrives once (the one in
// flight at a kill at most twice), none keeps an error report, and no
// temporary stays behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connectors/lan/ccvimlnk/testing/cc_gateway.h"
#include "connectors/lan/common/testing/kill_run.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::connectors::lan {
namespace {

namespace fs = platform::fs;
using testing::BinPath;
using testing::CcGateway;
using testing::GroupProcess;
using testing::Subject;

constexpr int kMessages = 100;
constexpr int kKills = 5;

TEST(CcVimLinkKilled, EveryMessageGoesOnceAndNothingStaysBehind) {
  CcGateway gw(0);   // a session at every tick
  gw.Put("body.txt", "Hello from cc:Mail\r\n");
  gw.Put("plan.doc", "PLAN");
  for (int i = 0; i < kMessages; ++i) {
    std::vector<std::string> args{"deliver", gw.StorePath(), "--to", "QOR", "--from", "Smith_John at HQ", "--subject",
                                  Subject("in-", i), "--text", gw.Dir() + "/body.txt", "--rcpt", "97",
                                  "Doe_Jane at INTERNET"};
    if (i % 2 == 0) args.insert(args.end(), {"--attach", gw.Dir() + "/plan.doc"});
    gw.VimStore(args);
    std::string file = "Message:\r\nFrom: jdoe@example.com\r\nSubject: " + Subject("out-", i) +
                       "\r\nTo: Smith John at HQ\r\nContents:\r\n\r\nText item: Body\r\n8\r\nThanks\r\n";
    if (i % 2 == 0) {
      file += "File item: r.bin\r\n" + gw.Dir() + "\\OUT\\" + Subject("A", i) + ".BIN\r\n";
      gw.Put("OUT/" + Subject("A", i) + ".BIN", "REPORT");
    }
    gw.Put("OUT/" + Subject("QORM0", i) + ".TMP", file);
  }
  auto inbound = [&] { return static_cast<int>(gw.Files("IN", "*.TMP").size()); };
  auto outbound = [&] { return static_cast<int>(gw.Files("OUT", "QOR*.TMP").size()); };
  auto done = [&] { return outbound() == 0 && gw.VimStore({"count", gw.StorePath(), "QOR"}) == "0\n"; };

  const std::string command = "'" + BinPath("ccvimlnk") + "' '" + gw.Dir() + "' </dev/null >/dev/null 2>&1";
  const std::vector<std::pair<std::string, std::string>> env{{"QT_QPA_PLATFORM", "offscreen"}};
  GroupProcess p;
  p.Start(command, env);
  int kills = 0;
  for (int k = 0; k < kKills; ++k) {
    // Killed once the run has moved some more messages, in the middle of it.
    const int moved = inbound() + (kMessages - outbound());
    testing::WaitUntil([&] { return inbound() + (kMessages - outbound()) >= moved + 15 || outbound() == 0; }, 60000);
    p.Kill();
    ++kills;
    testing::AgeFiles({gw.Dir(), gw.Dir() + "/IN", gw.Dir() + "/OUT"});
    p.Start(command, env);
  }
  ASSERT_TRUE(testing::WaitUntil(done, 120000)) << gw.Get("CCVIMLNK.LOG");
  // One more kill after the work, and a start that finds the leftovers.
  p.Kill();
  testing::AgeFiles({gw.Dir(), gw.Dir() + "/IN", gw.Dir() + "/OUT"});
  p.Start(command, env);
  ASSERT_TRUE(testing::WaitUntil([&] { return gw.Has("CCVIMLNK.LOG") && gw.Get("CCVIMLNK.LOG").find("Message") != std::string::npos; }, 20000));
  testing::WaitUntil([] { return false; }, 2000);
  EXPECT_EQ(p.Stop(), 0);

  std::string in;
  for (const std::string& n : gw.Files("IN", "*.TMP")) in += gw.Get("IN/" + n);
  testing::ExpectEachOnce(in, "Subject: ", "in-", kMessages, kills);
  testing::ExpectEachOnce(gw.VimStore({"list", gw.StorePath(), "sent"}), "Subject ", "out-", kMessages, kills);
  // Every attachment of IN belongs to a message, every one a message names is there.
  std::size_t named = 0;
  for (std::size_t at = in.find("File item: "); at != std::string::npos; at = in.find("File item: ", at + 1)) {
    const std::size_t start = in.find("\r\n", at) + 2;
    EXPECT_TRUE(fs::Exists(in.substr(start, in.find("\r\n", start) - start)));
    ++named;
  }
  EXPECT_EQ(gw.Files("IN", "*.ATT").size(), named);
  EXPECT_GE(named, static_cast<std::size_t>(kMessages / 2));
  EXPECT_TRUE(gw.Files("IN", "*.$$$").empty());
  EXPECT_TRUE(gw.Files("OUT", "*").empty()) << "every outbound file and attachment went";
  EXPECT_TRUE(gw.Files("", "*.$$$").empty());
  EXPECT_TRUE(gw.Files("", "VIM_*.TMP").empty());
  EXPECT_FALSE(gw.Has("ERROR")) << "no error report for a message that went";
}

}  // namespace
}  // namespace qor::connectors::lan
