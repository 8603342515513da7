/*
 * Exercises the socket calls against real sockets on the loopback address, with the kernel picking
 * the ports, so the tests need no fixed port. A typical test opens a listener, connects to the
 * port read back with Local(), accepts, and then checks return values and error numbers. One
 * thread can connect before it accepts, because the kernel finishes handshakes while connections
 * wait in the listener's queue. Where a blocked call has to be woken, it runs on a second thread
 * and the first one shuts the socket down. The name lookups depend on the host's own resolver.
 */
#include "platform/net/net.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qor::platform::net {
namespace {

constexpr std::uint32_t kLoopback = 0x7f000001;

// Port 0 lets the kernel pick a free port; callers read it back with Local(). A failure here is
// noted but does not stop the calling test.
Socket ListenLoopback(int backlog = 8) {
  int err = -1;
  Socket s = Listen(Address{kLoopback, 0}, backlog, &err);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(s.IsOpen());
  return s;
}

// Near misses fail as a whole: 256 is out of range, 1234 has a fourth digit, and a blank at either
// end counts as extra text.
TEST(NetTest, ParseIPv4TakesExactlyFourDottedNumbers) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> ip;
  } cases[] = {
      {"127.0.0.1", 0x7f000001u},  {"0.0.0.0", 0u},          {"255.255.255.255", 0xffffffffu},
      {"10.1.2.3", 0x0a010203u},   {"256.0.0.1", std::nullopt}, {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt}, {"1.2.3.4 ", std::nullopt}, {" 1.2.3.4", std::nullopt},
      {"1..2.3", std::nullopt},    {"a.b.c.d", std::nullopt},  {"", std::nullopt},
      {"1.2.3.-4", std::nullopt},  {"1234.1.1.1", std::nullopt}, {"1.2.3.4x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIPv4(c.text), c.ip) << '"' << c.text << '"';
  EXPECT_EQ((Address{0xc0a80001, 25}.IpText()), "192.168.0.1");
}

// The codes are spelled out as numbers, not as the enum's names, so a changed enum value fails
// here too.
TEST(NetTest, ErrnoBecomesTheSystemsSocketErrorNumbers) {
  struct Case {
    int err;
    int code;
  } cases[] = {
      {0, 0},          {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},  {ECONNRESET, 10054},
      {EPIPE, 10054},  {EADDRINUSE, 10048},   {EINTR, 10004},      {EWOULDBLOCK, 10035},
      {EINPROGRESS, 10036}, {ENOTCONN, 10057}, {EHOSTUNREACH, 10065}, {ENETUNREACH, 10051},
      {ECONNABORTED, 10053}, {EBADF, 10009},  {EMFILE, 10024},     {EADDRNOTAVAIL, 10049},
  };
  for (const auto& c : cases) EXPECT_EQ(SocketErrorFromErrno(c.err), c.code) << c.err;
}

TEST(NetTest, TcpRoundTripAndAddresses) {
  Socket listener = ListenLoopback();
  Address local = listener.Local();
  EXPECT_EQ(local.ip, kLoopback);
  ASSERT_NE(local.port, 0);

  int err = -1;
  Socket client = Connect(local, 5000, &err);
  ASSERT_EQ(err, 0);
  Address peer;
  Socket server = Accept(listener, &peer, &err);
  ASSERT_EQ(err, 0);
  ASSERT_TRUE(server.IsOpen());
  EXPECT_EQ(peer.ip, kLoopback);
  EXPECT_EQ(peer.port, client.Local().port);
  EXPECT_EQ(client.Peer().port, local.port);
  // Small commands and replies go out at once on both sides.
  EXPECT_TRUE(client.NoDelay());
  EXPECT_TRUE(server.NoDelay());
  EXPECT_FALSE(listener.NoDelay());

  std::string big(1 << 20, 'x');
  // 1 MiB can be more than the socket buffers hold, so SendAll may block until this thread reads;
  // sending and reading on one thread could hang.
  std::thread sender([&] { EXPECT_EQ(client.SendAll(big), 0); });
  std::string got;
  char buf[65536];
  // TCP keeps no message borders: each Receive gives what has arrived, at most 65536 bytes, so the
  // 1 MiB takes at least 16 rounds.
  while (got.size() < big.size()) {
    ASSERT_EQ(server.WaitReadable(5000), 1);
    long n = server.Receive(buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<std::size_t>(n));
  }
  sender.join();
  EXPECT_EQ(got, big);

  EXPECT_EQ(server.WaitReadable(10), 0) << "nothing more yet";
  client.Close();
  client.Close();   // idempotent
  EXPECT_EQ(server.WaitReadable(5000), 1);
  EXPECT_EQ(server.Receive(buf, sizeof buf), 0) << "closed by peer";
  // A closed peer ends only the incoming direction; the server's side still counts as writable.
  EXPECT_EQ(server.WaitWritable(1000), 1);
}

TEST(NetTest, SendToAClosedPeerFailsWithoutKillingTheProcess) {
  Socket listener = ListenLoopback();
  int err = -1;
  Socket client = Connect(listener.Local(), 5000, &err);
  Socket server = Accept(listener, nullptr, &err);
  ASSERT_TRUE(server.IsOpen());
  // Without this the close would end the connection in order, and the client would learn of the
  // loss only after a send.
  server.SetLinger(0);
  server.Close();   // a reset
  std::string chunk(65536, 'y');
  int rc = 0;
  // Repeats because a send can succeed before the reset has arrived. Whether the kernel then
  // answers ECONNRESET or EPIPE, both become kConnReset.
  for (int i = 0; i < 100 && rc == 0; ++i) rc = client.SendAll(chunk);
  EXPECT_EQ(rc, kConnReset);
  EXPECT_EQ(LastError(), kConnReset);
}

TEST(NetTest, ShutdownWakesAThreadBlockedInAccept) {
  Socket listener = ListenLoopback();
  int err = -1;
  bool open = true;
  std::thread t([&] {
    Socket s = Accept(listener, nullptr, &err);
    open = s.IsOpen();
  });
  // Gives the thread time to reach accept4; a shutdown that came before the call would give
  // kInvalid instead of kInterrupted.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  listener.Shutdown();
  t.join();
  EXPECT_FALSE(open);
  EXPECT_EQ(err, kInterrupted);
  EXPECT_EQ(listener.WaitReadable(0), -1);
  // Later calls fail at once instead of reporting a wake-up again.
  Socket again = Accept(listener, nullptr, &err);
  EXPECT_FALSE(again.IsOpen());
  EXPECT_EQ(err, kInvalid);
}

TEST(NetTest, ShutdownWakesThreadsBlockedInReceiveAndWait) {
  // Each blocked call on its own connection whose peer stays quiet, so only
  // the shutdown can wake it.
  Socket listener = ListenLoopback();
  int err = -1;
  Socket clientA = Connect(listener.Local(), 5000, &err);
  Socket serverA = Accept(listener, nullptr, &err);
  Socket clientB = Connect(listener.Local(), 5000, &err);
  Socket serverB = Accept(listener, nullptr, &err);
  ASSERT_TRUE(serverA.IsOpen() && serverB.IsOpen());

  // 99 is a value neither call can return here, so the -1 checked at the end must come from the
  // threads.
  long received = 99;
  std::thread reader([&] {
    char buf[16];
    received = serverA.Receive(buf, sizeof buf);
  });
  int waited = 99;
  // -1 sets no time limit: a missed wake-up would hang the test at the join.
  std::thread waiter([&] { waited = clientB.WaitReadable(-1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  serverA.Shutdown();
  clientB.Shutdown();
  reader.join();
  waiter.join();
  EXPECT_EQ(received, -1);
  EXPECT_EQ(waited, -1);
}

TEST(NetTest, ReadShutdownWakesTheReaderAndStillSends) {
  Socket listener = ListenLoopback();
  int err = 0;
  Socket client = Connect(listener.Local(), 5000, &err);
  Socket server = Accept(listener, nullptr, &err);
  ASSERT_TRUE(server.IsOpen());
  std::thread reader([&] {
    char c;
    // ShutdownRead does not set shut_, so the wait gives 1 and Receive gives 0, where Shutdown
    // would make both return -1.
    EXPECT_EQ(server.WaitReadable(10000), 1);
    EXPECT_EQ(server.Receive(&c, 1), 0);   // the end of input
    EXPECT_EQ(server.SendAll(std::string_view("250 Message accepted\r\n"), 5000), 0);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server.ShutdownRead();
  reader.join();
  char buf[64];
  ASSERT_EQ(client.WaitReadable(5000), 1);
  long n = client.Receive(buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "250 Message accepted\r\n");
}

TEST(NetTest, ConnectRefusedAndTimedOut) {
  Address gone;
  {
    Socket l = ListenLoopback();
    // The listener is closed at the end of this block, which leaves an address that was in use a
    // moment ago and has no listener.
    gone = l.Local();
  }
  int err = -1;
  Socket s = Connect(gone, 5000, &err);
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(err, kConnRefused);
  EXPECT_EQ(LastError(), kConnRefused);

  // A listener that never accepts: once its queue is full, further
  // handshakes go unanswered and the connect runs into its time-out.
  Socket full = ListenLoopback(0);
  std::vector<Socket> queued;
  bool timedOut = false;
  // How many connections fit is up to the kernel, so the loop tries up to 64, each for 200 ms,
  // until one times out.
  for (int i = 0; i < 64 && !timedOut; ++i) {
    Socket c = Connect(full.Local(), 200, &err);
    if (c.IsOpen()) {
      queued.push_back(std::move(c));
    } else {
      ASSERT_EQ(err, kTimedOut);
      timedOut = true;
    }
  }
  EXPECT_TRUE(timedOut);
}

TEST(NetTest, ListenOnAPortInUseFails) {
  Socket a = ListenLoopback();
  int err = -1;
  // On Linux SO_REUSEADDR does not let two sockets listen on one port, so the second Listen fails
  // with EADDRINUSE.
  Socket b = Listen(a.Local(), 8, &err);
  EXPECT_FALSE(b.IsOpen());
  EXPECT_EQ(err, kAddrInUse);
}

// A peer that accepts and never reads: the bounded send gives up in time
// instead of blocking for ever once both socket buffers are full.
TEST(NetTest, BoundedSendEndsWhenThePeerStopsReading) {
  Socket listener = ListenLoopback();
  int err = -1;
  Socket client = Connect(listener.Local(), 5000, &err);
  Socket server = Accept(listener, nullptr, &err);
  ASSERT_TRUE(server.IsOpen());
  std::string chunk(1 << 20, 'z');
  int rc = 0;
  auto start = std::chrono::steady_clock::now();
  // The first calls may fit into the socket buffers and succeed. Even 64 calls of 300 ms come to
  // 19.2 s, under the 20 s allowed below.
  for (int i = 0; i < 64 && rc == 0; ++i) rc = client.SendAll(chunk, 300);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(rc, kTimedOut);
  EXPECT_LT(took, std::chrono::seconds(20));
  std::string more(1 << 20, 'm');
  EXPECT_LT(client.SendSome(more.data(), more.size()), static_cast<long>(more.size()))
      << "a full window takes what fits and does not block";
}

// A connected datagram socket hears only its peer.
TEST(NetTest, ConnectedDatagramSocketHearsOnlyItsPeer) {
  int err = -1;
  Socket server = BindUdp(Address{kLoopback, 0}, &err);
  Socket stranger = OpenUdp(&err);
  Socket client = BindUdp(Address{kLoopback, 0}, &err);
  ASSERT_EQ(ConnectDatagram(client, server.Local()), 0);
  ASSERT_EQ(client.SendBytes("query", 5), 0);
  char buf[64];
  Address from;
  bool timedOut = false;
  ASSERT_EQ(ReceiveFrom(server, buf, sizeof buf, &from, 5000, &timedOut), 5);
  // Sent before the answer, so without the filter it would be read first. Both texts have 6 bytes,
  // which is why the content is compared and not just the length.
  ASSERT_EQ(SendTo(stranger, client.Local(), "forged", 6), 0);
  ASSERT_EQ(SendTo(server, from, "answer", 6), 0);
  long n = ReceiveFrom(client, buf, sizeof buf, &from, 5000, &timedOut);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(std::string(buf, 6), "answer");
  EXPECT_EQ(from.port, server.Local().port);
  EXPECT_EQ(ReceiveFrom(client, buf, sizeof buf, &from, 50, &timedOut), 0);
  EXPECT_TRUE(timedOut);
}

TEST(NetTest, UdpRoundTripAndTimeout) {
  int err = -1;
  Socket server = BindUdp(Address{kLoopback, 0}, &err);
  ASSERT_EQ(err, 0);
  Socket client = OpenUdp(&err);
  ASSERT_EQ(err, 0);

  ASSERT_EQ(SendTo(client, server.Local(), "query", 5), 0);
  char buf[512];
  Address from;
  // Starts true, so the later check proves that ReceiveFrom cleared it.
  bool timedOut = true;
  long n = ReceiveFrom(server, buf, sizeof buf, &from, 5000, &timedOut);
  ASSERT_EQ(n, 5);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(std::string(buf, 5), "query");
  EXPECT_EQ(from.ip, kLoopback);

  ASSERT_EQ(SendTo(server, from, "answer", 6), 0);
  // The client was never bound: its first send gave it a port, which the server learned through
  // from.
  n = ReceiveFrom(client, buf, sizeof buf, nullptr, 5000, &timedOut);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(std::string(buf, 6), "answer");

  n = ReceiveFrom(client, buf, sizeof buf, nullptr, 30, &timedOut);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(timedOut);
  EXPECT_EQ(LastError(), kTimedOut);
}

TEST(NetTest, UdpWaitOutlastsAnUnreachablePort) {
  // The port-unreachable answer to the first datagram must not end a wait
  // for a real answer.
  int err = -1;
  Socket gone = BindUdp(Address{kLoopback, 0}, &err);
  Address goneAddr = gone.Local();
  gone.Close();
  Socket client = OpenUdp(&err);
  ASSERT_EQ(SendTo(client, goneAddr, "x", 1), 0);
  char buf[16];
  bool timedOut = false;
  EXPECT_EQ(ReceiveFrom(client, buf, sizeof buf, nullptr, 50, &timedOut), 0);
  EXPECT_TRUE(timedOut);
}

TEST(NetTest, NameLookups) {
  EXPECT_EQ(Resolve("127.0.0.1"), kLoopback);
  EXPECT_EQ(Resolve("localhost"), kLoopback);
  EXPECT_EQ(Resolve(""), std::nullopt);
  // The .invalid top-level name is reserved and never resolves.
  EXPECT_EQ(Resolve("no-such-host.invalid"), std::nullopt);
  EXPECT_EQ(LastError(), kHostNotFound);
  int err = -1;
  EXPECT_EQ(Resolve("no-such-host.invalid", &err), std::nullopt);
  EXPECT_EQ(err, kHostNotFound);
  EXPECT_EQ(Resolve("localhost", &err), kLoopback);
  EXPECT_EQ(err, 0);
  auto name = ReverseLookup(kLoopback);
  ASSERT_TRUE(name.has_value());
  EXPECT_FALSE(name->empty());
  EXPECT_FALSE(LocalHostName().empty());
}

TEST(NetTest, ClosedSocketCallsReportABadSocket) {
  // A default Socket holds -1, so each call below fails before it reaches the kernel.
  Socket s;
  char buf[4];
  EXPECT_EQ(s.Receive(buf, sizeof buf), -1);
  EXPECT_EQ(LastError(), kBadSocket);
  EXPECT_EQ(s.SendAll("x"), kBadSocket);
  EXPECT_EQ(s.WaitReadable(0), -1);
  int err = 0;
  Socket a = Accept(s, nullptr, &err);
  EXPECT_EQ(err, kBadSocket);
}

}  // namespace
}  // namespace qor::platform::net

namespace qor::platform::net {
namespace {

TEST(NetTest, WaitAnyReadableNamesTheSocketsWithData) {
  int err = 0;
  Socket listener = Listen({0x7f000001, 0}, 4, &err);
  ASSERT_TRUE(listener.IsOpen());
  Socket a = Connect({0x7f000001, listener.Local().port}, 2000, &err);
  Socket b = Connect({0x7f000001, listener.Local().port}, 2000, &err);
  Address peer;
  // Connections are accepted in the order they were made, so sa belongs to a and sb to b.
  Socket sa = Accept(listener, &peer, &err);
  Socket sb = Accept(listener, &peer, &err);
  std::vector<bool> ready;
  // Nothing sent: a time-out.
  EXPECT_EQ(WaitAnyReadable({&sa, &sb, &listener}, 50, &ready), 0);
  ASSERT_EQ(b.SendAll("x"), 0);
  EXPECT_EQ(WaitAnyReadable({&sa, &sb, &listener}, 2000, &ready), 1);
  EXPECT_EQ(ready, (std::vector<bool>{false, true, false}));
  // A waiting connection makes the listener ready; a closed peer its socket.
  Socket c = Connect({0x7f000001, listener.Local().port}, 2000, &err);
  a.Close();
  // poll returns as soon as one socket is ready, so an early round may see fewer than 3 while the
  // close of a is still on its way. The unread x keeps sb ready in each round.
  for (int i = 0; i < 50 && WaitAnyReadable({&sa, &sb, &listener}, 2000, &ready) < 3; ++i) {
  }
  EXPECT_EQ(ready, (std::vector<bool>{true, true, true}));
}

}  // namespace
}  // namespace qor::platform::net
