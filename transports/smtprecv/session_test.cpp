// The conversation driven over loopback by a scripted client, against a
// server running in this process.
#include "transports/smtprecv/session.h"

#include <gtest/gtest.h>


#include "transports/smtprecv/testing/session_fixture.h"

namespace qor::transports::smtprecv {
namespace {

using testing::Client;
using testing::RecvConversation;
namespace fs = platform::fs;
namespace net = platform::net;

// Takes one conversation from greeting to QUIT and then checks the folder. EHLO is refused with
// 500, yet the conversation goes on as if it had not been sent. The verbs come in mixed case, and
// each address is echoed with its angle brackets, the form in which it also reaches the envelope.
TEST_F(RecvConversation, MessageBecomesAPair) {
  Start();
  Client c(Port());
  EXPECT_EQ(c.Line(), "220 testhost is ready. QOR SMTP Server ver 3.1");
  Script(c, {{"HELO client.example", "250 testhost, Hello client.example"},
             {"EHLO client.example", "500 Sorry no ESMTP"},
             {"mail from:<joe@example.com>", "250 Sender <joe@example.com> OK"},
             {"RCPT TO:<a@gate.test>", "250 Recipient <a@gate.test> OK"},
             {"rcpt to:<b@gate.test>", "250 Recipient <b@gate.test> OK"},
             {"DATA", "354 Begin data transfer. End with period."}});
  // Three cases for the dot decoder: "..dot" loses its first dot, the bare LF after "bare" stays
  // as data, and a dot alone between CR LF pairs ends the message without becoming part of it.
  c.Send("Subject: hi\r\n\r\n..dot\r\nbare\nLF\r\n.\r\n");
  EXPECT_EQ(c.Line(), "250 Message accepted");
  EXPECT_EQ(c.Say("QUIT"), "221 Connection closed");
  EXPECT_EQ(c.Line(), "<closed>");

  std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].envelope, "From: <joe@example.com>\r\nTo: <a@gate.test>\r\nTo: <b@gate.test>\r\n");
  // With position 0, rfind is a prefix test; the date that follows changes from run to run and
  // cannot be compared.
  EXPECT_EQ(pairs[0].data.rfind("Received: from unknown [127.0.0.1] by testhost with SMTP; ", 0), 0u)
      << pairs[0].data;
  EXPECT_EQ(Body(pairs[0].data), "Subject: hi\r\n\r\n.dot\r\nbare\nLF\r\n");
  EXPECT_EQ(InFiles().size(), 2u);   // no temporary file left
  // Without a TZ setting the date ends in the machine's own zone.
  const std::string first = pairs[0].data.substr(0, pairs[0].data.find("\r\n") + 2);
  // Worked out from this machine's current offset, so the check holds in whatever zone the test
  // runs.
  const std::string zone = ReceivedZone("", platform::clock::UtcOffsetMinutes(platform::clock::Now()));
  EXPECT_TRUE(first.ends_with(" " + zone + "\r\n")) << first;
}

// Commands out of order get 503 and leave the state as it was. HELO in the middle of a transaction
// does not clear it either: the DATA two commands later is still accepted with the sender and
// recipient given before.
TEST_F(RecvConversation, StateTable) {
  Start();
  Client c(Port());
  c.Line();
  Script(c, {{"RCPT TO:<a@b>", "503 Need MAIL before RCPT"},
             {"DATA", "503 Need MAIL and RCPT before DATA"},
             {"NOOP", "250 OK"},
             {"MAIL FROM: <x@y.z>", "250 Sender  <x@y.z> OK"},
             {"DATA", "503 Need MAIL and RCPT before DATA"},
             {"RCPT TO:<a@b>", "250 Recipient <a@b> OK"},
             {"MAIL FROM:<other@y.z>", "503 Nested MAIL command: MAIL FROM:<other@y.z> OK"},
             {"HELO again", "250 testhost, Hello again"},
             {"VRFY a", "500 Command not implemented"},
             {"DATA", "354 Begin data transfer. End with period."}});
  // The dot is the very first byte after DATA, so the end must be recognised without a CR LF
  // before it.
  c.Send(".\r\n");   // an empty message
  EXPECT_EQ(c.Line(), "250 Message accepted");
  // After a message a new MAIL is needed.
  Script(c, {{"RCPT TO:<a@b>", "503 Need MAIL before RCPT"},
             {"MAIL FROM:<x@y.z>", "250 Sender <x@y.z> OK"},
             {"RCPT TO:<c@d>", "250 Recipient <c@d> OK"},
             {"RSET", "250 OK"},
             {"RCPT TO:<c@d>", "503 Need MAIL before RCPT"},
             {"QUIT", "221 Connection closed"}});
  std::vector<Pair> pairs = Pairs();
  // The second transaction was dropped by RSET before DATA, so only the first one left files.
  ASSERT_EQ(pairs.size(), 1u);
  // The blank after the colon is kept; the nested MAIL changed nothing.
  EXPECT_EQ(pairs[0].envelope, "From:  <x@y.z>\r\nTo: <a@b>\r\n");
  EXPECT_EQ(Body(pairs[0].data), "");
}

