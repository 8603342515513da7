/*
 * Checks the splitter's string helpers, then whole envelopes split in a scratch directory, then
 * the MX lookup against a small name server on the loopback. The Split fixture writes an M1.RCP
 * and M1.DAT pair, runs the split and leaves the directory to be compared by file names and
 * contents. The lookup test plays the server in a second thread, so it has a port to hand over and
 * a thread to join before its checks.
 */
#include "transports/smtpsend/splitter.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/testing/scratch_dir.h"

namespace qor::transports::smtpsend {
namespace {

using platform::fs::testing::ScratchDir;
using Names = std::vector<std::string>;

TEST(SplitHelpers, DomainsAndTheirComparison) {
  EXPECT_EQ(RecipientDomain("TO: <joe@Example.org>"), "Example.org");
  // The characters ".", " " and ">" are popped from the back in turn until the "g" stops the loop.
  EXPECT_EQ(RecipientDomain("TO: <joe@example.org> ."), "example.org");
  EXPECT_EQ(RecipientDomain("TO: <joe>"), "");
  EXPECT_TRUE(SameDomain("example.org>", "example.org"));
  EXPECT_TRUE(SameDomain("example.org", "example.org"));
  EXPECT_FALSE(SameDomain("Example.org>", "example.org"));   // case counts
  // At index 11 the domain has ended but the text goes on with ".", so one end without the other
  // means different domains.
  EXPECT_FALSE(SameDomain("example.org.uk>", "example.org"));
  EXPECT_EQ(ReadTextLines("a\r\nb\nc\rd", 99), (Names{"a", "b", "c", "d"}));
  EXPECT_EQ(ReadTextLines("abcdef\r\n", 3), (Names{"abc", "ef"}));   // 'd' is lost
}

class Split : public ::testing::Test {
 protected:
  Split() {
    s.sndDir = dir.Path();
    s.mailServIp = "10.9.9.9";
    s.nameServer = "127.0.0.1";   // the envelopes below need no lookup
  }
  void Run(const std::string& envelope) {
    dir.Write("M1.RCP", envelope);
    dir.Write("M1.DAT", "Subject: x\r\n\r\nbody\r\n");
    // Made here and not in the constructor, so that a test can change s before it calls Run.
    SenderContext ctx(s);
    SplitRcpByDomain(ctx, dir.File("M1.RCP"), 6);
  }
  ScratchDir dir;
  Settings s;
};

TEST_F(Split, ThreeDomainsGiveThreeFilesSkippingTakenNumbers) {
  dir.Write("M1.R02", "older\r\n");
  // The first step takes a@ and, by its equal domain, c@ into R01. The next finds R02 taken and
  // writes b@ to R03; d@ gets R04.
  Run("Connect: engine.host\r\nFROM: <me@gate.org>\r\n"
      "TO: <a@1.1.1.1>\r\nTO: <b@2.2.2.2>\r\nTO: <c@1.1.1.1>\r\nTO: <d@3.3.3.3>\r\n");
  EXPECT_EQ(dir.Names(), (Names{"M1.DAT", "M1.R01", "M1.R02", "M1.R03", "M1.R04"}));
  EXPECT_EQ(dir.Read("M1.R01"),
            "Connect: 1.1.1.1 10.9.9.9\r\nFROM: <me@gate.org>\r\nTO: <a@1.1.1.1>\r\nTO: <c@1.1.1.1>\r\n");
  EXPECT_EQ(dir.Read("M1.R02"), "older\r\n");
  EXPECT_EQ(dir.Read("M1.R03"), "Connect: 2.2.2.2 10.9.9.9\r\nFROM: <me@gate.org>\r\nTO: <b@2.2.2.2>\r\n");
  EXPECT_EQ(dir.Read("M1.R04"), "Connect: 3.3.3.3 10.9.9.9\r\nFROM: <me@gate.org>\r\nTO: <d@3.3.3.3>\r\n");
}

TEST_F(Split, BadLinesAreSkippedAndALocalRecipientGoesToTheMailServer) {
  // X-junk is dropped as no "to:" line, and postmaster has no at sign, so its empty domain gives a
  // ConnectLine with the mail server alone.
  Run("Connect: engine.host\r\nFROM: <me@gate.org>\r\nX-junk\r\nTO: <postmaster>\r\n");
  EXPECT_EQ(dir.Names(), (Names{"M1.DAT", "M1.R01"}));
  EXPECT_EQ(dir.Read("M1.R01"), "Connect: 10.9.9.9\r\nFROM: <me@gate.org>\r\nTO: <postmaster>\r\n");
}

TEST_F(Split, WithoutANameServerTheEnvelopeGoesWhole) {
  s.nameServer.clear();
  // The rename does not replace an existing file, so this one has to be removed by the split
  // first.
  dir.Write("M1.R01", "stale\r\n");
  std::string env = "Connect: engine.host 10.1.1.1\r\nFROM: <me@gate.org>\r\nTO: <a@x.org>\r\nTO: <b@y.org>\r\n";
  Run(env);
  EXPECT_EQ(dir.Names(), (Names{"M1.DAT", "M1.R01"}));
  EXPECT_EQ(dir.Read("M1.R01"), env);
}

TEST_F(Split, AnEnvelopeWithoutItsDataFileWaits) {
  dir.Write("M2.RCP", "Connect: x\r\nFROM: <a@b>\r\nTO: <c@1.2.3.4>\r\n");
  SenderContext ctx(s);
  SplitRcpByDomain(ctx, dir.File("M2.RCP"), 6);
  EXPECT_EQ(dir.Names(), (Names{"M2.RCP"}));
}

// A name server on a loopback port of its own that first answers with a
// stranger's id and then with the real answer.
TEST(MxLookup, AnAnswerWithAnotherIdIsIgnoredAndTheRealOneRead) {
  namespace net = platform::net;
  int err = 0;
  net::Socket server = net::OpenUdp(&err);
  ASSERT_TRUE(server.IsOpen());
  std::uint8_t probe = 0;
  // Sending binds the socket to a port we can then read back.
  ASSERT_EQ(net::SendTo(server, {0x7f000001, 9}, &probe, 1), 0);
  std::uint16_t port = server.Local().port;
  ASSERT_NE(port, 0);
  std::thread dns([&] {
    std::uint8_t q[512];
    net::Address from;
    bool timedOut = false;
    // The time limit lets the thread end, and the join below return, even when no query comes.
    long n = net::ReceiveFrom(server, q, sizeof q, &from, 10000, &timedOut);
    if (n <= 0) return;
    std::vector<std::uint8_t> a(q, q + n);
    a[2] = 0x81;
    a[3] = 0x80;
    a[7] = 1;   // one answer
    // One MX record: 0xc0 12 points back to the question's name at offset 12, type 15, class 1,
    // then 7 data bytes: preference 7 (2), the label "mx" (3) and the same pointer (2), which
    // together read mx.example.org.
    const std::uint8_t record[] = {0xc0, 12, 0, 15, 0, 1, 0, 0, 1, 0, 0, 7,
                                   0, 7, 2, 'm', 'x', 0xc0, 12};
    a.insert(a.end(), record, record + sizeof record);
    std::vector<std::uint8_t> stranger = a;
    stranger[0] = 0x12;
    net::SendTo(server, from, stranger.data(), stranger.size());
    net::SendTo(server, from, a.data(), a.size());
  });
  Settings s;
  SenderContext ctx(s);
  ctx.dnsPort = port;
  std::vector<MxNode> nodes;
  LookupMx(ctx, "127.0.0.1", "example.org", 6, &nodes);
  // Joined before the ASSERT, which returns on failure: destroying a thread still joinable would
  // end the program.
  dns.join();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].preference, 7);
  EXPECT_EQ(nodes[0].host, "mx.example.org");
}

}  // namespace
}  // namespace qor::transports::smtpsend
