/*
 * Speaks the client side of SMTP for one delivery over the slot's socket. SendEnvelope() goes from
 * the greeting to the 354, SendDataFile() then sends the dot-stuffed file, and SendEndOfData()
 * sends the end mark and reads the verdict; they must run in this order. Bytes received past a
 * reply line wait in slot.received, and slot.reply holds the latest line. Waits on the socket run
 * in short steps, so that a stop or the deadline ends them.
 */
#include "transports/smtpsend/conversation.h"

#include <algorithm>

#include "platform/clock/clock.h"
#include "transports/common/pairs.h"
#include "transports/common/ras_share.h"
#include "transports/common/service.h"

namespace qor::transports::smtpsend {

namespace fs = platform::fs;
namespace net = platform::net;

namespace {

// Longest piece handed out as one reply line; a longer line is cut there.
constexpr std::size_t kReplyMax = 1024;
// The most a multi-line reply may hold before the server counts as hostile.
constexpr std::size_t kWholeReplyMax = 64 * 1024;
// Waits on the socket are cut into steps so that the end flag is seen.
constexpr std::int64_t kWaitStepMs = 500;

void TouchLine(SenderContext& ctx) {
  if (ctx.settings.DialupConfigured() && ctx.dialUp != nullptr) ctx.dialUp->TouchIdle();
}

// A reply line that another line follows: "ddd-".
bool IsContinued(std::string_view line) { return line.size() >= 4 && line[3] == '-'; }

// The reply without the CR LF that ends it (blanks inside it are the
// server's and stay).
std::string WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return std::string(line);
}

// Sends the command and reads its whole reply; 0 when both worked.
int Exchange(SenderContext& ctx, SenderSlot& slot, int index, std::string command) {
  slot.command = std::move(command);
  if (SendCommand(ctx, slot, index) != 0) return 1;
  return ReadWholeReply(ctx, slot, index);
}

// The reply refused the step: QUIT, failure text, the numbered message.
int Refused(SenderContext& ctx, SenderSlot& slot, int index, std::string* failure, int number) {
  std::string reply = slot.reply;
  // The QUIT is a courtesy: its reply is not awaited and a failed send changes nothing, as the
  // step has failed already.
  slot.command = "QUIT\r\n";
  SendCommand(ctx, slot, index);
  SetFailureText(reply, failure);
  // The number tells the step: 1 greeting, 2 HELO, 3 MAIL, 4 RCPT, 5 DATA. SendEndOfData() logs 6
  // itself.
  ctx.log.PrintF(index, 0, "Received error message from Mailserver (%d): %s", number,
           WithoutLineEnd(reply).c_str());
  // 0 is SendEnvelope()'s failure result, so it can return this call directly.
  return 0;
}

}  // namespace

// Reads one line with a deadline of its own and does not follow a continued reply;
// ReadWholeReply() does that.
int ReadReply(SenderContext& ctx, SenderSlot& slot, int index) {
  return ReadReplyLine(ctx, slot, index, ReplyDeadline(ctx));
}

std::int64_t ReplyDeadline(const SenderContext& ctx) {
  return platform::clock::MonotonicMillis() + static_cast<std::int64_t>(ctx.settings.timeout) * 1000;
}

