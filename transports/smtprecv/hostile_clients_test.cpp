// Clients that try to hold the server's slots, flood it, take it down or
// stop it at the wrong moment.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

#include "platform/clock/clock.h"
#include "transports/common/pairs.h"
#include "transports/smtprecv/testing/session_fixture.h"

namespace qor::transports::smtprecv {
namespace {

using testing::Client;
using testing::RecvConversation;
namespace fs = platform::fs;
namespace net = platform::net;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sends text a byte at a time, one byte every gapMs, until stopped.
class Dripper {
 public:
  Dripper(std::uint16_t port, std::string before, std::string drip, int gapMs)
      : client_(port) {
    client_.Line();
    for (std::size_t i = 0; i < before.size();) {
      std::size_t crlf = before.find("\r\n", i);
      client_.Say(before.substr(i, crlf - i));
      i = crlf + 2;
    }
    thread_ = std::thread([this, drip, gapMs] {
      for (std::size_t i = 0; !stop_; i = (i + 1) % drip.size()) {
        if (client_.TrySend(drip.substr(i, 1)) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
      }
    });
  }
  ~Dripper() {
    stop_ = true;
    thread_.join();
  }

 private:
  Client client_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(RecvConversation, DrippingClientsCannotHoldTheSlots) {
  s_.serverThreads = 2;
  s_.timeoutSeconds = 2;
  Start();
  // One drips a command line that never ends, one drips its message data.
  Dripper command(Port(), "", "NOOP", 300);
  Dripper data(Port(), "MAIL FROM:<a@b.c>\r\nRCPT TO:<d@e.f>\r\nDATA\r\n", "x\r\n", 300);
  std::int64_t start = NowMs();
  Client late(Port());
  EXPECT_EQ(late.Line(), "220 testhost is ready. QOR SMTP Server ver 3.1");
  // Within the time-out and a margin, not whenever the drippers give up.
  EXPECT_LT(NowMs() - start, 2000 + 8000);
  EXPECT_EQ(late.Say("QUIT"), "221 Connection closed");
  server_->StopNetwork();
  EXPECT_TRUE(InFiles().empty());   // the dripped message left nothing behind
}

TEST_F(RecvConversation, OneAddressHoldsNoMoreThanItsShareOfTheSlots) {
  s_.serverThreads = 4;
  s_.maxPerAddress = 2;
  Start();
  Client first(Port()), second(Port());
  EXPECT_EQ(first.Line(), "220 testhost is ready. QOR SMTP Server ver 3.1");
  EXPECT_EQ(second.Line(), "220 testhost is ready. QOR SMTP Server ver 3.1");
  Client third(Port());
  EXPECT_EQ(third.Line(), "421 Too many connections from your address");
  EXPECT_EQ(third.Line(), "<closed>");
  // A slot given back is the address's again.
  EXPECT_EQ(first.Say("QUIT"), "221 Connection closed");
  std::string greeting;
  for (int i = 0; i < 100 && greeting.rfind("220", 0) != 0; ++i) {
    Client again(Port());
    greeting = again.Line();
    if (greeting.rfind("220", 0) != 0) platform::clock::Sleep(50);
  }
  EXPECT_EQ(greeting, "220 testhost is ready. QOR SMTP Server ver 3.1");
}

TEST_F(RecvConversation, CommandThatDoesNotBeginWithinItsDeadlineEndsTheConnection) {
  s_.timeoutSeconds = 60;
  s_.commandTimeoutSeconds = 1;
  Start();
  Client silent(Port());
  EXPECT_EQ(silent.Line(), "220 testhost is ready. QOR SMTP Server ver 3.1");
  std::int64_t start = NowMs();
  // The client's own wait is 20 s: the server closes long before it.
  EXPECT_EQ(silent.Line(), "<closed>");
  EXPECT_LT(NowMs() - start, 15000);
  EXPECT_NE(Read(dir_.File("SMTPRECV.LOG")).find("Timeout waiting for command"), std::string::npos);
}

TEST_F(RecvConversation, ClientThatNeverReadsIsClosedAfterTheTimeout) {
  log_.SetDebugLevel(2);   // a log line for each of a million commands would be slow
  s_.serverThreads = 1;
  s_.timeoutSeconds = 2;
  Start();
  Client hog(Port());
  hog.Line();
  // Pipelined NOOPs whose replies it never reads, until the server stops
  // taking them.
  std::thread flood([&] {
    std::string chunk;
    for (int i = 0; i < 8192; ++i) chunk += "NOOP\r\n";
    while (hog.TrySend(chunk, 3000) == 0) {
    }
  });
  std::int64_t start = NowMs();
  Client late(Port());
  EXPECT_EQ(late.Line(), "220 testhost is ready. QOR SMTP Server ver 3.1");
  EXPECT_LT(NowMs() - start, 30000);
  flood.join();
}

TEST_F(RecvConversation, RecipientFloodIsCappedAndCostsNoLogWork) {
  // Lines of level 6 are filtered: they must not be made at all.
  // Shared with the hook, which session threads may still call after this
  // body has returned and before the fixture stops the server.
  auto logCalls = std::make_shared<std::atomic<long>>(0);
  ServiceLog::Config c = log_.GetConfig();
  c.debugLevel = 2;
  c.beforeEachLine = [logCalls] { ++*logCalls; };
  log_.Configure(c);
  Start();
  Client client(Port());
  client.Line();
  EXPECT_EQ(client.Say("MAIL FROM:<a@b.c>"), "250 Sender <a@b.c> OK");
  std::string many;
  for (int i = 0; i < 1001; ++i) many += "RCPT TO:<r" + std::to_string(i) + "@e.f>\r\n";
  client.Send(many);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(client.Line(), "250 Recipient <r" + std::to_string(i) + "@e.f> OK");
  }
  EXPECT_EQ(client.Line(), "452 Too many recipients");
  // A few lines per command, not one for every earlier recipient.
  EXPECT_LT(logCalls->load(), 10 * 1001);
  EXPECT_EQ(client.Say("DATA"), "354 Begin data transfer. End with period.");
  client.Send("x\r\n.\r\n");
  EXPECT_EQ(client.Line(), "250 Message accepted");
  ASSERT_EQ(Pairs().size(), 1u);
  std::string envelope = Pairs()[0].envelope;
  EXPECT_NE(envelope.find("To: <r999@e.f>\r\n"), std::string::npos);
  EXPECT_EQ(envelope.find("To: <r1000@e.f>"), std::string::npos);
}

TEST_F(RecvConversation, OversizedMessageIsRefusedAndLeavesNothing) {
  s_.maxMessageBytes = 1000;
  Start();
  Client c(Port());
  c.Line();
  Script(c, {{"MAIL FROM:<a@b.c>", "250 Sender <a@b.c> OK"},
             {"RCPT TO:<d@e.f>", "250 Recipient <d@e.f> OK"},
             {"DATA", "354 Begin data transfer. End with period."}});
  c.Send(std::string(5000, 'x') + "\r\n.\r\n");
  EXPECT_EQ(c.Line(), "552 Too much mail data");
  EXPECT_EQ(c.Line(), "<closed>");
  server_->StopNetwork();
  EXPECT_TRUE(InFiles().empty());
}

TEST_F(RecvConversation, RefusedOrVanishedClientsNeverRestartTheNetwork) {
  struct Case {
    const char* ipNo;   // IP.NO, or nothing
  } cases[] = {{nullptr}, {"127\r\n"}};
  for (const Case& k : cases) {
    if (k.ipNo != nullptr) dir_.Write("IP.NO", k.ipNo);
    s_.failBeforeRestart = 3;
    Start();
    // A granted client is in the middle of its message meanwhile.
    std::unique_ptr<Client> granted;
    if (k.ipNo == nullptr) {
      granted = std::make_unique<Client>(Port());
      granted->Line();
      Script(*granted, {{"MAIL FROM:<a@b.c>", "250 Sender <a@b.c> OK"},
                        {"RCPT TO:<d@e.f>", "250 Recipient <d@e.f> OK"},
                        {"DATA", "354 Begin data transfer. End with period."}});
      granted->Send("first half\r\n");
    }
    for (int i = 0; i < 100; ++i) {
      Client storm(Port());
      if (i % 2 == 0) storm.Line();   // half of them wait for the greeting
      storm.Close();
    }
    platform::clock::Sleep(300);
    EXPECT_FALSE(restart_.IsSet()) << (k.ipNo ? k.ipNo : "vanished");
    EXPECT_EQ(server_->Failures().Value(), 0u);
    if (granted) {
      granted->Send("second half\r\n.\r\n");
      EXPECT_EQ(granted->Line(), "250 Message accepted");
      EXPECT_EQ(Pairs().size(), 1u);
    }
    server_.reset();
  }
  EXPECT_EQ(Read(dir_.File("SMTPRECV.LOG")).find("Trouble with network"), std::string::npos);
}

// A connection whose own socket fails before any command.
class BrokenSocket : public Stream {
 public:
  int WaitReadable(std::int64_t) override { return -1; }
  long Receive(char*, std::size_t) override { return -1; }
  int Send(std::string_view) override { return 0; }
  int LastError() override { return net::kNetDown; }
};

TEST_F(RecvConversation, FailuresOfTheServersOwnSocketRestartTheNetwork) {
  s_.failBeforeRestart = 2;
  FailureCounter failures;
  std::atomic<bool> end{false};
  std::mutex naming;
  int restarts = 0;
  SessionContext ctx;
  ctx.log = &log_;
  ctx.settings = &s_;
  ctx.endFlag = &end;
  ctx.namingLock = &naming;
  ctx.draw = [] { return 1u; };
  ctx.failures = &failures;
  ctx.restartNetwork = [&] { ++restarts; };
  net::Address peer;
  peer.ip = 0x7f000001;
  for (int i = 0; i < 3; ++i) {
    BrokenSocket broken;
    RunSmtpSession(0, broken, peer, ctx);
  }
  EXPECT_EQ(failures.Value(), 3u);
  EXPECT_EQ(restarts, 1);
  EXPECT_NE(Read(dir_.File("SMTPRECV.LOG")).find("[MA] "), std::string::npos);
  EXPECT_NE(Read(dir_.File("SMTPRECV.LOG")).find("Trouble with network, resetting WSA"),
            std::string::npos);
}

TEST_F(RecvConversation, FullNameSpaceAnswers451) {
  // Every final name is taken.
  for (unsigned n = 0; n < 0xffff; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "IN/QOR_%04x.rcp", n);
    std::FILE* f = std::fopen((dir_.File(name)).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  Start();
  Client c(Port());
  c.Line();
  Script(c, {{"MAIL FROM:<a@b.c>", "250 Sender <a@b.c> OK"},
             {"RCPT TO:<d@e.f>", "250 Recipient <d@e.f> OK"},
             {"DATA", "354 Begin data transfer. End with period."}});
  c.Send("body\r\n.\r\n");
  EXPECT_EQ(c.Line(), "451 No free name in the inbound directory");
  EXPECT_EQ(c.Say("NOOP"), "250 OK");   // the connection goes on
  EXPECT_EQ(c.Say("QUIT"), "221 Connection closed");
  server_->StopNetwork();
  EXPECT_NE(Read(dir_.File("SMTPRECV.LOG")).find("No free name for the message in "),
            std::string::npos);
  EXPECT_EQ(InFiles().size(), 0xffffu);   // no temporary file left
}

TEST_F(RecvConversation, StopDuringABurstLosesNoAcceptedReply) {
  s_.serverThreads = 8;
  Start();
  std::atomic<int> accepted{0};
  std::atomic<bool> stopping{false};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&] {
      Client c(Port());
      if (c.Line().rfind("220", 0) != 0) return;
      while (!stopping) {
        if (c.Say("MAIL FROM:<a@b.c>").rfind("250", 0) != 0) return;
        if (c.Say("RCPT TO:<d@e.f>").rfind("250", 0) != 0) return;
        if (c.Say("DATA").rfind("354", 0) != 0) return;
        c.Send("Subject: burst\r\n\r\nbody\r\n.\r\n");
        if (c.Line() != "250 Message accepted") return;
        ++accepted;
      }
    });
  }
  while (accepted < 40) platform::clock::Sleep(5);
  stopping = true;
  server_->StopNetwork();
  for (std::thread& t : clients) t.join();
  // Every stored message was acknowledged, so no client sends one again.
  EXPECT_EQ(Pairs().size(), static_cast<std::size_t>(accepted.load()));
  for (const std::string& name : InFiles()) EXPECT_EQ(name.find(".TMP"), std::string::npos) << name;
}

TEST_F(RecvConversation, HeloEchoesNoNulOrCarriageReturn) {
  Start();
  Client c(Port());
  c.Line();
  c.Send(std::string("HELO a\0b\rc\r\n", 12));
  EXPECT_EQ(c.Line(), "250 testhost, Hello abc");
  // The nested MAIL reply echoes the whole line the same way.
  EXPECT_EQ(c.Say("MAIL FROM:<a@b>"), "250 Sender <a@b> OK");
  static constexpr char kLine[] = "MAIL FROM:<x\0y\rz>\r\n";
  c.Send(std::string(kLine, sizeof kLine - 1));
  EXPECT_EQ(c.Line(), "503 Nested MAIL command: MAIL FROM:<xyz> OK");
}

TEST_F(RecvConversation, LeftoversOfAnEarlierRunAreSweptAtStart) {
  std::int64_t old = platform::clock::Now() - 120;
  struct File {
    const char* name;
    bool old;
    bool staysBesideALiveServer;   // another server on IN is running
    bool staysAfterACrash;         // no server on IN is running
  } files[] = {
      {"IN.TMP/RCP0001.TMP", true, false, false},   // a stale temporary
      {"IN.TMP/DAT0001.TMP", true, false, false},
      {"IN.TMP/DAT0002.TMP", false, true, false},   // young: the live server's, or a crashed one's
      {"IN.TMP/04/RCP0004.TMP", true, false, false},  // in a slot's own folder
      {"IN.TMP/05/DAT0005.TMP", false, true, false},
      {"IN/RCP0003.TMP", true, false, false},       // where an older version made them
      {"IN/QOR_1234.dat", true, false, false},      // its envelope never got its name
      {"IN/QOR_5678.dat", false, true, false},      // a publish under way, or cut short
      {"IN/QOR_aaaa.dat", true, true, true},        // a whole pair
      {"IN/QOR_aaaa.rcp", true, true, true},
      {"IN/QOR_bbbb.DAT", false, true, true},
      {"IN/QOR_bbbb.RCP", false, true, true},
      {"IN/NOTE.TXT", true, true, true},            // not ours
  };
  for (bool crashed : {false, true}) {
    // The live server holds the run lock from its start on.
    std::optional<SmtpServer> live;
    if (!crashed) {
      live.emplace(log_, s_, restart_);
      live->SweepLeftovers();
    }
    for (const File& f : files) {
      dir_.Write(f.name, "x");
      if (f.old) {
        ASSERT_EQ(fs::SetFileTime(dir_.File(f.name), old), fs::kOk);
      }
    }
    SmtpServer server(log_, s_, restart_);
    EXPECT_EQ(server.TempDir(), dir_.File("IN.TMP"));
    int swept = 0;
    for (const File& f : files) swept += (crashed ? f.staysAfterACrash : f.staysBesideALiveServer) ? 0 : 1;
    EXPECT_EQ(server.SweepLeftovers(), swept) << crashed;
    for (const File& f : files) {
      EXPECT_EQ(fs::Exists(dir_.File(f.name)), crashed ? f.staysAfterACrash : f.staysBesideALiveServer)
          << f.name << (crashed ? " after a crash" : " beside a live server");
    }
  }
}

TEST_F(RecvConversation, MessagesAreWrittenBesideTheInboundDirectory) {
  Start();
  Client c(Port());
  c.Line();
  Script(c, {{"HELO x", "250 testhost, Hello x"},
             {"MAIL FROM:<a@b.c>", "250 Sender <a@b.c> OK"},
             {"RCPT TO:<d@e.f>", "250 Recipient <d@e.f> OK"},
             {"DATA", "354 Begin data transfer. End with period."}});
  c.Send("Subject: one\r\n\r\nbody");
  // While the message comes in, its files are in its slot's temporary
  // folder only.
  const std::string slotDir = dir_.File("IN.TMP/00");
  for (int i = 0; i < 200 && fs::FindFiles(slotDir, "*.TMP").size() < 2; ++i) platform::clock::Sleep(10);
  EXPECT_EQ(fs::FindFiles(slotDir, "*.TMP").size(), 2u);
  EXPECT_TRUE(InFiles().empty());
  EXPECT_EQ(c.Say("\r\n."), "250 Message accepted");
  ASSERT_EQ(Pairs().size(), 1u);
  EXPECT_EQ(Body(Pairs()[0].data), "Subject: one\r\n\r\nbody\r\n");
  // Nothing of the message stays there; the slot's next files may be made
  // already, empty.
  for (const fs::DirEntry& e : fs::FindFiles(slotDir, "*.TMP")) EXPECT_EQ(e.size, 0) << e.name;
  EXPECT_EQ(c.Say("QUIT"), "221 Connection closed");
  server_->StopNetwork();
  EXPECT_TRUE(fs::FindFiles(slotDir, "*.TMP").empty());   // a stopped server leaves none
}

TEST_F(RecvConversation, NextMessagesFilesRemovedByASweepAreMadeAgain) {
  Start();
  Client c(Port());
  c.Line();
  auto send = [&](const std::string& subject) {
    Script(c, {{"MAIL FROM:<a@b.c>", "250 Sender <a@b.c> OK"},
               {"RCPT TO:<d@e.f>", "250 Recipient <d@e.f> OK"},
               {"DATA", "354 Begin data transfer. End with period."}});
    return c.Say("Subject: " + subject + "\r\n\r\nbody\r\n.");
  };
  ASSERT_EQ(send("one"), "250 Message accepted");
  // The slot makes the next message's files ahead; another server's sweep
  // removes temporaries it finds old enough.
  const std::string slotDir = dir_.File("IN.TMP/00");
  for (int i = 0; i < 500 && fs::FindFiles(slotDir, "*.TMP").size() < 2; ++i) platform::clock::Sleep(10);
  ASSERT_EQ(fs::FindFiles(slotDir, "*.TMP").size(), 2u);
  ASSERT_EQ(fs::Remove(fs::Join(slotDir, "DAT0000.TMP")), fs::kOk);
  EXPECT_EQ(send("two"), "250 Message accepted");
  std::vector<std::string> bodies;
  for (const Pair& p : Pairs()) bodies.push_back(Body(p.data));
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{"Subject: one\r\n\r\nbody\r\n", "Subject: two\r\n\r\nbody\r\n"}));
}

