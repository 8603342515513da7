#include "sitedesk/server.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/clock/clock.h"
#include "platform/fs/fs_test_util.h"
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
  void SetUp() override {
    dir_.Put("QOR3.INI", "[WWWSERVICE]\r\nLOGIN=a\r\nPW=b\r\nTIMEOUT=1\r\n");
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
    while (s.WaitReadable(5000) > 0) {
      long n = s.Receive(buf, sizeof buf);
      if (n <= 0) break;
      reply.append(buf, static_cast<std::size_t>(n));
    }
    return reply;
  }
  void WaitAllFree() {
    for (int i = 0; i < 300 && !server_.BusySlots().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(server_.BusySlots().empty());
  }

  platform::fs::testing::ScratchDir dir_;
  SitedeskState state_{dir_.path(), false};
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
    std::string reply = Exchange(std::string("GET /") + c.url + " HTTP/1.0\r\n\r\n");
    EXPECT_EQ(reply.substr(0, std::string(c.start).size()), c.start) << c.url;
    EXPECT_NE(reply.find(c.contains), std::string::npos) << c.url << ": " << reply;
  }
  WaitAllFree();
}

TEST_F(ServerTest, PostBodyReachesTheRouter) {
  std::string reply = Exchange("POST /admin/user1 HTTP/1.0\r\nContent-length: 7\r\n\r\na=1&b=2");
  EXPECT_NE(reply.find("body=a=1&b=2"), std::string::npos) << reply;
}

TEST_F(ServerTest, UnknownMethodAndBrokenRequestsGetNoReply) {
  EXPECT_EQ(Exchange("PUT /x HTTP/1.0\r\n\r\n"), "");
  EXPECT_EQ(Exchange("GET /x HTTP/1.0\r\nno colon\r\n\r\n"), "");
  EXPECT_EQ(Exchange("GET /x HT"), "");   // dropped at the time-out
  WaitAllFree();
}

// Thirteen silent clients hold every slot; the fourteenth waits in the
// backlog and is served once the first of them is dropped at the time-out.
TEST_F(ServerTest, FourteenthClientIsServedWhenASlotFrees) {
  std::vector<net::Socket> silent;
  for (int i = 0; i < kSlotCount; ++i) {
    // One at a time: the backlog holds only a few.
    silent.push_back(Connect());
    ASSERT_TRUE(silent.back().IsOpen()) << i;
    for (int k = 0; k < 100 && server_.BusySlots().size() < std::size_t(i + 1); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(server_.BusySlots().size(), std::size_t(kSlotCount));
  std::string reply = Exchange("GET /page HTTP/1.0\r\n\r\n");
  EXPECT_NE(reply.find("<HTML>"), std::string::npos);
  WaitAllFree();
}

TEST_F(ServerTest, BusySlotsAreExactlyTheOnesInUse) {
  net::Socket first = Connect();
  net::Socket second = Connect();
  for (int i = 0; i < 300 && server_.BusySlots().size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(server_.BusySlots(), (std::vector<int>{0, 1}));
  first.Close();
  for (int i = 0; i < 300 && server_.BusySlots().size() > 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(server_.BusySlots(), (std::vector<int>{1}));
}

TEST_F(ServerTest, StopCancelsRequestsInProgress) {
  net::Socket idle = Connect();
  for (int i = 0; i < 300 && server_.BusySlots().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::int64_t start = platform::clock::MonotonicMillis();
  server_.Stop();
  EXPECT_LT(platform::clock::MonotonicMillis() - start, 900);   // well before the time-out
  EXPECT_TRUE(server_.BusySlots().empty());
}

}  // namespace
}  // namespace qor::sitedesk
