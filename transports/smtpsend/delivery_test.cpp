#include "transports/smtpsend/delivery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/fs/fs.h"
#include "transports/common/service.h"
#include "transports/smtpsend/sender.h"
#include "platform/testing/scratch_dir.h"

namespace qor::transports::smtpsend {
namespace {

namespace fs = platform::fs;
using platform::fs::testing::ScratchDir;
using Names = std::vector<std::string>;

TEST(ConnectLineOrder, HostsAreTriedLeftToRightAndPassesCounted) {
  Settings s;
  s.sendRetries = 2;
  s.sndIpPort = 2525;
  SenderContext ctx(s);
  SenderSlot slot;
  const std::string line = "Connect: 10.0.0.1 9.not.an.address 10.0.0.2";
  platform::net::Address a;
  int host = 0;
  ASSERT_EQ(NextMailHost(ctx, slot, line, &host, &a, 0), 1);
  EXPECT_EQ(a.IpText(), "10.0.0.1");
  EXPECT_EQ(a.port, 2525);
  host = 1;   // the unparsable entry is passed over
  ASSERT_EQ(NextMailHost(ctx, slot, line, &host, &a, 0), 1);
  EXPECT_EQ(host, 2);
  EXPECT_EQ(a.IpText(), "10.0.0.2");
  host = 3;   // off the end: one pass done
  EXPECT_EQ(NextMailHost(ctx, slot, line, &host, &a, 0), 2);
  EXPECT_EQ(slot.passes, 1);
  host = 0;   // after the wait the first host again
  ASSERT_EQ(NextMailHost(ctx, slot, line, &host, &a, 0), 1);
  EXPECT_EQ(a.IpText(), "10.0.0.1");
  host = 3;
  EXPECT_EQ(NextMailHost(ctx, slot, line, &host, &a, 0), 2);
  EXPECT_EQ(NextMailHost(ctx, slot, line, &host, &a, 0), 3);   // passes used up

  SenderSlot fresh;
  host = 0;
  EXPECT_EQ(NextMailHost(ctx, fresh, "Connect:", &host, &a, 0), 3);   // no host at all
  ctx.end.store(true);
  EXPECT_EQ(NextMailHost(ctx, fresh, line, &host, &a, 0), 2);

  Settings none;
  none.sendRetries = 0;   // bounced before any attempt
  SenderContext zero(none);
  host = 0;
  EXPECT_EQ(NextMailHost(zero, fresh, line, &host, &a, 0), 3);
}

// Name lookups are tried up to four times, 1 s apart, while the name
// service reports a temporary failure; the log says why a host was passed.
TEST(HostLookup, TemporaryFailuresAreTriedFourTimesOneSecondApart) {
  struct Case {
    std::vector<int> answers;   // per try: 0 found, else the failure code
    int tries;
    const char* logged;
  } cases[] = {
      {{platform::net::kTryAgain, platform::net::kTryAgain, platform::net::kTryAgain, 0}, 4,
       "Trying to connect to server mx.example.org"},
      {{platform::net::kTryAgain, platform::net::kTryAgain, platform::net::kTryAgain,
        platform::net::kTryAgain, 0},
       4, "No IP address found for host mx.example.org"},
      {{platform::net::kHostNotFound, 0}, 1, "No IP address found for host mx.example.org"},
      {{platform::net::kNoRecovery, 0}, 1, "Getting host mx.example.org by name error: 11003"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ServiceLog::Config config;
    config.program = ServiceProgram::kSmtpSend;
    config.logFile = dir.File("SMTPSEND.LOG");
    config.debugLevel = 5;
    config.toConsole = false;
    ServiceLog serviceLog;   // this test's own
    serviceLog.Configure(config);
    platform::clock::ManualClock clock;
    platform::clock::Install(&clock);
    Settings s;
    SenderContext ctx(s, &serviceLog);
    int calls = 0;
    std::vector<std::int64_t> at;
    ctx.resolver = [&](std::string_view host, int* err) -> std::optional<std::uint32_t> {
      EXPECT_EQ(host, "mx.example.org");
      at.push_back(clock.MonotonicMillis());
      *err = c.answers[static_cast<std::size_t>(calls++)];
      if (*err == 0) return 0x7f000001u;
      return std::nullopt;
    };
    SenderSlot slot;
    platform::net::Address a;
    int host = 0;
    NextMailHost(ctx, slot, "Connect: mx.example.org", &host, &a, 0);
    platform::clock::Install(nullptr);
    serviceLog.Configure(ServiceLog::Config());
    EXPECT_EQ(calls, c.tries) << c.logged;
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 1000) << c.logged;
    EXPECT_NE(dir.Read("SMTPSEND.LOG").find(c.logged), std::string::npos) << c.logged;
  }
}

TEST(Bounce, NullSenderAndDateLine) {
  EXPECT_TRUE(IsNullSender("FROM: <>"));
  EXPECT_TRUE(IsNullSender("FROM: < >"));
  EXPECT_FALSE(IsNullSender("FROM: <a@b.org>"));
  platform::clock::LocalTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 7;
  t.weekday = 1;
  t.hour = 9;
  t.minute = 5;
  t.second = 3;
  EXPECT_EQ(BounceDateLine(t), "Date: Mon, 7 Dec 2026 09:05:03");
}

class BounceFiles : public ::testing::Test {
 protected:
  BounceFiles() {
    out.MakeDir("IN");
    s.sndDir = out.Path();
    s.srvDir = out.File("IN");
  }
  // Writes the bounce for a delivery of envelope and data; returns the
  // names in SRVDIR.
  Names Bounce(const std::string& envelope, const std::string& data, const std::string& failure) {
    out.Write("M1.R01", envelope);
    out.Write("M1.DAT", data);
    SenderContext ctx(s);
    SenderSlot slot;
    slot.number = 2;
    slot.envelopePath = out.File("M1.R01");
    slot.dataPath = out.File("M1.DAT");
    EXPECT_EQ(fs::Open(slot.dataPath, fs::Access::kRead, fs::Share::kDenyWrite,
                       fs::Disposition::kOpenExisting, &slot.data),
              fs::kOk);
    slot.envelopeLines = SplitPairLinesForTest(envelope);
    WriteBounce(ctx, slot, failure, 2);
    return out.Names("IN");
  }
  static std::vector<std::string> SplitPairLinesForTest(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }
  ScratchDir out;
  Settings s;
};

// Every final name taken (the engine has not collected its bounces): the
// bounce must give up with the error exit, which leaves the file queued,
// instead of drawing names for ever.
TEST_F(BounceFiles, AFolderWithEveryNameTakenEndsInTheErrorExit) {
  for (int i = 0; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IN/RET_%04d.DAT", i);
    out.Write(name, "");
  }
  EXPECT_THROW(Bounce("Connect: 10.0.0.1\r\nFROM: <me@gate.org>\r\nTO: <a@x.org>\r\n",
                      "Subject: s\r\n\r\nbody\r\n", "550 no such user"),
               ServiceExit);
  EXPECT_EQ(out.Names("IN").size(), 10000u) << "a bounce took a name that was not free";
}

TEST_F(BounceFiles, LayoutQuotesTheErrorRecipientsSubjectAndBody) {
  Names names = Bounce("Connect: 10.0.0.1\r\nFROM: <me@gate.org>\r\nTO: <a@x.org>\r\nTO: <b@x.org>\r\n",
                       "Received: one\r\nX-Two: two\r\nX-Skipped: yes\r\nSubject: Hello\r\n"
                       "\r\nline one\r\n.\r\n",
                       "550 no such user");
  ASSERT_EQ(names.size(), 2u);
  std::string base = names[0].substr(0, names[0].size() - 4);
  EXPECT_EQ(names[0].substr(0, 4), "RET_");
  EXPECT_EQ(names[1], base + ".RCP");
  EXPECT_EQ(out.Read("IN/" + base + ".RCP"), "From: <>\r\nTo: <me@gate.org>\r\n");
  std::string dat = out.Read("IN/" + base + ".DAT");
  std::size_t dateEnd = dat.find("\r\n", 10);
  EXPECT_EQ(dat.substr(0, 16), "From: <>\r\nDate: ");
  EXPECT_EQ(dat.substr(dateEnd + 2),
            "To: <me@gate.org>\r\nSubject: Delivery failure!\r\n"
            "\r\n######## Delivery failure #########\r\n"
            "Error: 550 no such user\r\n"
            "TO: <a@x.org>\r\nTO: <b@x.org>\r\n"
            "Subject: Hello\r\n"
            "\r\n######## Mail body #########\r\n\r\n"
            "\r\nline one\r\n.\r\n");
  EXPECT_FALSE(out.Has("RCP0002.UND"));
  EXPECT_FALSE(out.Has("DAT0002.UND"));
}

// A 4,095-character line and its CR fill one 4,096-byte read exactly; its LF
// comes with the next read and must not get a CR of its own.
TEST_F(BounceFiles, ALineEndThatMeetsTheReadSizeIsKeptWhole) {
  std::string longLine(4095, 'a');
  Names names = Bounce("Connect: 10.0.0.1\r\nFROM: <me@gate.org>\r\nTO: <a@x.org>\r\n",
                       "R: 1\r\nX: 2\r\nSubject: s\r\n\r\n" + longLine + "\r\nbare\nend\r\n",
                       "550 no");
  ASSERT_EQ(names.size(), 2u);
  std::string dat = out.Read("IN/" + names[0]);
  EXPECT_EQ(dat.find("\r\r"), std::string::npos) << "a doubled CR";
  std::string tail = "\r\n######## Mail body #########\r\n\r\n\r\n" + longLine + "\r\nbare\r\nend\r\n";
  ASSERT_GE(dat.size(), tail.size());
  EXPECT_EQ(dat.substr(dat.size() - tail.size()), tail);
}

TEST_F(BounceFiles, WithoutSubjectTheBodyStaysEmpty) {
  Names names = Bounce("Connect: 10.0.0.1\r\nFROM: <me@gate.org>\r\nTO: <a@x.org>\r\n",
                       "Received: one\r\nX-Two: two\r\n\r\nbody\r\n", "Error connecting");
  ASSERT_EQ(names.size(), 2u);
  std::string dat = out.Read("IN/" + names[0]);
  EXPECT_NE(dat.find("Error: Error connecting\r\nTO: <a@x.org>\r\n\r\n######## Mail body #########\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(dat.substr(dat.size() - 34), "\r\n######## Mail body #########\r\n\r\n");
}

TEST(QueueSweep, OrphanDataFilesGoAndQueuedEnvelopesAreCounted) {
  ScratchDir out;
  Settings s;
  s.sndDir = out.Path();
  out.Write("LONE.DAT", "x");
  out.Write("WAIT.DAT", "x");
  out.Write("WAIT.RCP", "x");
  out.Write("SPLIT.DAT", "x");
  out.Write("SPLIT.R03", "x");
  out.Write("NODAT.R01", "x");
  Sender sender(s);
  EXPECT_EQ(sender.DeleteOrphanDat(), 1);
  EXPECT_FALSE(out.Has("LONE.DAT"));
  EXPECT_EQ(sender.CountQueuedFiles(), 2);   // NODAT.R01 has no data file
  fs::File busy;   // a data file in delivery is not counted
  ASSERT_EQ(fs::Open(out.File("SPLIT.DAT"), fs::Access::kRead, fs::Share::kDenyWrite,
                     fs::Disposition::kOpenExisting, &busy),
            fs::kOk);
  EXPECT_EQ(sender.CountQueuedFiles(), 1);
  busy.Close();
  // Counting stops at the bound it is given.
  QueueListing listing = ListQueue(out.Path());
  EXPECT_EQ(sender.CountQueuedFiles(listing, 1), 1);
  EXPECT_EQ(sender.CountQueuedFiles(listing, 0), 0);
  EXPECT_EQ(sender.CountQueuedFiles(listing), 2);
}

// Names compare case-blind, and only an envelope of the same base keeps a
// data file.
TEST(QueueSweep, AnEnvelopeOfAnyCaseKeepsItsDataFile) {
  ScratchDir out;
  Settings s;
  s.sndDir = out.Path();
  out.Write("mixed.dat", "x");
  out.Write("MIXED.R01", "x");
  out.Write("AB.DAT", "x");
  out.Write("ABC.R01", "x");
  Sender sender(s);
  EXPECT_EQ(sender.DeleteOrphanDat(), 1);
  EXPECT_TRUE(out.Has("mixed.dat"));
  EXPECT_FALSE(out.Has("AB.DAT"));
}

// IMMEDIATESEND=5 holds three queued files until the run-now key; then one
// slot delivers them one after another. Their line names no host, so each is
// bounced at once.
TEST(QueuePass, ThresholdRunNowAndOneSlotForThreeFiles) {
  ScratchDir out;
  out.MakeDir("IN");
  Settings s;
  s.sndDir = out.Path();
  s.srvDir = out.File("IN");
  s.immediateSend = 5;
  s.senderThreads = 1;
  for (const char* base : {"A", "B", "C"}) {
    out.Write(std::string(base) + ".R01", "Connect:\r\nFROM: <me@gate.org>\r\nTO: <x@y.org>\r\n");
    out.Write(std::string(base) + ".DAT", "Subject: s\r\n\r\nbody\r\n");
  }
  Sender sender(s);
  EXPECT_FALSE(sender.QueuePass());
  EXPECT_TRUE(out.Has("A.R01"));
  sender.Context().runNow.store(true);
  EXPECT_TRUE(sender.QueuePass());   // returns once the last file has a slot
  for (int i = 0; i < 3000 && (out.Has("C.R01") || out.Has("B.R01")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  sender.Stop();
  EXPECT_FALSE(out.Has("A.R01"));
  EXPECT_FALSE(out.Has("B.R01"));
  EXPECT_FALSE(out.Has("C.R01"));
  int bounces = 0;
  for (const std::string& n : out.Names("IN")) {
    if (n.size() > 4 && n.substr(n.size() - 4) == ".DAT") {
      ++bounces;
      std::string text = out.Read("IN/" + n);
      EXPECT_NE(text.find("Error: Error connecting to mailserver, please try again later.\r\n"),
                std::string::npos);
    }
  }
  EXPECT_EQ(bounces, 3);
  EXPECT_EQ(sender.DeleteOrphanDat(), 3);
}

// The first envelope's domain file goes to a slot before the second
// envelope is split: delivery does not wait for the whole queue's split.
TEST(QueuePass, DeliveryBeginsBeforeTheSplitEnds) {
  ScratchDir out;
  out.MakeDir("IN");
  ServiceLog::Config log;
  log.program = ServiceProgram::kSmtpSend;
  log.toConsole = false;
  log.debugLevel = 3;
  log.logFile = out.File("SMTPSEND.LOG");
  ServiceLog serviceLog;   // this test's own
  serviceLog.Configure(log);
  Settings s;
  s.sndDir = out.Path();
  s.srvDir = out.File("IN");
  s.senderThreads = 2;
  for (const char* base : {"A", "B", "C"}) {
    out.Write(std::string(base) + ".RCP", "Connect:\r\nFROM: <me@gate.org>\r\nTO: <x@y.org>\r\n");
    out.Write(std::string(base) + ".DAT", "Subject: s\r\n\r\nbody\r\n");
  }
  Sender sender(s, &serviceLog);
  sender.Context().runNow.store(true);
  EXPECT_TRUE(sender.QueuePass());
  sender.Stop();
  std::string text = out.Read("SMTPSEND.LOG");
  serviceLog.Configure(ServiceLog::Config());
  std::size_t firstSent = text.find("Sending mail file ");
  std::size_t secondFound = text.find("Found RCP file ", text.find("Found RCP file ") + 1);
  ASSERT_NE(firstSent, std::string::npos) << text;
  ASSERT_NE(secondFound, std::string::npos) << text;
  EXPECT_LT(firstSent, secondFound) << text;
}

// A loopback SMTP server that answers one whole conversation at once.
class OneShotServer {
 public:
  OneShotServer() {
    int err = 0;
    listener_ = platform::net::Listen({0x7f000001, 0}, 1, &err);
    thread_ = std::thread([this] {
      int e = 0;
      platform::net::Address peer;
      platform::net::Socket c = platform::net::Accept(listener_, &peer, &e);
      if (!c.IsOpen()) return;
      c.SendAll("220 hi\r\n250 hello\r\n250 sender\r\n250 rcpt\r\n354 go\r\n");
      char buf[4096];
      long n;
      while (received_.find("\r\n.\r\n") == std::string::npos && c.WaitReadable(10000) > 0 &&
             (n = c.Receive(buf, sizeof buf)) > 0) {
        received_.append(buf, static_cast<std::size_t>(n));
      }
      c.SendAll("250 accepted\r\n221 bye\r\n");
      c.WaitReadable(2000);
    });
  }
  ~OneShotServer() {
    listener_.Shutdown();
    if (thread_.joinable()) thread_.join();
  }
  std::uint16_t Port() const { return listener_.Local().port; }
  std::string Received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  platform::net::Socket listener_;
  std::thread thread_;
  std::string received_;
};

// Waits (generously) until a queued file has gone.
bool Gone(const ScratchDir& dir, const std::string& name) {
  for (int i = 0; i < 3000 && dir.Has(name); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !dir.Has(name);
}

// A ConnectLine of many MX hosts is read whole: the mail server at its end,
// past character 999, is reached.
TEST(Delivery, ALongConnectLineIsReadWhole) {
  OneShotServer server;
  ScratchDir out;
  out.MakeDir("IN");
  Settings s;
  s.sndDir = out.Path();
  s.srvDir = out.File("IN");
  s.senderThreads = 1;
  s.sndIpPort = server.Port();
  s.timeout = 10;
  std::string line = "Connect:";
  for (int i = 0; i < 250; ++i) line += " 9.9.9";   // never an address: passed at once
  line += " 127.0.0.1";
  ASSERT_GT(line.size(), 1500u);
  out.Write("L.R01", line + "\r\nFROM: <me@gate.org>\r\nTO: <a@x.org>\r\n");
  out.Write("L.DAT", "Subject: s\r\n\r\nbody\r\n");
  Sender sender(s);
  sender.Context().runNow.store(true);
  EXPECT_TRUE(sender.QueuePass());
  EXPECT_TRUE(Gone(out, "L.R01"));
  sender.Stop();
  EXPECT_NE(server.Received().find("body\r\n.\r\n"), std::string::npos);
  EXPECT_TRUE(out.Names("IN").empty()) << "delivered, not bounced";
}

// An empty domain file (a kill between its creation and its first line)
// names nobody: it is removed with a log line, and its data file then goes
// as any data file without an envelope does.
TEST(Delivery, AnEmptyDomainFileIsRemovedAndFreesItsDataFile) {
  ScratchDir out;
  out.MakeDir("IN");
  ServiceLog::Config config;
  config.program = ServiceProgram::kSmtpSend;
  config.logFile = out.File("SMTPSEND.LOG");
  config.toConsole = false;
  ServiceLog serviceLog;   // this test's own
  serviceLog.Configure(config);
  Settings s;
  s.sndDir = out.Path();
  s.srvDir = out.File("IN");
  s.senderThreads = 1;
  out.Write("E.R01", "");
  out.Write("E.DAT", "Subject: s\r\n\r\nbody\r\n");
  Sender sender(s, &serviceLog);
  EXPECT_TRUE(sender.QueuePass());
  EXPECT_TRUE(Gone(out, "E.R01"));
  sender.Stop();
  EXPECT_EQ(sender.DeleteOrphanDat(), 1);
  EXPECT_FALSE(out.Has("E.DAT"));
  serviceLog.Configure(ServiceLog::Config());
  const std::string log = out.Read("SMTPSEND.LOG");
  // The file as it is on disk, not the queue's "DIR\NAME".
  EXPECT_NE(log.find("Removed domain envelope without a Connect line: " + out.Path() + "/E.R01"),
            std::string::npos) << log;
  EXPECT_EQ(log.find('\\'), std::string::npos) << log;
  EXPECT_TRUE(out.Names("IN").empty());
}

TEST(SendNow, ASetEndsEveryWaitRunningAndAnEarlierSetTheNextWait) {
  SendNowEvent event;
  event.Set();   // nobody waiting: the next wait ends at once
  EXPECT_TRUE(event.Wait(600000));
  EXPECT_FALSE(event.Wait(0));   // and it was reset

  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(600000)) ++woken;
    });
  }
  while (event.Waiters() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  event.Set();   // one set ends all three waits, not only the first to wake
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);

  event.Close();   // stopping: every wait ends, now and later
  EXPECT_TRUE(event.Wait(600000));
}

}  // namespace
}  // namespace qor::transports::smtpsend
