/*
 * Runs a real HttpServer on the loopback address and checks it through client sockets. TestRouter
 * turns the requested URL into a chosen ending, and ServerTest supplies a scratch directory with
 * an INI file, the state and the server. Exchange plays one whole request, while other tests keep
 * sockets open to fill the slots or the door and poll the server's counters until the expected
 * state is reached. The head scanning functions are tested alone, without a server.
 */
#include "sitedesk/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/testing/scratch_dir.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/user_access.h"

namespace qor::sitedesk {
namespace {

namespace net = platform::net;

// Pages by URL, to see what the request thread makes of each way a page
// can end.
class TestRouter : public Router {
 public:
  void RouteGet(RequestContext& c) override {
    const std::string& url = c.request.url;
    if (url == "nouser") throw DirectoryFault(DirectoryFault::kNoSuchUser, "PRIV.DB");
    if (url == "readerror") throw DirectoryFault(DirectoryFault::kReadError, "GROUP.DB");
    if (url == "writeerror") throw DirectoryFault(DirectoryFault::kWriteError, "PRIV.DB");
    if (url == "crash") throw std::runtime_error("broken page");
    if (url == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (url == "hold") {
      // Holds its slot until the client closes (or the time-out).
      std::string more;
      c.reader.ReceiveMore(more);
      EndOnError(true);
    }
    if (url == "page" || url == "slow") {
      c.reply.SendHtmlHeader();
      c.reply.Send("<HTML>" + c.clientAddress + "</HTML>");
      return;   // the request thread closes
    }
    c.reply.SendNotFound(url);
  }
  void RoutePost(RequestContext& c, const std::string& body) override {
    c.reply.SendHtmlHeader();
    c.reply.Send("body=" + body);
  }
};

class ServerTest : public ::testing::Test {
 protected:
  // Seconds a client may take to send its request head.
  virtual const char* HeadTimeout() const { return "1"; }
  void SetUp() override {
    // The file has to exist before the settings are read. HeadTimeout reaches a derived fixture's
    // override because SetUp runs after construction is complete.
    dir_.Write("QOR3.INI", std::string("[WWWSERVICE]\r\nLOGIN=a\r\nPW=b\r\nTIMEOUT=1\r\nHEADTIMEOUT=") +
                             HeadTimeout() + "\r\n");
    state_.ReadSitedeskSettings(false);
    ASSERT_TRUE(server_.OpenListenSocket(0x7f000001, 0));
    ASSERT_TRUE(server_.StartListener());
  }
  net::Socket Connect() {
    int err = 0;
    return net::Connect({0x7f000001, static_cast<std::uint16_t>(server_.LocalPort())}, 2000, &err);
  }
  // Sends wire and reads until the server closes.
  std::string Exchange(const std::string& wire) {
    net::Socket s = Connect();
    EXPECT_TRUE(s.IsOpen());
    s.SendAll(wire);
    std::string reply;
    char buf[4096];
    // An empty result means that the server closed without sending or stayed silent for five
    // seconds, well beyond the one-second time-outs set above.
    while (s.WaitReadable(5000) > 0) {
      long n = s.Receive(buf, sizeof buf);
      if (n <= 0) break;
      reply.append(buf, static_cast<std::size_t>(n));
    }
    return reply;
  }
  void WaitAllFree() {
    // SlotThread closes the socket before it clears busy, so a client can see the end first; this
    // allows about three seconds for the flag to follow.
    for (int i = 0; i < 300 && !server_.BusySlots().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(server_.BusySlots().empty());
  }

  // The order of these members matters: they are destroyed in reverse, so the server joins its
  // threads before the router, the state and the directory they use are gone.
  platform::fs::testing::ScratchDir dir_;
  SitedeskState state_{dir_.Path(), false};
  TestRouter router_;
  HttpServer server_{state_, router_};
};

TEST_F(ServerTest, EveryEndingOfAPageGivesAWholeReplyAndFreesTheSlot) {
  struct Case {
    const char* url;
    const char* start;
    const char* contains;
  } cases[] = {
      {"page", "HTTP/1.1 200 OK\r\n", "<HTML>127.0.0.1</HTML>"},
      {"nouser", "HTTP/1.1 200 OK\r\n", "User don't exist"},
      {"readerror", "HTTP/1.1 200 OK\r\n", "Error reading file: <B>GROUP.DB</B>"},
      {"writeerror", "HTTP/1.0 200 \r\n", "Error writing changes to file"},
      {"other", "HTTP/1.0 404 \r\n", "function other was"},
      {"crash", "", ""},
  };
  for (const Case& c : cases) {
    // For "nouser" the router throws, ProcessRequest turns the fault into a page, and the client
    // sees a 200 reply that carries the error text.
    std::string reply = Exchange(std::string("GET /") + c.url + " HTTP/1.0\r\n\r\n");
    EXPECT_EQ(reply.substr(0, std::string(c.start).size()), c.start) << c.url;
    EXPECT_NE(reply.find(c.contains), std::string::npos) << c.url << ": " << reply;
  }
  WaitAllFree();
}

TEST_F(ServerTest, PostBodyReachesTheRouter) {
  // The length of 7 matches "a=1&b=2". Head and body go out in one send, so the door may receive
  // body bytes too, which reach the reader through Preload.
  std::string reply = Exchange("POST /admin/user1 HTTP/1.0\r\nContent-length: 7\r\n\r\na=1&b=2");
  EXPECT_NE(reply.find("body=a=1&b=2"), std::string::npos) << reply;
}

TEST_F(ServerTest, UnknownMethodAndBrokenRequestsGetNoReply) {
  EXPECT_EQ(Exchange("PUT /x HTTP/1.0\r\n\r\n"), "");
  EXPECT_EQ(Exchange("GET /x HTTP/1.0\r\nno colon\r\n\r\n"), "");
  EXPECT_EQ(Exchange("GET /x HT"), "");   // dropped at the time-out
  WaitAllFree();
}

// Thirteen requests in progress hold every slot; the fourteenth waits and
// is served once the first of them ends.
TEST_F(ServerTest, FourteenthClientIsServedWhenASlotFrees) {
  std::vector<net::Socket> holding;
  for (int i = 0; i < kSlotCount; ++i) {
    holding.push_back(Connect());
    ASSERT_TRUE(holding.back().IsOpen()) << i;
    holding.back().SendAll("GET /hold HTTP/1.0\r\n\r\n");
  }
  for (int k = 0; k < 1000 && server_.BusySlots().size() < std::size_t(kSlotCount); ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(server_.BusySlots().size(), std::size_t(kSlotCount));
  // Exchange blocks this thread, so another one closes the first client, which ends ReceiveMore
  // and frees a slot for the queued request. Nothing else touches holding until the join.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holding.front().Close();
  });
  std::string reply = Exchange("GET /page HTTP/1.0\r\n\r\n");
  release.join();
  EXPECT_NE(reply.find("<HTML>"), std::string::npos);
  holding.clear();
  WaitAllFree();
}

// Clients that send nothing, or a byte now and then, wait at the door and
// hold no slot; a whole request beside them is served at once.
TEST_F(ServerTest, ClientsStillSendingTheirHeadHoldNoSlot) {
  std::vector<net::Socket> slow;
  // That makes 39 clients: the 20 with an even number send a piece of the request line, the other
  // 19 send nothing.
  for (int i = 0; i < 3 * kSlotCount; ++i) {
    slow.push_back(Connect());
    if (i % 2 == 0) slow.back().SendAll("GET /pa");
  }
  for (int k = 0; k < 1000 && server_.WaitingConnections() < slow.size(); ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(server_.WaitingConnections(), slow.size());
  EXPECT_TRUE(server_.BusySlots().empty());
  EXPECT_NE(Exchange("GET /page HTTP/1.0\r\n\r\n").find("<HTML>"), std::string::npos);
  // The head's own deadline (one second here) drops them all.
  const std::int64_t start = platform::clock::MonotonicMillis();
  for (int k = 0; k < 500 && server_.WaitingConnections() > 0; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server_.WaitingConnections(), 0u);
  // The clock starts only after the connects and the exchange have used part of the second, so the
  // lower bound is 300 ms, not 1000.
  EXPECT_GE(platform::clock::MonotonicMillis() - start, 300);
  char byte;
  EXPECT_EQ(slow.front().Receive(&byte, 1), 0);
}

// Connecting the whole crowd can take longer than a second on a loaded
// machine; only the count may drop them here, never the head's deadline.
class ServerCrowdTest : public ServerTest {
 protected:
  const char* HeadTimeout() const override { return "120"; }
};

TEST_F(ServerCrowdTest, WhenTooManyWaitTheOldestIsDropped) {
  std::vector<net::Socket> silent;
  for (std::size_t i = 0; i < kMaxWaitingConnections; ++i) silent.push_back(Connect());
  // A connect can succeed while the connection is still in the kernel's backlog, so the test waits
  // until the door has accepted all 512.
  for (int k = 0; k < 1000 && server_.WaitingConnections() < kMaxWaitingConnections; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(server_.WaitingConnections(), kMaxWaitingConnections);
  // A real request still gets in; the first silent one made room.
  EXPECT_NE(Exchange("GET /page HTTP/1.0\r\n\r\n").find("<HTML>"), std::string::npos);
  // The next connection finds the count at the limit, so AcceptOne drops the front one; its close
  // makes the socket readable and Receive returns 0.
  ASSERT_GT(silent.front().WaitReadable(2000), 0);
  char byte;
  EXPECT_EQ(silent.front().Receive(&byte, 1), 0);
  EXPECT_GT(silent[1].WaitReadable(0), -1);
}

TEST_F(ServerTest, AnOversizedHeadIsDropped) {
  // This head has 20 + 3 + 16384 + 4 = 16411 bytes, over the bound of 16384. The one below has
  // 5027, more than a 4096-byte chunk, so it takes at least two reads.
  const std::string big = "GET /page HTTP/1.0\r\nX: " + std::string(kMaxRequestHead, 'x') + "\r\n\r\n";
  EXPECT_EQ(Exchange(big), "");
  // Long fields within the bound are cut as before, and served.
  EXPECT_NE(Exchange("GET /page HTTP/1.0\r\nX: " + std::string(5000, 'x') + "\r\n\r\n").find("<HTML>"),
            std::string::npos);
}

TEST(RequestHeadTest, EndsAtTheFirstBlankLineAfterTheRequestLine) {
  struct Case {
    std::string bytes;
    std::size_t end;
  } cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", 18},
      {"GET / HTTP/1.0\n\nbody", 16},
      {"\r\n\r\n", 4},                       // a blank request line, then the end
      {"GET / HTTP/1.0\r\nA: b\r\n \t\r\nx", 26},
      {"GET / HTTP/1.0\r\nA: b\r\n", std::string::npos},
      {"GET / HTTP/1.0\r\n\r", std::string::npos},
      {"", std::string::npos},
  };
  // In the fourth case the header line ends at 22 and the blank line, a space, a tab and the line
  // end, adds four bytes, giving 26 without the x.
  for (const Case& c : cases) EXPECT_EQ(RequestHeadEnd(c.bytes), c.end) << c.bytes;
  EXPECT_TRUE(HeadHasAuthorization("GET / HTTP/1.0\r\nauthorization : Basic x\r\n\r\n"));
  EXPECT_FALSE(HeadHasAuthorization("GET /Authorization: HTTP/1.0\r\nX-Authorization: y\r\n\r\n"));
}

TEST_F(ServerTest, BusySlotsAreExactlyTheOnesInUse) {
  net::Socket first = Connect();
  net::Socket second = Connect();
  first.SendAll("GET /hold HTTP/1.0\r\n\r\n");
  for (int i = 0; i < 300 && server_.BusySlots().size() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  second.SendAll("GET /hold HTTP/1.0\r\n\r\n");
  for (int i = 0; i < 300 && server_.BusySlots().size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(server_.BusySlots().size(), 2u);
  const std::vector<int> both = server_.BusySlots();
  first.Close();
  for (int i = 0; i < 300 && server_.BusySlots().size() > 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The slot that stays busy must be one of the two seen before; the test does not assume which
  // number it has.
  ASSERT_EQ(server_.BusySlots().size(), 1u);
  EXPECT_NE(std::find(both.begin(), both.end(), server_.BusySlots()[0]), both.end());
}

TEST_F(ServerTest, StopCancelsRequestsInProgress) {
  net::Socket idle = Connect();
  net::Socket working = Connect();
  working.SendAll("GET /hold HTTP/1.0\r\n\r\n");
  for (int i = 0; i < 300 && server_.BusySlots().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::int64_t start = platform::clock::MonotonicMillis();
  // Stop shuts down the socket of the slot in use, which ends ReceiveMore early; otherwise the
  // request could last until the one-second TIMEOUT.
  server_.Stop();
  EXPECT_LT(platform::clock::MonotonicMillis() - start, 900);   // well before the time-out
  EXPECT_TRUE(server_.BusySlots().empty());
}

}  // namespace
}  // namespace qor::sitedesk