int ReadReplyLine(SenderContext& ctx, SenderSlot& slot, int index, std::int64_t deadline) {
  slot.reply.clear();
  TouchLine(ctx);
  for (;;) {
    std::size_t lf = slot.received.find('\n');
    // Without an LF the buffer is cut once it exceeds the limit: of 1100 bytes 1024 become the
    // reply, and the other 76 begin the next line.
    if (lf != std::string::npos || slot.received.size() > kReplyMax) {
      std::size_t take = lf != std::string::npos ? lf + 1 : kReplyMax;
      if (take > kReplyMax) take = kReplyMax;
      slot.reply = slot.received.substr(0, take);
      slot.received.erase(0, take);
      ctx.log.PrintF(index, 8, "RECV: %s", slot.reply.c_str());
      return 0;
    }
    // Checked after the buffer, so a line that has already arrived is still handed out during a
    // stop or past the deadline.
    if (ctx.Stopping()) return 1;
    // The time-out bounds the whole reply, not each byte: a server that
    // drips a byte every few seconds would otherwise hold the slot for ever.
    std::int64_t left = deadline - platform::clock::MonotonicMillis();
    if (left <= 0) {
      ctx.log.PrintF(index, 0, "Server timeout");
      return 1;
    }
    // With 1200 ms left the waits are 500, 500 and 200 ms, and the end flag is looked at before
    // each.
    int ready = slot.socket.WaitReadable(std::min(kWaitStepMs, left));
    if (ready == 0) continue;
    char buf[512];
    long n = ready > 0 ? slot.socket.Receive(buf, sizeof buf) : -1;
    // 0 means that the peer closed, which is logged as error 0. A failed wait skips the receive
    // and comes here as -1.
    if (n <= 0) {
      if (ctx.Stopping()) return 1;
      ctx.log.PrintF(index, 0, "Error receiving data, error: %d", n == 0 ? 0 : net::LastError());
      return 1;
    }
    slot.received.append(buf, static_cast<std::size_t>(n));
  }
}

int ReadWholeReply(SenderContext& ctx, SenderSlot& slot, int index) {
  // Taken once for the whole reply, so further "250-" lines do not extend the time.
  const std::int64_t deadline = ReplyDeadline(ctx);
  std::size_t total = 0;
  if (ReadReplyLine(ctx, slot, index, deadline) != 0) return 1;
  // For "250-a", "250-b", "250 c" the loop ends with "250 c" in slot.reply, and that last line is
  // what the callers check.
  while (IsContinued(slot.reply)) {
    // A server that floods "250-" lines is cut off after a bounded amount,
    // long before the time-out: reading it at full speed would burn a core.
    total += slot.reply.size();
    if (total > kWholeReplyMax) {
      ctx.log.PrintF(index, 0, "Server reply too long");
      return 1;
    }
    ctx.log.PrintF(index, 5, "ESMTP responce: %s", slot.reply.c_str());
    if (ReadReplyLine(ctx, slot, index, deadline) != 0) return 1;
  }
  return 0;
}

// Sends everything or returns a socket error. One deadline covers the whole call, however many
// partial sends it takes.
int SendBounded(SenderContext& ctx, SenderSlot& slot, std::string_view data) {
  const std::int64_t deadline = ReplyDeadline(ctx);
  while (!data.empty()) {
    // Callers look at Stopping() before they log, so a stop is not reported as a failed send.
    if (ctx.Stopping()) return net::kInterrupted;
    long n = slot.socket.SendSome(data.data(), data.size());
    if (n < 0) return net::LastError();
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    // The peer's window is full: wait in steps, so that a stop is seen, and
    // no longer than the time-out in all.
    std::int64_t left = deadline - platform::clock::MonotonicMillis();
    if (left <= 0) return net::kTimedOut;
    // Only a negative result is an error. After a step that ran out, the loop tries the send again
    // and checks flag and deadline.
    if (slot.socket.WaitWritable(std::min(kWaitStepMs, left)) < 0) return net::LastError();
  }
  return 0;
}

int SendCommand(SenderContext& ctx, SenderSlot& slot, int index) {
  TouchLine(ctx);
  if (ctx.Stopping()) return 1;
  ctx.log.PrintF(index, 8, "SEND: %s", slot.command.c_str());
  int err = SendBounded(ctx, slot, slot.command);
  if (err != 0) {
    if (ctx.Stopping()) return 1;
    ctx.log.PrintF(index, 0, "Send Failed, error: %d", err);
    return 1;
  }
  return 0;
}

void SetFailureText(std::string_view reply, std::string* failure) {
  // A reply that begins with neither 4 nor 5 leaves *failure as the caller set it, apart from the
  // length limit below.
  if (reply.starts_with("4")) {
    *failure = "Temporary error, try again later.\r\nSMTP error: " + WithoutLineEnd(reply);
  } else if (reply.starts_with("5")) {
    *failure = WithoutLineEnd(reply);
  }
  if (failure->size() > 1496) failure->resize(1496);
}