// The allow list holds "10." while the loopback client comes from 127.0.0.1. The connection is
// kept open after the 550: NOOP and QUIT work as usual, RCPT and DATA get their ordinary sequence
// errors, and RSET does not lift the refusal.
TEST_F(RecvConversation, RefusedClientStaysInRefusedState) {
  dir_.Write("IP.YES", "10.\r\n");
  Start();
  Client c(Port());
  EXPECT_EQ(c.Line(), "550 Access denied");
  Script(c, {{"HELO x", "500 Access denied"},
             {"EHLO x", "500 Access denied"},
             {"MAIL FROM:<a@b.c>", "500 Access denied"},
             {"RCPT TO:<a@b.c>", "503 Need MAIL before RCPT"},
             {"DATA", "503 Need MAIL and RCPT before DATA"},
             {"NOOP", "250 OK"},
             {"RSET", "500 Access denied"},
             {"QUIT", "221 Connection closed"}});
  EXPECT_TRUE(Pairs().empty());
}

// One rejected sender refuses the rest of the conversation: the second MAIL names a domain that is
// not listed and still gets 500.
TEST_F(RecvConversation, RefusedSender) {
  dir_.Write("DOMAIN.NO", "spam.test\r\n");
  Start();
  Client c(Port());
  c.Line();
  Script(c, {{"HELO x", "250 testhost, Hello x"},
             {"MAIL FROM:<bad@spam.test>", "550 Sender <bad@spam.test> rejected"},
             {"MAIL FROM:<good@ham.test>", "500 Access denied"},
             {"RCPT TO:<a@b>", "503 Need MAIL before RCPT"},
             {"QUIT", "221 Connection closed"}});
}

TEST_F(RecvConversation, LongLinesAndAddresses) {
  Start();
  Client c(Port());
  c.Line();
  // The brackets count towards kMaxAddressText: 1 + 250 + 13 = 264 characters is over the limit of
  // 256, while 1 + 242 + 13 in the next string meets it exactly.
  std::string longAddress = "<" + std::string(250, 'a') + "@example.com>";
  std::string maxAddress = "<" + std::string(242, 'a') + "@example.com>";   // 256 characters
  // An overlong line is discarded up to its LF, so the NOOP after it is read as a command of its
  // own. A refused address leaves the state alone, and the same command can be repeated with a
  // better one. The lone CR does not end a command line; written to the envelope it could pass for
  // the start of another "To:" line, hence the 501.
  Script(c, {{"NOOP " + std::string(600, 'x'), "500 Line too long"},
             {"NOOP", "250 OK"},
             {"MAIL FROM:" + longAddress, "501 Address too long"},
             {"MAIL FROM:" + maxAddress, "250 Sender " + maxAddress + " OK"},
             {"RCPT TO:" + longAddress, "501 Address too long"},
             {"RCPT TO:" + maxAddress, "250 Recipient " + maxAddress + " OK"},
             {"RCPT TO:<a@b>\rTo: <c@d>", "501 Bad character in address"},
             {"DATA", "354 Begin data transfer. End with period."}});
  c.Send("x\r\n.\r\n");
  EXPECT_EQ(c.Line(), "250 Message accepted");
  std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].envelope, "From: " + maxAddress + "\r\nTo: " + maxAddress + "\r\n");
}

