// The client side of one SMTP delivery: replies, commands, the envelope, the
// data with dot-stuffing, and the end of data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transports/smtpsend/context.h"

namespace qor::transports::smtpsend {

// Reads one reply line into slot.reply (line end kept): 0 read, 1 failure
// (end flag, no whole line within TIMEOUT seconds, peer closed or socket
// error; each but the end flag logged).
int ReadReply(SenderContext& ctx, SenderSlot& slot, int index);
// The same, with the line due by deadline (monotonic milliseconds).
int ReadReplyLine(SenderContext& ctx, SenderSlot& slot, int index, std::int64_t deadline);
// TIMEOUT seconds from now on the monotonic clock.
std::int64_t ReplyDeadline(const SenderContext& ctx);
// Reads a whole reply: "ddd-" lines go on to the line that ends it, all of
// them within TIMEOUT seconds and 64 KiB. The last line is left in
// slot.reply. 0 read, 1 failure.
int ReadWholeReply(SenderContext& ctx, SenderSlot& slot, int index);
// Sends data on the slot's socket within TIMEOUT seconds; ends early at a
// stop. 0 or the socket error (10060 on the time-out).
int SendBounded(SenderContext& ctx, SenderSlot& slot, std::string_view data);
// Sends slot.command (bounded as SendBounded): 0 sent, 1 failure.
int SendCommand(SenderContext& ctx, SenderSlot& slot, int index);

// "Temporary error, try again later.\r\nSMTP error: %s" for a 4xx reply, the
// reply itself for a 5xx, else unchanged.
void SetFailureText(std::string_view reply, std::string* failure);

// Greeting, HELO, MAIL, RCPT for each recipient, DATA. 1 success, 0 failure.
int SendEnvelope(SenderContext& ctx, SenderSlot& slot, int index, std::string* failure);
// The data file as the data of the message (dot-stuffed, bare LF sent as
// CR LF). 1 success, 0 failure. *endMark: what ends this data on the wire.
int SendDataFile(SenderContext& ctx, SenderSlot& slot, int index, std::string* endMark);
// The end mark and its reply, then QUIT. 1 accepted, 0 failure.
int SendEndOfData(SenderContext& ctx, SenderSlot& slot, int index, std::string* failure,
                  const std::string& endMark);

// Dot-stuffing of message text sent in pieces: a line that begins with a dot
// gets another, a bare LF becomes CR LF. State carries from piece to piece.
class DotStuffer {
 public:
  void Add(std::string_view piece, std::string* out);
  // What ends the data: ".\r\n" after a line end, else "\r\n.\r\n".
  std::string EndMark() const;

 private:
  bool atLineStart_ = true;
  bool lastCr_ = false;
};

}  // namespace qor::transports::smtpsend
