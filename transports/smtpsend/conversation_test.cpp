#include "transports/smtpsend/conversation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <memory>

#include "transports/common/service.h"

namespace qor::transports::smtpsend {
namespace {

namespace net = platform::net;

std::string Stuff(const std::vector<std::string>& pieces, std::string* endMark) {
  DotStuffer d;
  std::string out;
  for (const std::string& p : pieces) d.Add(p, &out);
  *endMark = d.EndMark();
  return out;
}

TEST(DotStuffing, LinesThatBeginWithADotGetAnotherAndLfBecomesCrLf) {
  struct Case {
    std::vector<std::string> pieces;
    std::string wire;
    std::string end;
  } cases[] = {
      {{".\r\n"}, "..\r\n", ".\r\n"},                              // a lone dot line
      {{"a\r\n.\r\nb\r\n"}, "a\r\n..\r\nb\r\n", ".\r\n"},
      {{"..x\n"}, "...x\r\n", ".\r\n"},                            // bare LF
      {{"a.b\r\n"}, "a.b\r\n", ".\r\n"},                           // a dot inside a line
      {{"a\r", "\n.b"}, "a\r\n..b", "\r\n.\r\n"},                  // CR LF split over pieces
      {{"a\n", ".", "\n"}, "a\r\n..\r\n", ".\r\n"},                // dot at a piece start
      {{"no end"}, "no end", "\r\n.\r\n"},
      {{}, "", ".\r\n"},                                           // empty data
      {{"x\r"}, "x\r", "\n.\r\n"},                                 // ends in a lone CR
  };
  for (const Case& c : cases) {
    std::string end;
    EXPECT_EQ(Stuff(c.pieces, &end), c.wire);
    EXPECT_EQ(end, c.end);
  }
}

TEST(FailureText, TemporaryAndPermanentReplies) {
  std::string failure;
  SetFailureText("451 try later\r\n", &failure);
  EXPECT_EQ(failure, "Temporary error, try again later.\r\nSMTP error: 451 try later");
  SetFailureText("354 go on\r\n", &failure);   // neither: unchanged
  EXPECT_EQ(failure, "Temporary error, try again later.\r\nSMTP error: 451 try later");
  SetFailureText("550 no such user\r\n", &failure);
  EXPECT_EQ(failure, "550 no such user");
}

// A loopback server that writes a script and collects what the client sent.
class ScriptServer {
 public:
  explicit ScriptServer(std::string script) : script_(std::move(script)) {
    int err = 0;
    listener_ = net::Listen({0x7f000001, 0}, 1, &err);
    thread_ = std::thread([this] {
      int e = 0;
      net::Address peer;
      net::Socket s = net::Accept(listener_, &peer, &e);
      if (!s.IsOpen()) return;
      s.SendAll(script_);
      char buf[512];
      long n;
      while (s.WaitReadable(1000) > 0 && (n = s.Receive(buf, sizeof buf)) > 0) {
        received_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  ~ScriptServer() {
    listener_.Shutdown();
    if (thread_.joinable()) thread_.join();
  }
  std::uint16_t Port() const { return listener_.Local().port; }
  std::string Received() {
    thread_.join();
    return received_;
  }

 private:
  std::string script_;
  net::Socket listener_;
  std::thread thread_;
  std::string received_;
};

TEST(Replies, MultiLineRepliesAreReadWholeAfterEveryCommand) {
  ScriptServer server(
      "220-first\r\n220-second\r\n220 ready\r\n"
      "250-hello\r\n250 SIZE\r\n"
      "250-sender\r\n250 ok\r\n");
  Settings s;
  s.timeout = 10;
  SenderContext ctx(s);
  SenderSlot slot;
  int err = 0;
  slot.socket = net::Connect({0x7f000001, server.Port()}, 5000, &err);
  ASSERT_TRUE(slot.socket.IsOpen());
  ASSERT_EQ(ReadWholeReply(ctx, slot, 0), 0);
  EXPECT_EQ(slot.reply, "220 ready\r\n");
  ASSERT_EQ(ReadWholeReply(ctx, slot, 0), 0);
  EXPECT_EQ(slot.reply, "250 SIZE\r\n");
  ASSERT_EQ(ReadWholeReply(ctx, slot, 0), 0);
  EXPECT_EQ(slot.reply, "250 ok\r\n");
  slot.socket.Shutdown();
  slot.socket.Close();
}

TEST(Replies, ClosedConnectionAndEndFlagFail) {
  ScriptServer server("250-partial\r\n");
  Settings s;
  s.timeout = 10;
  SenderContext ctx(s);
  SenderSlot slot;
  int err = 0;
  slot.socket = net::Connect({0x7f000001, server.Port()}, 5000, &err);
  ASSERT_TRUE(slot.socket.IsOpen());
  slot.command = "QUIT\r\n";
  ASSERT_EQ(SendCommand(ctx, slot, 0), 0);
  EXPECT_EQ(server.Received(), "QUIT\r\n");   // the server closes after reading
  EXPECT_EQ(ReadWholeReply(ctx, slot, 0), 1);

  ctx.end.store(true);
  EXPECT_EQ(SendCommand(ctx, slot, 0), 1);
}

// A loopback server whose one connection is served by a function of the
// test; the function ends by itself (every loop in it is bounded).
class FuncServer {
 public:
  explicit FuncServer(std::function<void(net::Socket&)> serve) {
    int err = 0;
    listener_ = net::Listen({0x7f000001, 0}, 1, &err);
    thread_ = std::thread([this, serve] {
      int e = 0;
      net::Address peer;
      net::Socket s = net::Accept(listener_, &peer, &e);
      if (s.IsOpen()) serve(s);
    });
  }
  ~FuncServer() {
    listener_.Shutdown();
    if (thread_.joinable()) thread_.join();
  }
  std::uint16_t Port() const { return listener_.Local().port; }

 private:
  net::Socket listener_;
  std::thread thread_;
};

using Clock = std::chrono::steady_clock;

class StallingServer : public ::testing::Test {
 protected:
  void Connect(std::uint16_t port, int timeout) {
    s.timeout = timeout;
    ctx = std::make_unique<SenderContext>(s);
    int err = 0;
    slot.socket = net::Connect({0x7f000001, port}, 5000, &err);
    ASSERT_TRUE(slot.socket.IsOpen());
  }
  double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  }
  Settings s;
  std::unique_ptr<SenderContext> ctx;
  SenderSlot slot;
};

// One byte every 200 ms: each byte comes well within TIMEOUT, the reply
// never ends. The whole reply is due within TIMEOUT.
TEST_F(StallingServer, AReplyDrippedByteByByteEndsAtTheTimeOut) {
  std::atomic<bool> done{false};
  FuncServer server([&](net::Socket& c) {
    const std::string line = "250-still here\r\n";
    for (int i = 0; i < 100 && !done; ++i) {   // 20 s at most
      if (c.SendAll(line.substr(static_cast<std::size_t>(i) % line.size(), 1)) != 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    c.SendAll("\r\n250 finally\r\n");
  });
  Connect(server.Port(), 1);
  auto start = Clock::now();
  EXPECT_EQ(ReadWholeReply(*ctx, slot, 0), 1);
  EXPECT_LT(Seconds(start), 10.0) << "TIMEOUT is 1 s";
  done = true;
  slot.socket.Close();
}

// Endless "250-" lines as fast as the server can write: cut off by size,
// long before the time-out, after reading a bounded amount.
TEST_F(StallingServer, AFloodOfContinuationLinesIsCutOffEarly) {
  std::atomic<long long> sent{0};
  std::atomic<bool> done{false};
  FuncServer server([&](net::Socket& c) {
    std::string block;
    for (int i = 0; i < 1000; ++i) block += "250-flood\r\n";
    auto start = Clock::now();
    while (!done && Clock::now() - start < std::chrono::seconds(20)) {
      if (c.SendAll(block, 200) != 0) continue;
      sent += static_cast<long long>(block.size());
    }
    if (!done) c.SendAll("250 end\r\n");
  });
  Connect(server.Port(), 60);
  auto start = Clock::now();
  EXPECT_EQ(ReadWholeReply(*ctx, slot, 0), 1);
  EXPECT_LT(Seconds(start), 30.0) << "ended by the size bound, not by the 60 s time-out";
  done = true;
  slot.socket.Close();
}

// A server that stops reading: the command cannot go out, and the send
// gives up at the time-out instead of blocking for ever.
TEST_F(StallingServer, ASendToAServerThatStopsReadingEndsAtTheTimeOut) {
  std::atomic<bool> done{false};
  FuncServer server([&](net::Socket&) {
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  Connect(server.Port(), 1);
  slot.command.assign(32u << 20, 'x');
  auto start = Clock::now();
  EXPECT_EQ(SendCommand(*ctx, slot, 0), 1);
  EXPECT_LT(Seconds(start), 10.0) << "TIMEOUT is 1 s";
  done = true;
  slot.socket.Close();
}

// A stop ends a blocked send at once, whatever TIMEOUT says.
TEST_F(StallingServer, AStopEndsABlockedSend) {
  std::atomic<bool> done{false};
  FuncServer server([&](net::Socket&) {
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  Connect(server.Port(), 600);
  slot.command.assign(32u << 20, 'x');
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ctx->end.store(true);
  });
  auto start = Clock::now();
  EXPECT_EQ(SendCommand(*ctx, slot, 0), 1);
  EXPECT_LT(Seconds(start), 10.0);
  stopper.join();
  done = true;
  slot.socket.Close();
}

}  // namespace
}  // namespace qor::transports::smtpsend
