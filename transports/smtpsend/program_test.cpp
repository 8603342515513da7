// The sender program as the launcher runs it: its own process on a channel
// directory, ended by its stop file, against loopback servers of the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/net/net.h"
#include "platform/testing/scratch_dir.h"

namespace qor::transports::smtpsend {
namespace {

namespace kernel = platform::kernel;
namespace net = platform::net;
using platform::fs::testing::ScratchDir;
using Clock = std::chrono::steady_clock;

// A loopback server for one connection that answers the envelope commands
// line by line and hands the connection to after() once DATA is answered.
class EnvelopeServer {
 public:
  explicit EnvelopeServer(std::function<void(net::Socket&)> after) {
    int err = 0;
    listener_ = net::Listen({0x7f000001, 0}, 4, &err);
    thread_ = std::thread([this, after] {
      int e = 0;
      net::Address peer;
      net::Socket c = net::Accept(listener_, &peer, &e);
      if (!c.IsOpen()) return;
      c.SendAll("220 test\r\n");
      std::string in;
      char buf[512];
      for (int replies = 0; replies < 4;) {
        if (c.WaitReadable(20000) <= 0) return;
        long n = c.Receive(buf, sizeof buf);
        if (n <= 0) return;
        in.append(buf, static_cast<std::size_t>(n));
        std::size_t lf;
        while (replies < 4 && (lf = in.find('\n')) != std::string::npos) {
          in.erase(0, lf + 1);
          ++replies;
          c.SendAll(replies == 4 ? "354 go on\r\n" : "250 ok\r\n");
        }
      }
      dataAnswered_ = true;
      after(c);
    });
  }
  ~EnvelopeServer() {
    listener_.Shutdown();
    if (thread_.joinable()) thread_.join();
  }
  std::uint16_t Port() const { return listener_.Local().port; }
  bool DataAnswered() const { return dataAnswered_; }