// Returns 1 once the server has answered DATA with 354, else 0. slot.envelopeLines must be filled
// before the call. *failure is written only for a refusal by the server; lost connections and
// time-outs leave it alone.
int SendEnvelope(SenderContext& ctx, SenderSlot& slot, int index, std::string* failure) {
  const Settings& s = ctx.settings;
  // The server speaks first: its greeting must be read before HELO goes out, or each later reply
  // would be taken for the wrong command.
  if (ReadWholeReply(ctx, slot, index) != 0) return 0;
  if (!slot.reply.starts_with("220")) return Refused(ctx, slot, index, failure, 1);
  ctx.log.PrintF(index, 5, "Received connect responce");

  if (Exchange(ctx, slot, index, "HELO " + s.localHost + "." + s.domain + "\r\n") != 0) return 0;
  if (!slot.reply.starts_with("250")) return Refused(ctx, slot, index, failure, 2);
  ctx.log.PrintF(index, 5, "Sent HELO and got responce");

  // Line 1 is the ConnectLine; line 2 the sender.
  std::size_t next = 1;
  std::string line;
  if (slot.envelopeLines.size() < 2) {
    LogSystemError(ctx.log, index, 0);
    ctx.log.PrintF(index, 0, "Trouble reading Sender from RCP file\r\n");
    slot.command = "QUIT\r\n";
    SendCommand(ctx, slot, index);
    return 0;
  }
  line = slot.envelopeLines[next++];
  ctx.log.PrintF(index, 0, "%s", line.c_str());
  RemoveBlanks(line);
  // The envelope line supplies everything that follows the verb, here and for RCPT below.
  if (Exchange(ctx, slot, index, "MAIL " + line + "\r\n") != 0) return 0;
  if (!slot.reply.starts_with("250")) return Refused(ctx, slot, index, failure, 3);
  ctx.log.PrintF(index, 5, "Sent MAIL and got responce");

  int recipients = 0;
  while (next < slot.envelopeLines.size()) {
    line = slot.envelopeLines[next++];
    // Empty lines are skipped and do not count as recipients.
    if (line.empty()) continue;
    ctx.log.PrintF(index, 0, "%s", line.c_str());
    RemoveBlanks(line);
    if (Exchange(ctx, slot, index, "RCPT " + line + "\r\n") != 0) return 0;
    // Accepts the other 25x codes as well, such as 251 for a forwarded recipient. One refused
    // recipient ends the delivery, even when earlier ones were accepted.
    if (!slot.reply.starts_with("25")) return Refused(ctx, slot, index, failure, 4);
    ctx.log.PrintF(index, 5, "Sent RCPT and got responce");
    ++recipients;
  }
  // DATA is not sent without an accepted recipient.
  if (recipients == 0) {
    LogSystemError(ctx.log, index, 0);
    ctx.log.PrintF(index, 0, "Trouble reading recipient from RCP file\r\n");
    slot.command = "QUIT\r\n";
    SendCommand(ctx, slot, index);
    return 0;
  }
  ctx.log.PrintF(index, 5, "Finished with To lines");
  if (Exchange(ctx, slot, index, "DATA\r\n") != 0) return 0;
  if (!slot.reply.starts_with("354")) return Refused(ctx, slot, index, failure, 5);
  ctx.log.PrintF(index, 5, "Sent DATA and got responce");
  return 1;
}

