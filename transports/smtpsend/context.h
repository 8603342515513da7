// State shared by the sender's threads: the settings, the end flag, the
// send-now event, the delivery slot table and the finger timing.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/net/net.h"
#include "transports/common/ras_share.h"
#include "transports/common/service.h"
#include "transports/smtpsend/mx_lookup.h"
#include "transports/smtpsend/settings.h"

namespace qor::transports::smtpsend {

// The send-now event. Setting it ends every wait running at that moment
// (each waiter looks at a generation count, so no waiter can miss a set that
// another has already consumed); a set with nobody waiting ends the next wait
// at once. Waits run through the platform clock.
class SendNowEvent {
 public:
  void Set();
  // Waits up to ms; true when the event ended the wait. Resets it.
  bool Wait(std::int64_t ms);
  // Wakes every wait for good (the program is stopping).
  void Close();
  bool Closed();
  int Waiters();   // how many waits run now

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::uint64_t generation_ = 0;
  bool pending_ = false;   // set while nobody waited
  bool closed_ = false;
  int waiters_ = 0;
};

// Per delivery slot (and the finger slot): the connection and the files of
// the delivery in progress.
struct SenderSlot {
  int number = 0;
  platform::net::Socket socket;
  std::string received;      // bytes read past the last reply line
  std::string reply;         // the last reply line, line end included
  std::string command;       // the text to send
  int passes = 0;
  long long bytesSent = 0;
  std::string envelopePath;
  platform::fs::File envelope;
  std::vector<std::string> envelopeLines;   // as read at the start of an attempt
  std::string dataPath;
  platform::fs::File data;
  std::vector<MxNode> mx;

  void CloseFiles();
};

struct SenderContext {
  // log: the program's log; without one the context has a log of its own
  // (a test's), which shows its lines on the console.
  explicit SenderContext(const Settings& s, ServiceLog* l = nullptr)
      : settings(s), log(l != nullptr ? *l : ownLog_) {}

 private:
  ServiceLog ownLog_;

 public:
  Settings settings;
  ServiceLog& log;
  std::atomic<bool> end{false};
  std::atomic<bool> runNow{false};
  SendNowEvent sendNow;

  // Slot table: busy flags of slots 0 .. senderThreads - 1.
  std::mutex slotMu;
  std::condition_variable slotFreed;
  std::array<bool, kMaxSenderThreads> busy{};
  void FreeSlot(int n);
  std::vector<int> BusySlots();

  // Finger timing.
  std::atomic<bool> fingerRunning{false};
  std::atomic<std::int64_t> lastFingerRun{0};

  // The program's share of the dial-up line (null: none joined).
  RasShare* dialUp = nullptr;

  // The name server's port (53; a unit test may use its own).
  std::uint16_t dnsPort = 53;
  // Host name lookups (a unit test may play the name service).
  std::function<std::optional<std::uint32_t>(std::string_view host, int* err)> resolver =
      [](std::string_view host, int* err) { return platform::net::Resolve(host, err); };

  bool Stopping() const { return end.load(); }
};

// Looks a host name up, up to 4 times 1 s apart while the name service
// reports a temporary failure; *err (may be null) is the last failure.
std::optional<std::uint32_t> ResolveHost(SenderContext& ctx, std::string_view host, int* err);
// The failure means the name has no address (or the service stayed busy):
// "No IP address found"; anything else is logged with its code.
bool NoSuchHost(int err);

}  // namespace qor::transports::smtpsend
