/*
 * Checks the link layer at two depths. The handshake parsers and error texts are called directly,
 * with no host behind them, while the LinkWire tests run a CTcpDataLink against a scripted
 * FakeHost on 127.0.0.1. Those take the steps in the order of a call: Logon, InitialHandShake,
 * then protocol t on the same link. A step can fail by returning 0 or by throwing CDataLinkError,
 * and the expected log line tells which limit ended it.
 */
#include "transports/uucp/data_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "transports/uucp/protocol_t.h"
#include "transports/uucp/testing/fake_host.h"
#include "transports/uucp/testing/memory_link.h"

namespace qor::transports::uucp {
namespace {

namespace net = platform::net;
using testing::FakeHost;
using testing::HostConn;
using testing::LineLog;
using testing::MemoryLink;

TEST(UucpHandshake, Shere) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
  } cases[] = {
      {"Shere=hostnode", true, "hostnode"},
      {"Shere", true, ""},
      {"SHERE", true, ""},
      {" shere =x", true, "x"},
      {"Shere hostnode", false, ""},
      {"Sthere=x", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    UucpSettings s;
    LineLog log;
    MemoryLink link(s, log);
    // No row expects this value, so "Shere" without a name passes only if CheckShere itself
    // empties the string.
    std::string host = "unset";
    EXPECT_EQ(link.CheckShere(c.text, &host), c.ok ? 1 : 0) << c.text;
    if (c.ok) EXPECT_EQ(host, c.host) << c.text;
    else EXPECT_TRUE(log.Has("Didn't get Shere! aborting UUCP session.")) << c.text;
  }
}

TEST(UucpHandshake, Rok) {
  struct Case {
    const char* text;
    bool ok;
    bool restart;
    const char* line;
  } cases[] = {
      {"ROK", true, false, "Found ROK"},
      {"ROK -R", true, true, "[ROK]Found '-R'"},
      {"ROK -ULIMIT -xlevel -r", true, true, "[ROK]Found '-xLEVEL'"},
      {"ROK x", true, false, "[ROK]Found empty unknowned."},
      {"RLCK", false, false, "Got RLCK, the machines are already talking, aborting this UUCP session."},
      {"RCB", false, false, "Got RLCK, the machines are already talking, aborting this UUCP session."},
      {"RBADSEQ", false, false, "Got RBADSEQ, (Bad sequence number)! Aborting UUCP session."},
      {"RLOGIN", false, false, "Got RLOGIN, You are probably using wrong login name."},
      {"RYou are unknown to me", false, false,
       "Got 'RYou are unknown to me', You are probably using wrong login name."},
      {"Rsomething", false, false, "Got unknowed string, when expecting ROK."},
  };
  for (const Case& c : cases) {
    UucpSettings s;
    LineLog log;
    // A new link for each row, since the restart flag is kept in the link and a "-R" row would
    // otherwise colour the next.
    MemoryLink link(s, log);
    EXPECT_EQ(link.CheckROK(c.text), c.ok ? 1 : 0) << c.text;
    EXPECT_EQ(link.RestartFlag(), c.restart) << c.text;
    EXPECT_TRUE(log.Has(c.line)) << c.text << "\n" << log.All();
  }
}

TEST(UucpErrors, Texts) {
  EXPECT_EQ(CDataLinkError(10061).ErrorText(), "Error=10061: WSA:Connection refused!.");
  // The format adds its own full stop after the text, so "Socket error." ends in two.
  EXPECT_EQ(CDataLinkError(10099).ErrorText(), "Error=10099: Socket error..");
  EXPECT_EQ(CDataLinkError(112).ErrorText().rfind("Error=112: ", 0), 0u);
}

class LinkWire : public ::testing::Test {
 protected:
  void SetUp() override {
    s_.nodeName = "gatenode";
    s_.tel = "127.0.0.1";
    // One second keeps the time-out tests short; the tests below rely on it for their limits.
    s_.ipTimeOut = 1;
    s_.systems = "";
  }
  UucpSettings s_;
  LineLog log_;
};

// The host offers g, f and i but not t, so the link must answer "UN" and return 0. The two noise
// bytes are skipped and logged by character code, a as 97 and b as 98.
TEST_F(LinkWire, NoCommonProtocol) {
  std::string answer;
  FakeHost host([&](HostConn& c) {
    c.SendRaw("ab");   // noise before the DLE
    c.SendHandshake("Shere=h");
    std::string s;
    c.ReadHandshake(&s);
    c.SendHandshake("ROK");
    c.SendHandshake("Pgfi");
    c.ReadHandshake(&answer);
  });
  s_.ipPort = host.Port();
  {
    CTcpDataLink link(s_, log_);
    ASSERT_EQ(link.Logon(), 1);
    char letter = 0;
    EXPECT_EQ(link.InitialHandShake(&letter), 0);
  }
  host.Wait(5000);
  EXPECT_EQ(answer, "UN");
  EXPECT_TRUE(log_.Has("No common UUCP protocol, ABORTING!"));
  EXPECT_TRUE(log_.Has("Got a ( 97), when expected DLE (020), when doing initial handshake.")) << log_.All();
  EXPECT_TRUE(log_.Has("Got b ( 98), when expected DLE (020), when doing initial handshake."));
}

TEST_F(LinkWire, SilentHostTimesOutAndEarlyFinalHandshakeIs112) {
  struct Case {
    const char* what;
    // The lengths are given explicitly because a plain literal would end at its first zero byte.
    // The first row announces a block of 8 bytes and sends 3, so the receiver waits for 5 more.
    // Its literal is split after \x08 because a, b and c are hex digits and would be read as part
    // of the escape.
    std::string sent;   // what the host sends in the middle of a file
    std::int32_t code;
    const char* line;
  } cases[] = {
      {"silence inside a file", std::string("\0\0\0\x08" "abc", 7), net::kTimedOut, "[ReceiveBuffer] Timeout."},
      {"final handshake inside a file", std::string("\x10OOOOOO\0", 8), kLinkFinalHandshakeEarly,
       "Received FinalHandshake string, at wrong time!!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log belongs to the fixture, and a line left by an earlier row would satisfy this row's
    // check.
    log_.lines.clear();
    FakeHost host([&](HostConn& h) {
      if (!h.Accept().empty()) return;
      h.SendRaw(c.sent);
      std::string ignored;
      // Keeps the script waiting after its last byte, so that the link meets silence and not the
      // end of the host's script.
      h.ReadExactly(1, &ignored);
    });
    s_.ipPort = host.Port();
    CTcpDataLink link(s_, log_);
    ASSERT_EQ(link.Logon(), 1);
    char letter = 0;
    ASSERT_EQ(link.InitialHandShake(&letter), 1);
    CProtocolT proto(s_, link);
    platform::fs::File none;
    try {
      proto.ReceiveFile(none);
      ADD_FAILURE() << "no error";
    } catch (const CDataLinkError& e) {
      EXPECT_EQ(e.Code(), c.code);
    }
    EXPECT_TRUE(log_.Has(c.line)) << log_.All();
  }
}


// Hosts that drip bytes, or stop reading, are cut off when the step's time is
// over (IpTimeOut 1 here), not when they choose to stop.
TEST_F(LinkWire, SlowHostsAreCutOffByTheStepsDeadline) {
  struct Case {
    const char* what;
    bool handshake;     // the host runs the initial handshake first
    std::string opening;
    // At 250 ms apart each byte comes well within the one-second wait, so only the deadline of the
    // whole step can end these rows. The block header \0\0\x08\0 announces 2048 bytes, which at 4
    // bytes a second would need 512 s.
    std::string drip;   // sent again and again, 250 ms apart
    bool readNothing;   // the host stops reading instead
    const char* line;
  } cases[] = {
      {"a prompt that never completes", false, "", "x", false,
       "The UUCP host is too slow: the time for the login chat is over."},
      {"a handshake string that never ends", false, "\x10Shere", "x", false,
       "The UUCP host is too slow: the time for a handshake string is over."},
      {"a command a byte at a time", true, "", "H", false,
       "The UUCP host is too slow: the time for a command is over."},
      {"a data block a byte at a time", true, std::string("\0\0\x08\0", 4), "d", false,
       "The UUCP host is too slow: the time for the file is over."},
      {"a file in blocks of one byte", true, "", std::string("\0\0\0\x01z", 5), false,
       "The UUCP host is too slow: the time for the file is over."},
      {"a host that reads nothing of our file", true, "", "", true, "[SendBuffer] Timeout."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.lines.clear();
    // Declared before the host because the script reads it: locals are destroyed in reverse order,
    // so the flag outlives the host.
    std::atomic<bool> done{false};
    FakeHost host([&](HostConn& h) {
      if (c.handshake && !h.Accept().empty()) return;
      if (!c.opening.empty() && !h.SendRaw(c.opening)) return;
      for (int i = 0; i < 60 && !done; ++i) {
        if (!c.drip.empty() && !h.SendRaw(c.drip)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    });
    s_.ipPort = host.Port();
    s_.userId1 = "gateuser";
    // Only the first row has a login chat; it waits for "ogin:" while the host sends nothing but
    // x. The other rows pass Logon without one and fail in a later step.
    s_.systems = c.handshake || !c.opening.empty() ? "" : "ogin: $u1";
    CTcpDataLink link(s_, log_);
    CProtocolT proto(s_, link);
    auto start = std::chrono::steady_clock::now();
    bool failed = false;
    try {
      if (link.Logon() == 0) {
        failed = true;
      } else {
        char letter = 0;
        if (link.InitialHandShake(&letter) == 0) {
          failed = true;
        } else if (c.readNothing) {
          // 64 MiB is meant to exceed what the socket buffers take in; a small file could be sent
          // whole to a host that reads nothing.
          failed = proto.SendFile(0, nullptr, std::string(64 << 20, 'm')) == 0;
        } else if (c.drip == "H") {
          std::string command;
          failed = proto.ReceiveCommandLine(&command) == 0;
        } else {
          platform::fs::File none;
          failed = proto.ReceiveFile(none) == 0;
        }
      }
    } catch (const CDataLinkError& e) {
      failed = true;
      EXPECT_EQ(e.Code(), net::kTimedOut);
    }
    auto took = std::chrono::steady_clock::now() - start;
    done = true;
    EXPECT_TRUE(failed);
    // The host would go on for 15 s; the step has 1 s (the chat 1 s a text).
    EXPECT_LT(took, std::chrono::seconds(6));
    EXPECT_TRUE(log_.Has(c.line)) << log_.All();
  }
}

}  // namespace
}  // namespace qor::transports::uucp
