/*
 * Runs the configured finger jobs one after another on a single slot, each over its own
 * connection. FingerThread resolves and connects to the host, then hands the slot to SmtpJob on
 * port 25 or to PlainJob on any other port. Both put the command in slot.command before
 * SendCommand; SmtpJob reads replies through the conversation code, PlainJob straight from the
 * socket. An atomic flag in the context keeps a second run out while one is busy.
 */
#include "transports/smtpsend/finger.h"

#include <algorithm>
#include <cstdlib>

#include "platform/clock/clock.h"
#include "platform/text/text.h"
#include "transports/common/pairs.h"
#include "transports/common/service.h"
#include "transports/smtpsend/conversation.h"

namespace qor::transports::smtpsend {

namespace net = platform::net;

namespace {

// Passed as the index to the log and conversation calls of this run.
constexpr int kIndex = 7;

// The SMTP port: greeting, EHLO before an ETRN, the command, QUIT. False
// when the EHLO failed (the job then ends without its "Fingerd" line).
bool SmtpJob(SenderContext& ctx, SenderSlot& slot, const std::string& command) {
  const Settings& s = ctx.settings;
  // Without a greeting no command is sent, but true still lets the caller write its "Fingerd"
  // line.
  if (ReadWholeReply(ctx, slot, kIndex) != 0) return true;
  if (IsEtrnCommand(command)) {
    ctx.log.PrintF(kIndex, 3, "Sending EHLO to host");
    slot.command = "EHLO " + s.localHost + "." + s.domain + "\r\n";
    if (SendCommand(ctx, slot, kIndex) != 0) return false;
    if (ReadWholeReply(ctx, slot, kIndex) != 0) return false;
    if (!slot.reply.starts_with("250")) {
      ctx.log.PrintF(kIndex, 0, "Received error message from Mailserver (2): %s", slot.reply.c_str());
      return false;
    }
    ctx.log.PrintF(kIndex, 5, "Sent EHLO and got responce");
  }
  ctx.log.PrintF(kIndex, 3, "Sending command: %s", command.c_str());
  slot.command = command + "\r\n";
  if (SendCommand(ctx, slot, kIndex) != 0) {
    ctx.log.PrintF(kIndex, 0, "Error sending finger command");
    return true;
  }
  // A failed read here only skips the log line; QUIT is still tried, and its own result is
  // ignored.
  if (ReadWholeReply(ctx, slot, kIndex) == 0) {
    ctx.log.PrintF(kIndex, 5, "Received from finger cmd: %s", slot.reply.c_str());
  }
  slot.command = "QUIT\r\n";
  if (SendCommand(ctx, slot, kIndex) == 0) ReadWholeReply(ctx, slot, kIndex);
  return true;
}

// Any other port: the command, then whatever the host says until it closes.
void PlainJob(SenderContext& ctx, SenderSlot& slot, const std::string& command) {
  ctx.log.PrintF(kIndex, 3, "Sending command: %s", command.c_str());
  slot.command = command + "\r\n";
  if (SendCommand(ctx, slot, kIndex) != 0) {
    ctx.log.PrintF(kIndex, 0, "Error sending finger command");
    return;
  }
  std::int64_t timeoutMs = static_cast<std::int64_t>(ctx.settings.timeout) * 1000;
  std::int64_t waited = 0;
  for (;;) {
    if (ctx.Stopping()) return;
    // Each receive waits at most TIMEOUT: a silent host cannot hold the run.
    // The wait is cut into steps so that a stop is seen.
    std::int64_t step = std::min<std::int64_t>(500, timeoutMs - waited);
    // With TIMEOUT=1 a silent host gets two waits of 500 ms; waited then reaches 1000 and the job
    // ends. A step of zero skips the wait and counts as a timeout.
    int ready = step > 0 ? slot.socket.WaitReadable(step) : 0;
    if (ready == 0) {
      waited += step;
      if (waited < timeoutMs) continue;
      ctx.log.PrintF(kIndex, 0, "Finger host timeout");
      return;
    }
    // Received data restarts the count, so TIMEOUT limits each silence and not the whole job.
    waited = 0;
    char buf[1025];
    // A failed wait becomes -1 and shares the receive error path. Reading at most 1024 bytes
    // leaves room for the terminating zero.
    long n = ready > 0 ? slot.socket.Receive(buf, 1024) : -1;
    if (n == 0) return;
    if (n < 0) {
      ctx.log.PrintF(kIndex, 0, "Error receiving from finger host (%d)", net::LastError());
      return;
    }
    buf[n] = '\0';
    ctx.log.PrintF(kIndex, 5, "Received: %s", buf);
  }
}

}  // namespace

// The blank belongs to the match: "etrn x" passes, while "etrn" alone and "ETRNexample.net" do
// not.
bool IsEtrnCommand(std::string_view command) {
  // The setup form stores "etrn "; servers take the verb in any case.
  return command.size() >= 5 && platform::text::UpperAscii(command.substr(0, 5)) == "ETRN ";
}

bool ResolveFingerHost(SenderContext& ctx, const std::string& host, std::uint16_t port,
                       net::Address* address, int index) {
  std::optional<std::uint32_t> ip;
  // Parsing a dotted entry sets no code, so this start value is what a failed parse reports.
  int err = net::kHostNotFound;
  if (IsDottedAddressEntry(host)) {
    ip = net::ParseIPv4(host);
  } else {
    ip = ResolveHost(ctx, host, &err);
  }
  if (!ip) {
    if (NoSuchHost(err)) {
      ctx.log.PrintF(index, 0, "No IP address found for finger host %s", host.c_str());
    } else {
      ctx.log.PrintF(index, 0, "Getting finger host %s by name error: %d", host.c_str(), err);
    }
    return false;
  }
  address->ip = *ip;
  address->port = port;
  return true;
}

void FingerThread(SenderContext& ctx, SenderSlot& slot) {
  bool expected = false;
  // Test and claim are one atomic step, so of two threads starting together only one goes on. The
  // other leaves the last-run time and the flag untouched.
  if (!ctx.fingerRunning.compare_exchange_strong(expected, true)) return;
  try {
    for (const FingerJob& job : FingerJobs(ctx.settings)) {
      if (ctx.Stopping()) break;
      std::uint16_t port = static_cast<std::uint16_t>(std::atoi(job.port.c_str()));
      net::Address address;
      bool logged = true;
      if (ResolveFingerHost(ctx, job.host, port, &address, kIndex)) {
        int err = 0;
        slot.socket = net::Connect(address, static_cast<std::int64_t>(ctx.settings.timeout) * 1000,
                                   &err);
        if (!slot.socket.IsOpen()) {
          ctx.log.PrintF(kIndex, 0, "Error connecting to finger host: %s (%d)", job.host.c_str(), err);
        } else {
          ctx.log.PrintF(kIndex, 3, "Connected to finger host");
          slot.received.clear();
          if (port == 25) {
            logged = SmtpJob(ctx, slot, job.command);
          } else {
            PlainJob(ctx, slot, job.command);
          }
        }
      }
      if (logged) ctx.log.PrintF(kIndex, 0, "Fingerd host %s", job.host.c_str());
      slot.socket.Close();
    }
  } catch (const ServiceExit& exit) {
    LogServiceExit(ctx.log, exit);
  }
  // The exception path skips the close inside the loop.
  slot.socket.Close();
  // Stored before the flag is cleared, so a thread that sees the run ended also sees its time.
  ctx.lastFingerRun.store(platform::clock::Now());
  ctx.fingerRunning.store(false);
}

}  // namespace qor::transports::smtpsend