TEST_F(RecvConversation, PipelinedCommandAfterTheMessageIsAnswered) {
  Start();
  Client c(Port());
  c.Line();
  Script(c, {{"HELO x", "250 testhost, Hello x"},
             {"MAIL FROM:<a@b.c>", "250 Sender <a@b.c> OK"},
             {"RCPT TO:<d@e.f>", "250 Recipient <d@e.f> OK"},
             {"DATA", "354 Begin data transfer. End with period."}});
  // The decoder stops right behind the LF of the final dot, after 8 bytes here, and only those are
  // consumed. The MAIL line, if it came in the same piece, stays in the reader's buffer and must
  // be answered from there.
  c.Send("one\r\n.\r\nMAIL FROM:<g@h.i>\r\n");
  EXPECT_EQ(c.Line(), "250 Message accepted");
  EXPECT_EQ(c.Line(), "250 Sender <g@h.i> OK");
}

TEST_F(RecvConversation, FastQuitClosesAfterTheMessage) {
  s_.fastQuit = true;
  Start();
  Client c(Port());
  c.Line();
  Script(c, {{"MAIL FROM:<a@b.c>", "250 Sender <a@b.c> OK"},
             {"RCPT TO:<d@e.f>", "250 Recipient <d@e.f> OK"},
             {"DATA", "354 Begin data transfer. End with period."}});
  c.Send("one\r\n.\r\n");
  // The reply still comes before the close, and the client never sends QUIT.
  EXPECT_EQ(c.Line(), "250 Message accepted");
  EXPECT_EQ(c.Line(), "<closed>");
  EXPECT_EQ(Pairs().size(), 1u);
}

TEST_F(RecvConversation, ClientGoneMidDataLeavesNothing) {
  Start();
  {
    Client c(Port());
    c.Line();
    Script(c, {{"MAIL FROM:<a@b.c>", "250 Sender <a@b.c> OK"},
               {"RCPT TO:<d@e.f>", "250 Recipient <d@e.f> OK"},
               {"DATA", "354 Begin data transfer. End with period."}});
    // The last dot stands between bare LFs, which do not make a line start for the decoder. The
    // message is therefore still unfinished when the client closes.
    c.Send("half a message\r\nand a bare\n.\n");
    c.Close();
  }
  // The server notices at once; a new client on the same slot works.
  Client c2(Port());
  EXPECT_EQ(c2.Line(), "220 testhost is ready. QOR SMTP Server ver 3.1");
  EXPECT_EQ(c2.Say("QUIT"), "221 Connection closed");
  // Stopping waits for the conversations to end, so the folder is not inspected while one is still
  // clearing up.
  server_->StopNetwork();
  EXPECT_TRUE(InFiles().empty());
}

// MAIL and RCPT succeed without the inbound folder; its absence first shows at DATA, which answers
// 421 and ends the connection.
TEST_F(RecvConversation, MissingInboundDirectoryAnswers421) {
  ASSERT_EQ(fs::RemoveDirectory(dir_.File("IN")), fs::kOk);
  Start();
  Client c(Port());
  c.Line();
  Script(c, {{"MAIL FROM:<a@b.c>", "250 Sender <a@b.c> OK"},
             {"RCPT TO:<d@e.f>", "250 Recipient <d@e.f> OK"},
             {"DATA", "421 Internal error"}});
  EXPECT_EQ(c.Line(), "<closed>");
}

TEST_F(RecvConversation, StopEndsIdleConnectionsAtOnce) {
  // Far longer than the test should take, so the connections cannot end by timing out. One waits
  // for a command and the other for message data, and both waits must notice the stop.
  s_.timeoutSeconds = 600;
  Start();
  Client a(Port());
  Client b(Port());
  a.Line();
  b.Line();
  b.Say("MAIL FROM:<a@b.c>");
  b.Say("RCPT TO:<d@e.f>");
  b.Say("DATA");
  b.Send("part");
  server_->StopNetwork();   // would wait out the time-out if a connection missed it
  EXPECT_EQ(a.Line(), "<closed>");
  EXPECT_TRUE(InFiles().empty());
}