 private:
  net::Socket listener_;
  std::thread thread_;
  std::atomic<bool> dataAnswered_{false};
};

class SenderProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.MakeDir("rt");
    dir.MakeDir("OUT");
    dir.MakeDir("IN");
  }
  void TearDown() override {
    if (pid_ > 0) kernel::KillProcess(pid_);
  }
  void Settings(const std::string& extra, const ScratchDir& where) {
    where.Write("QORSMTP.INI", "[SMTP]\r\nDIR=" + where.Path() +
                                   "\r\nMAILSERVIP=127.0.0.1\r\nLOCALHOST=gate\r\n"
                                   "DOMAIN=example.org\r\nDEBUG=5\r\n" + extra);
  }
  void Settings(const std::string& extra) { Settings(extra, dir); }
  // Starts the program on a channel; console and boxes go to console.txt.
  int Start(const ScratchDir& where) {
    std::string cmd = "QOR_RUNTIME_DIR='" + dir.File("rt") + "' exec '" SMTPSEND_BIN "' '" +
                      where.Path() + "' < /dev/null > '" + where.File("console.txt") + "' 2>&1";
    return kernel::StartProcess({"/bin/sh", "-c", cmd});
  }
  void Start() { pid_ = Start(dir); }
  // Waits until the log holds text (at most seconds).
  bool LogHas(const ScratchDir& where, const std::string& text, int seconds = 20) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      if (where.Has("SMTPSEND.LOG") && where.Read("SMTPSEND.LOG").find(text) != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Creates the stop file; true when the program ended within seconds.
  bool StopWithin(int seconds, int* exitCode) {
    dir.Write("SMTPSEND.STP", "");
    bool ended = kernel::WaitProcess(pid_, seconds * 1000, exitCode);
    if (ended) pid_ = -1;
    return ended;
  }
  void Queue(const std::string& sub, const std::string& base, const std::string& data) {
    dir.Write(sub + "/" + base + ".RCP",
              "Connect: 127.0.0.1\r\nFROM: <me@gate.example.org>\r\nTO: <ann@a.example>\r\n");
    dir.Write(sub + "/" + base + ".DAT", data);
  }

  ScratchDir dir;
  int pid_ = -1;
};

// A DIR whose queue is not there is named on the console and in the log
// instead of a silent run that never finds any mail.
TEST_F(SenderProgram, AMissingQueueDirectoryIsNamed) {
  ScratchDir bare;
  bare.MakeDir("IN");
  Settings("", bare);
  pid_ = Start(bare);
  const std::string line = "Cannot find directory " + bare.File("OUT");
  EXPECT_TRUE(LogHas(bare, "Program started.")) << bare.Read("console.txt");
  EXPECT_NE(bare.Read("SMTPSEND.LOG").find(line), std::string::npos) << bare.Read("SMTPSEND.LOG");
  EXPECT_NE(bare.Read("console.txt").find(line), std::string::npos) << bare.Read("console.txt");
  EXPECT_EQ(bare.Read("SMTPSEND.LOG").find(bare.File("IN")), std::string::npos);
  bare.Write("SMTPSEND.STP", "");
  int code = -1;
  EXPECT_TRUE(kernel::WaitProcess(pid_, 20000, &code));
  pid_ = -1;
}

// The server takes the envelope and then stops reading: the data cannot go
// out. The stop file still ends the program, well within TIMEOUT.
TEST_F(SenderProgram, TheStopFileEndsADeliveryToAServerThatStopsReading) {
  std::atomic<bool> release{false};
  EnvelopeServer server([&](net::Socket&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  Settings("SNDIPPORT=" + std::to_string(server.Port()) + "\r\nTIMEOUT=30\r\n");
  Queue("OUT", "BIG", std::string(64u << 20, 'x'));
  Start();
  auto until = Clock::now() + std::chrono::seconds(30);
  while (!server.DataAnswered() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(server.DataAnswered()) << dir.Read("SMTPSEND.LOG");
  std::this_thread::sleep_for(std::chrono::seconds(1));   // the socket buffers fill
  int rc = -1;
  EXPECT_TRUE(StopWithin(30, &rc)) << "still blocked after TIMEOUT";
  EXPECT_EQ(rc, 0);
  release = true;
  EXPECT_TRUE(dir.Has("OUT/BIG.R01")) << "a stopped delivery stays queued";
  EXPECT_FALSE(dir.Has("SMTPSEND.STP"));
}

// A 126-character SNDDIR is taken whole and its mail leaves; the start logs
// the socket layer as the receiving server does.
TEST_F(SenderProgram, ALongOutboundFolderIsTakenWhole) {
  std::string sub = "OUT-" + std::string(126 - dir.Path().size() - 5, 'q');
  dir.MakeDir(sub);
  std::string sndDir = dir.File(sub);
  ASSERT_EQ(sndDir.size(), 126u);
  std::atomic<bool> got{false};
  EnvelopeServer server([&](net::Socket& c) {
    std::string in;
    char buf[512];
    long n;
    while (in.find("\r\n.\r\n") == std::string::npos && c.WaitReadable(20000) > 0 &&
           (n = c.Receive(buf, sizeof buf)) > 0) {
      in.append(buf, static_cast<std::size_t>(n));
    }
    c.SendAll("250 accepted\r\n221 bye\r\n");
    got = true;
    c.WaitReadable(2000);
  });
  Settings("SNDIPPORT=" + std::to_string(server.Port()) + "\r\nTIMEOUT=20\r\nSNDDIR=" + sndDir +
           "\r\n");
  Queue(sub, "M1", "Subject: long folder\r\n\r\nbody\r\n");
  Start();
  EXPECT_TRUE(LogHas(dir, "Finished sending mail")) << dir.Read("SMTPSEND.LOG");
  EXPECT_TRUE(got);
  int rc = -1;
  EXPECT_TRUE(StopWithin(20, &rc));
  std::string log = dir.Read("SMTPSEND.LOG");
  EXPECT_NE(log.find("Winsock version 1.1 found"), std::string::npos) << log;
  EXPECT_NE(log.find("\"BSD sockets\""), std::string::npos) << log;
  EXPECT_FALSE(dir.Has(sub + "/M1.RCP"));
  EXPECT_FALSE(dir.Has(sub + "/M1.R01"));
}

// Killed while it waits for the name server: the envelope stays whole and no
// domain file without its ConnectLine is left behind.
TEST_F(SenderProgram, AKillDuringTheMxWaitLeavesNoEmptyDomainFile) {
  // Nothing answers on 127.0.0.1:53 here: the lookup waits its 60 s.
  Settings("NAMESERVER=127.0.0.1\r\n");
  Queue("OUT", "M1", "Subject: mx\r\n\r\nbody\r\n");
  dir.Write("OUT/M1.RCP",
            "Connect: x\r\nFROM: <me@gate.example.org>\r\nTO: <ann@mx-wait.example>\r\n");
  Start();
  ASSERT_TRUE(LogHas(dir, "MX lookup for domain mx-wait.example")) << dir.Read("SMTPSEND.LOG");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kernel::KillProcess(pid_);
  pid_ = -1;
  for (const std::string& name : dir.Names("OUT")) {
    if (name == "M1.RCP" || name == "M1.DAT") continue;
    EXPECT_NE(dir.Read("OUT/" + name), "") << name << " left empty";
  }
  EXPECT_TRUE(dir.Has("OUT/M1.RCP"));
  EXPECT_TRUE(dir.Has("OUT/M1.DAT"));
}

// Settings after InitService: a second copy says it runs already before it
// looks at the rest, and a bad DIALUP ends by error.
TEST_F(SenderProgram, ASecondCopyAndABadDialUpEndAsTheStartOrderSays) {
  Settings("GATENAME=Same\r\n");
  Start();
  ASSERT_TRUE(LogHas(dir, "Program started. Press ESC to quit")) << dir.Read("SMTPSEND.LOG");

  ScratchDir second;
  second.Write("QORSMTP.INI", "[SMTP]\r\nDIR=" + second.Path() + "\r\nGATENAME=Same\r\n");
  int pid = Start(second);
  int rc = -1;
  ASSERT_TRUE(kernel::WaitProcess(pid, 20000, &rc));
  EXPECT_EQ(rc, 1);
  EXPECT_NE(second.Read("SMTPSEND.LOG").find("Allready running!"), std::string::npos);
  EXPECT_EQ(second.Read("console.txt").find("MAILSERVERIP"), std::string::npos)
      << "the settings error of a second copy is not shown";

  ScratchDir bad;
  bad.Write("QORSMTP.INI", "[SMTP]\r\nDIR=" + bad.Path() +
                               "\r\nGATENAME=Other\r\nMAILSERVIP=127.0.0.1\r\nDIALUP=only-one\r\n");
  pid = Start(bad);
  ASSERT_TRUE(kernel::WaitProcess(pid, 20000, &rc));
  EXPECT_EQ(rc, 1);
  EXPECT_NE(bad.Read("console.txt").find("Bad dialup values specified: only-one"), std::string::npos);
  EXPECT_NE(bad.Read("SMTPSEND.LOG").find("Program ended by error"), std::string::npos)
      << bad.Read("SMTPSEND.LOG");
  EXPECT_TRUE(StopWithin(20, &rc));
}

}  // namespace
}  // namespace qor::transports::smtpsend