// Turns file text into wire form: "a\n.b" becomes "a\r\n..b". The line-start and CR flags outlive
// the call, so the pieces of a file must be added in order to the same object.
void DotStuffer::Add(std::string_view piece, std::string* out) {
  out->reserve(out->size() + piece.size() + piece.size() / 16 + 2);
  for (char c : piece) {
    if (c == '\n') {
      // A CR that came just before, even at the end of the previous piece, is not doubled.
      if (!lastCr_) out->push_back('\r');
      out->push_back('\n');
      atLineStart_ = true;
      lastCr_ = false;
      continue;
    }
    if (atLineStart_ && c == '.') out->push_back('.');
    out->push_back(c);
    atLineStart_ = false;
    // A lone CR passes through and does not start a line, so a dot after it is not doubled.
    lastCr_ = c == '\r';
  }
}

std::string DotStuffer::EndMark() const {
  // The mark completes an unfinished line first: after "x\n" it is ".\r\n", after "x\r" it is
  // "\n.\r\n", and after "x" it is "\r\n.\r\n". A dot without its own line would be read as
  // message text.
  if (atLineStart_) return ".\r\n";
  if (lastCr_) return "\n.\r\n";
  return "\r\n.\r\n";
}

// Sends the file from its current position and leaves in *endMark the mark that suits its last
// bytes. The mark itself is not sent here; the caller passes it to SendEndOfData(). Returns 1 when
// the whole file went out, else 0.
int SendDataFile(SenderContext& ctx, SenderSlot& slot, int index, std::string* endMark) {
  const Settings& s = ctx.settings;
  std::size_t size = static_cast<std::size_t>(s.sendPacketSize);
  std::string piece(size, '\0');
  std::string wire;
  DotStuffer stuffer;
  int pieces = 0;
  int kbytes = 0;
  slot.bytesSent = 0;
  for (;;) {
    std::size_t got = 0;
    int rc = slot.data.Read(piece.data(), size, &got);
    // Leaving without the end mark keeps the server from taking a partial message for a complete
    // one.
    if (rc != fs::kOk) {
      ctx.log.PrintF(index, 0, "Send Failed, error: %d", rc);
      return 0;
    }
    if (got == 0) break;
    wire.clear();
    stuffer.Add(std::string_view(piece.data(), got), &wire);
    if (ctx.Stopping()) return 0;
    int err = SendBounded(ctx, slot, wire);
    if (err != 0) {
      if (ctx.Stopping()) return 0;
      ctx.log.PrintF(index, 0, "Send Failed, error: %d", err);
      return 0;
    }
    // Counts bytes of the file, without the dots and CRs added for the wire.
    slot.bytesSent += static_cast<long long>(got);
    TouchLine(ctx);
    if (s.slowSend != 0) platform::clock::Sleep(s.slowSend);
    // Progress is logged every 100 pieces: with packets of 2048 bytes the count grows by 200 each
    // time.
    if (++pieces % 100 == 0) {
      kbytes += s.sendPacketSize * 100 / 1024;
      ctx.log.PrintF(index, -1, "%d kbytes sent", kbytes);
    }
  }
  *endMark = stuffer.EndMark();
  return 1;
}

int SendEndOfData(SenderContext& ctx, SenderSlot& slot, int index, std::string* failure,
                  const std::string& endMark) {
  const Settings& s = ctx.settings;
  slot.command = endMark;
  // The mark goes out as a command, so it gets the same deadline and logging as the others.
  if (SendCommand(ctx, slot, index) != 0) return 0;
  if (s.slowSend != 0) platform::clock::Sleep(3LL * s.slowSend);
  if (ReadWholeReply(ctx, slot, index) != 0) return 0;
  if (!slot.reply.starts_with("250")) {
    SetFailureText(slot.reply, failure);
    ctx.log.PrintF(index, 0, "Received error message from Mailserver (6): %s",
             WithoutLineEnd(slot.reply).c_str());
    return 0;
  }
  ctx.log.PrintF(index, 0, "Message accepted, %lld bytes sent", slot.bytesSent);
  slot.command = "QUIT\r\n";
  // The 250 has already settled the delivery, so a failure of the QUIT or its reply must not turn
  // the result into 0.
  if (SendCommand(ctx, slot, index) == 0) ReadWholeReply(ctx, slot, index);
  return 1;
}

}  // namespace qor::transports::smtpsend