// Two servers on one inbound directory: each slot's files, the next
// message's made ahead included, are in folders no other server writes in,
// so an idle slot of one never holds the names another one's messages need.
TEST_F(RecvConversation, TwoServersOnOneInboundDirectoryBothTakeMessages) {
  Start();
  SmtpServer second(log_, s_, restart_);
  ASSERT_EQ(second.StartNetwork(), NetworkStart::kOk);
  ASSERT_TRUE(second.StartListener());
  auto send = [&](std::uint16_t port, const std::string& subject) {
    Client c(port);
    c.Line();
    Script(c, {{"MAIL FROM:<a@b.c>", "250 Sender <a@b.c> OK"},
               {"RCPT TO:<d@e.f>", "250 Recipient <d@e.f> OK"},
               {"DATA", "354 Begin data transfer. End with period."}});
    std::string reply = c.Say("Subject: " + subject + "\r\n\r\nbody\r\n.");
    c.Say("QUIT");
    return reply;
  };
  auto temporaries = [&] {
    std::size_t n = fs::FindFiles(dir_.File("IN.TMP"), "*.TMP").size();
    for (int i = 0; i < 4; ++i) n += fs::FindFiles(dir_.File("IN.TMP/0" + std::to_string(i)), "*.TMP").size();
    return n;
  };
  for (int round = 0; round < 2; ++round) {
    for (std::uint16_t port : {Port(), second.LocalAddress().port}) {
      EXPECT_EQ(send(port, std::to_string(round) + "/" + std::to_string(port)), "250 Message accepted") << port;
      // The slot's next files are made once this message's are gone.
      for (int i = 0; i < 200 && temporaries() < 2; ++i) platform::clock::Sleep(10);
    }
  }
  EXPECT_EQ(Pairs().size(), 4u);
  server_->StopNetwork();
  second.StopNetwork();
  EXPECT_EQ(temporaries(), 0u);   // stopped servers leave none
}

}  // namespace
}  // namespace qor::transports::smtprecv