TEST_F(RecvConversation, RestartServesAgainOnTheSamePort) {
  // Port 0 lets the system choose a free port, which is read back and then fixed for the restart.
  s_.port = 0;
  Start();
  std::uint16_t port = Port();
  s_.port = port;   // the restart binds the same port again
  ASSERT_EQ(server_->RestartNetwork(), NetworkStart::kOk);
  Client c(port);
  EXPECT_EQ(c.Line(), "220 testhost is ready. QOR SMTP Server ver 3.1");
}

TEST_F(RecvConversation, FailedAcceptsAreRetriedOrRestartTheNetwork) {
  // The listed errors come before the real accepts.
  std::vector<int> errors = {net::kConnAborted, net::kTooManySockets, net::kInterrupted};
  std::mutex mu;
  std::size_t next = 0;
  // Hands out one listed error per call and then passes on to the real accept. The lock covers the
  // list only, because the real accept may block and the test needs the same lock to refill the
  // list.
  AcceptFunction accept = [&](net::Socket& listener, net::Address* peer, int* err) {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (next < errors.size()) {
        *err = errors[next++];
        return net::Socket();
      }
    }
    return net::Accept(listener, peer, err);
  };
  // Transient errors: the client behind them is still served.
  server_ = std::make_unique<SmtpServer>(log_, s_, restart_, nullptr, accept);
  ASSERT_EQ(server_->StartNetwork(), NetworkStart::kOk);
  ASSERT_TRUE(server_->StartListener());
  {
    Client c(Port());
    EXPECT_EQ(c.Line(), "220 testhost is ready. QOR SMTP Server ver 3.1");
    EXPECT_EQ(c.Say("QUIT"), "221 Connection closed");
  }
  // All three listed errors were used up before the client could be served, and none of them asked
  // for a restart.
  EXPECT_FALSE(restart_.IsSet());
  // Any other error asks for a network restart instead of leaving it deaf.
  server_->StopNetwork();
  {
    std::lock_guard<std::mutex> lock(mu);
    errors.assign(1, net::kNetDown);
    next = 0;
  }
  ASSERT_EQ(server_->StartNetwork(), NetworkStart::kOk);
  ASSERT_TRUE(server_->StartListener());
  // The wait is bounded, so a restart that is never requested fails the test instead of hanging
  // it.
  EXPECT_TRUE(restart_.Wait(5000));
  EXPECT_NE(Read(dir_.File("SMTPRECV.LOG")).find("Accept Failed!"), std::string::npos);
}

TEST(RecvReceivedLine, Format) {
  platform::clock::LocalTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 5;
  t.hour = 7;
  t.minute = 8;
  t.second = 9;
  t.weekday = 4;
  // An empty client name is written as "unknown", day and time fields are padded to two digits,
  // and the zone text is copied as given, even the three-digit "+100".
  EXPECT_EQ(ReceivedLine("", "10.0.0.1", "gate", "+100", t),
            "Received: from unknown [10.0.0.1] by gate with SMTP; Thu, 05 Mar 2026 07:08:09 +100\r\n");
  // An empty zone leaves the blank before CR LF; choosing a zone is the job of ReceivedZone, not
  // of this function.
  EXPECT_EQ(ReceivedLine("mx.example", "10.0.0.1", "gate", "", t),
            "Received: from mx.example [10.0.0.1] by gate with SMTP; Thu, 05 Mar 2026 07:08:09 \r\n");
}

TEST(RecvReceivedLine, ZoneIsTheSettingElseTheMachinesOffset) {
  struct Case {
    const char* configured;
    int offset;
    const char* zone;
  };
  // Offsets are in minutes: 330 is 5 h 30 min, giving "+0530", and -570 is 9 h 30 min west, giving
  // "-0930" with a single sign for both parts. In the last row the configured text wins over the
  // offset.
  const Case cases[] = {{"", 0, "+0000"},      {"", -300, "-0500"},    {"", 330, "+0530"},
                        {"", -570, "-0930"},   {"", 840, "+1400"},     {"+0100", -300, "+0100"}};
  for (const Case& c : cases) EXPECT_EQ(ReceivedZone(c.configured, c.offset), c.zone) << c.offset;
}

}  // namespace
}  // namespace qor::transports::smtprecv
