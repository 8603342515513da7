// One SMTP conversation: access checks, the command state table, the message
// into a temporary envelope and data file, and their publishing as a pair.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/clock/clock.h"
#include "platform/net/net.h"
#include "transports/smtprecv/publish.h"
#include "transports/smtprecv/settings.h"
#include "transports/smtprecv/smtp_io.h"

namespace qor::transports::smtprecv {

// Connections that ended before their first command, counted until any
// connection sends one; too many in a row restart the network.
class FailureCounter {
 public:
  void Reset();
  // Counts one more; true when the count is now above limit.
  bool CountSilent(int limit);
  unsigned Value();

 private:
  std::mutex mu_;
  std::uint16_t count_ = 0;
};

// What all conversations of one server share.
struct SessionContext {
  ServiceLog* log = nullptr;
  const SmtpSettings* settings = nullptr;
  std::string tempDir;   // where a message is written before it is published
  // A folder of each slot's own inside tempDir (empty: tempDir itself), so
  // that the slots do not wait for each other's creations in one folder.
  const std::string* slotTempDirs = nullptr;
  const std::atomic<bool>* endFlag = nullptr;
  std::mutex* namingLock = nullptr;
  NameDraw draw;
  SharedDirectorySync* dirSync = nullptr;   // null: each publish syncs on its own
  // The envelope's sync of each slot, beside the connection (null: in line).
  BackgroundSync* const* envelopeSyncs = nullptr;
  FailureCounter* failures = nullptr;
  std::function<void()> restartNetwork;   // sets the restart event
  std::function<void()> keepLineUp;       // pushes the dial-up deadline (may be empty)
};

// The conversation states.
enum SessionState : int {
  kReady = 0,        // ready for MAIL
  kHaveSender = 1,
  kHaveRecipient = 2,
  kReceiving = 3,
  kRefused = 9,      // client address not granted, or sender rejected
};

// Longest sender or recipient text taken.
inline constexpr std::size_t kMaxAddressText = 256;

// Serves one accepted connection until QUIT, a time-out, the client's close,
// the end flag or an error. Temporary files are gone when it returns; the
// caller closes the socket.
void RunSmtpSession(int slot, Stream& stream, const platform::net::Address& peer,
                    const SessionContext& context);

// The "Received:" line (with CR LF) for a client; name empty when unknown.
std::string ReceivedLine(std::string_view clientName, std::string_view clientIp,
                         std::string_view localHost, std::string_view tz,
                         const platform::clock::LocalTime& now);
// The zone of that line: the configured TZ, else the machine's own offset
// east of UTC ("+0000", "-0500"), so the date is never left without one.
std::string ReceivedZone(std::string_view configured, int utcOffsetMinutes);

}  // namespace qor::transports::smtprecv
