// lnvimlnk, working as a Notes workstation that routes its sent mail to the
// server, killed with SIGKILL again and again while it moves 100 messages
// each way, and started again: every message arrives once (the one in
// flight at a kill at most twice), at the server too, none keeps an error
// report, and no temporary stays behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connectors/lan/common/testing/kill_run.h"
#include "connectors/lan/lnvimlnk/testing/ln_gateway.h"
#include "platform/fs/fs.h"

namespace qor::connectors::lan {
namespace {

namespace fs = platform::fs;
using testing::BinPath;
using testing::GroupProcess;
using testing::LnGateway;
using testing::Subject;

constexpr int kMessages = 100;
constexpr int kKills = 5;

TEST(LnVimLinkKilled, EveryMessageGoesOnceAndNothingStaysBehind) {
  // Sent mail passes through the store's own MAIL.BOX on its way to the server's box,
  // SRV!!MAIL.BOX, so the run has to follow both.
  LnGateway gw(0, "MailBox=SRV!!MAIL.BOX\r\n", {"--outbox", "MAIL.BOX"});
  // The subject has no "out-" in it, so this message is not one of the hundred looked for on the
  // server.
  gw.VimStore({"deliver", gw.StorePath(), "--to", "SRV!!MAIL.BOX", "--from", "x", "--subject", "made"});
  gw.Put("body.txt", "Hello from Notes\r\n");
  gw.Put("plan.doc", "PLAN");
  for (int i = 0; i < kMessages; ++i) {
    std::vector<std::string> args{"deliver", gw.StorePath(), "--to", "QOR.NSF", "--from", "Smith John/HQ",
                                  "--subject", Subject("in-", i), "--text", gw.Dir() + "/body.txt", "--rcpt", "97",
                                  "jane@example.com"};
    if (i % 2 == 0) args.insert(args.end(), {"--attach", gw.Dir() + "/plan.doc"});
    gw.VimStore(args);
    std::string file = "Message:\r\nFrom: jdoe@example.com\r\nSubject: " + Subject("out-", i) +
                       "\r\nTo: Smith John/HQ\r\nContents:\r\n\r\nText item: Body\r\n8\r\nThanks\r\n";
    if (i % 2 == 0) {
      file += "File item: r.bin\r\n" + Subject("A", i) + ".BIN\r\n";
      gw.Put("OUT/" + Subject("A", i) + ".BIN", "REPORT");
    }
    // The name starts with QOR because outbound() counts only QOR*.TXT.
    gw.Put("OUT/" + Subject("QORM0", i) + ".TXT", file);
  }
  auto inbound = [&] { return static_cast<int>(gw.Files("IN", "QOR*.TMP").size()); };
  auto outbound = [&] { return static_cast<int>(gw.Files("OUT", "QOR*.TXT").size()); };
  // An empty OUT is not enough: mail may still be queued in the local MAIL.BOX, waiting for the
  // server. The file check is first, so vimstore runs only when it can matter.
  auto done = [&] {
    return outbound() == 0 && gw.VimStore({"count", gw.StorePath(), "QOR.NSF"}) == "0\n" &&
           gw.VimStore({"count", gw.StorePath(), "MAIL.BOX"}) == "0\n";
  };

  const std::string command = "'" + BinPath("lnvimlnk") + "' '" + gw.Dir() + "' </dev/null >/dev/null 2>&1";
  // Lets a Qt program run without a display.
  const std::vector<std::pair<std::string, std::string>> env{{"QT_QPA_PLATFORM", "offscreen"}};
  GroupProcess p;
  p.Start(command, env);
  int kills = 0;
  for (int k = 0; k < kKills; ++k) {
    // Both directions together can reach 200. With 40 received and 25 left to send the sum is 40 +
    // 75 = 115, and the kill comes at 130, or earlier once OUT has no messages left.
    const int moved = inbound() + (kMessages - outbound());
    testing::WaitUntil([&] { return inbound() + (kMessages - outbound()) >= moved + 15 || outbound() == 0; }, 60000);
    p.Kill();
    ++kills;
    // Falls between kill and restart, so files of the new run keep their real times.
    testing::AgeFiles({gw.Dir(), gw.Dir() + "/IN", gw.Dir() + "/OUT"});
    p.Start(command, env);
  }
  ASSERT_TRUE(testing::WaitUntil(done, 120000)) << gw.Get("QORWLNV.LOG");
  p.Kill();
  testing::AgeFiles({gw.Dir(), gw.Dir() + "/IN", gw.Dir() + "/OUT"});
  p.Start(command, env);
  // The condition is never true, so this is a plain pause of 3 s in which the last run can clear
  // what the kill left.
  testing::WaitUntil([] { return false; }, 3000);
  EXPECT_EQ(p.Stop(), 0);

  std::string in;
  for (const std::string& text : gw.Inbound()) in += text;
  testing::ExpectEachOnce(in, "Subject: ", "in-", kMessages, kills);
  // The server's box is read, not the local one, so a message counts only after the whole route.
  const std::string server = gw.VimStore({"list", gw.StorePath(), "SRV!!MAIL.BOX"});
  testing::ExpectEachOnce(server, "Subject ", "out-", kMessages, kills);
  std::size_t named = 0;
  for (std::size_t at = in.find("File item: "); at != std::string::npos;
       at = in.find("File item: ", at + 1)) {
    // The file name is the line below "File item: ", from behind one line end up to the next.
    const std::size_t start = in.find("\r\n", at) + 2;
    EXPECT_TRUE(gw.Has("IN/" + in.substr(start, in.find("\r\n", start) - start)));
    ++named;
  }
  // An attachment that no message names would break this equality.
  EXPECT_EQ(gw.Files("IN", "ATT*.TMP").size() + gw.Files("IN", "RTF*.TMP").size(), named);
  // The 50 even messages have attachments; repeats and rich text can only add to that.
  EXPECT_GE(named, static_cast<std::size_t>(kMessages / 2));
  EXPECT_TRUE(gw.Files("IN", "*.$$$").empty());
  EXPECT_TRUE(gw.Files("OUT", "*").empty()) << "every outbound file and attachment went";
  EXPECT_TRUE(gw.Files("", "*.$$$").empty());
  EXPECT_TRUE(gw.Files("", "VIM_*.TMP").empty());
  EXPECT_FALSE(gw.Has("ERROR")) << "no error report for a message that went";
}

}  // namespace
}  // namespace qor::connectors::lan
