// The gateway's internal message queue: messages the gateway itself writes
// (administrator notices, delivery-failure replies, directory-update and
// administrator mail) as a GatewayMessageFile of numbered lines in
// GATES\FILES, a MessageStatusFile beside it counting the recipients still
// to be served, and one QueueIndexFile per module directory listing the
// line numbers of the recipients that module delivers. The engine, outside
// this library, delivers from there.
//
// A message name is "QOR" and five letters; the routines below take it with
// a trailing "." ("QORABCDE."), so that name + "MSG" is the file's name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::core {

class GatewayState;

// "QOR" and the hundredths of a second since midnight in base 26 (A-Z, most
// significant first), cut to maxLength.
void MakeMessageName(std::string& name, std::size_t maxLength);
std::string MakeMessageName();

// The three-digit codes that start each line of a message.
enum MessageLineCode : int {
  kSenderLine = 101,
  kRecipientLine = 201,      // any 2?1 line is a recipient
  kAdminCopyLine = 241,
  kSubjectLine = 301,
  kAttachmentTitleLine = 801,
  kAttachmentFileLine = 802, // a file of GATES\FILES
  kBodyFileLine = 803,       // the body, stored in GATES\FILES
  kBodyLine = 900,
};

// A header line sorts before "900" byte-wise; the first line that does not
// starts the body.
bool IsHeaderLine(std::string_view line);
// First character "2" and third "1".
bool IsRecipientLine(std::string_view line);
// The header lines of a message's lines.
std::vector<std::string> MessageHeader(const std::vector<std::string>& lines);

// Files of a message in GATES\FILES of CoreGatewayDir: name (with or
// without its trailing ".") and extension.
std::string MessageFilePath(const GatewayState& state, std::string_view name, std::string_view extension);
// <name>.MSG.
std::string GatewayMessageFile(const GatewayState& state, std::string_view name);

// <name>.STA: two 16-bit little-endian words; word 0 is always written 0,
// word 1 counts the recipients still to be delivered.
struct MessageStatus {
  std::uint16_t word0 = 0;
  std::uint16_t pending = 0;
};
std::array<std::uint8_t, 4> EncodeMessageStatus(const MessageStatus& status);
MessageStatus DecodeMessageStatus(const std::uint8_t* bytes);
std::string MessageStatusFile(const GatewayState& state, std::string_view name);

// <module directory>\<name>.IDX: 16-bit little-endian line numbers, one per
// recipient the module delivers, in routing order.
std::string QueueIndexFile(std::string_view moduleDirectory, std::string_view name);
// Appends one line number (opened exclusively; a missing file is created,
// and its directory first). A DOS code.
int AppendQueueIndex(std::string_view moduleDirectory, std::string_view name, std::uint16_t lineNumber);

// The module directory that serves a recipient line, found in SettingsText
// by the post office after its at sign ("NONE" without one); nullopt when
// no section routes it.
std::optional<std::string> RouteDirectory(const GatewayState& state, std::string_view recipientLine);

// How many names a writer tries before it gives up.
inline constexpr int kMessageNameAttempts = 200;

// A notice from the gateway administrator (QORADMIN) to one recipient, then
// SubmitMessage. body names a file whose lines are the body, or is the body
// text itself, one 900 line per part between carriage returns. Returns the
// message name (with its "."). IoError on I/O failures.
std::string SendAdminNotice(GatewayState& state, std::string_view recipient, std::string_view subject, std::string_view body);
// A reply from the administrator to one recipient with a copy to the
// administrator (both through ResolveAlias), then RouteMessage. A body file's
// first line is skipped.
std::string SendReply(GatewayState& state, std::string_view recipient, std::string_view subject, std::string_view body);

// With AutoSort on: ProcessMessage with CoreGatewayDir as the current
// directory (restored afterwards). A name without "." gets one.
void SubmitMessage(GatewayState& state, std::string_view name);
// Post-processing of a new message: copy to the administrator, translation
// requests, routing with a delivery-failure reply.
void ProcessMessage(GatewayState& state, std::string_view name);
// Routes every recipient of a message; a message whose pending count is 0
// afterwards is removed.
void RouteMessage(GatewayState& state, std::string_view name);
// The module directory (as the settings file writes it) that
// QueueMessageRecipients files a recipient line of the administrator's mail
// with; empty when no section with a directory has its post office.
std::string QueueRecipientDirectory(const GatewayState& state, std::string_view recipientLine);
// The administrator's router for its own mail in GATES\FILES of GatewayDir:
// true when the message has at least one recipient line.
bool QueueMessageRecipients(GatewayState& state, std::string_view name);

// The log line of a failed index file.
inline constexpr std::string_view kIndexErrorLine = "Error creating idx file";

}  // namespace qor::core
