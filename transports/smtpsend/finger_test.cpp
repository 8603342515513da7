#include "transports/smtpsend/finger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock/clock.h"

namespace qor::transports::smtpsend {
namespace {

namespace net = platform::net;

// A finger host that takes the command and then says nothing, without
// closing: the run must give up after TIMEOUT and close itself.
// The setup form writes "etrn example.net"; a server that requires a greeting
// refuses an ETRN sent without EHLO.
TEST(Finger, EtrnIsRecognisedInAnyCase) {
  for (const char* etrn : {"ETRN example.net", "etrn example.net", "Etrn x"}) EXPECT_TRUE(IsEtrnCommand(etrn)) << etrn;
  for (const char* other : {"ETRNexample.net", "etrn", "finger etrn x", ""}) EXPECT_FALSE(IsEtrnCommand(other)) << other;
}

TEST(Finger, ASilentHostCannotHoldTheRun) {
  int err = 0;
  net::Socket listener = net::Listen({0x7f000001, 0}, 1, &err);
  ASSERT_TRUE(listener.IsOpen());
  std::string received;
  std::atomic<bool> clientClosed{false};
  std::thread host([&] {
    net::Address peer;
    int e = 0;
    net::Socket s = net::Accept(listener, &peer, &e);
    if (!s.IsOpen()) return;
    char buf[256];
    // Up to 120 s of silence from our side; the client's close ends it.
    for (int i = 0; i < 240; ++i) {
      int ready = s.WaitReadable(500);
      if (ready < 0) return;
      if (ready == 0) continue;
      long n = s.Receive(buf, sizeof buf);
      if (n <= 0) {
        clientClosed.store(n == 0);
        return;
      }
      received.append(buf, static_cast<std::size_t>(n));
    }
  });

  Settings s;
  s.timeout = 1;
  s.fingerHost = "127.0.0.1";
  s.fingerCmd = "gateway-is-up";
  s.fingerPort = std::to_string(listener.Local().port);
  SenderContext ctx(s);
  ctx.lastFingerRun.store(0);
  SenderSlot slot;
  slot.number = 7;
  FingerThread(ctx, slot);
  host.join();
  EXPECT_TRUE(clientClosed.load()) << "the finger run waited for the host to close";
  EXPECT_EQ(received, "gateway-is-up\r\n");
  EXPECT_FALSE(ctx.fingerRunning.load());
  EXPECT_GT(ctx.lastFingerRun.load(), 0);
}

TEST(Finger, ASecondRunWhileOneIsBusyEndsAtOnce) {
  Settings s;
  s.fingerHost = "127.0.0.1";
  s.fingerCmd = "x";
  s.fingerPort = "1";
  SenderContext ctx(s);
  ctx.fingerRunning.store(true);
  ctx.lastFingerRun.store(5);
  SenderSlot slot;
  FingerThread(ctx, slot);
  EXPECT_TRUE(ctx.fingerRunning.load());
  EXPECT_EQ(ctx.lastFingerRun.load(), 5);
}

}  // namespace
}  // namespace qor::transports::smtpsend
