// The sender's work: the queue thread with its pause window, the dispatch to
// delivery slots, and the console keys.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <thread>

#include "transports/smtpsend/context.h"

namespace qor::transports::smtpsend {

class Sender {
 public:
  explicit Sender(const Settings& settings);
  ~Sender();
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  SenderContext& Context() { return ctx_; }

  // One queue pass as the queue thread runs it (orphans, count, and when due
  // the dial-up, finger start and dispatch). Returns true when a pass ran.
  bool QueuePass();
  // Files removed: .DAT files with no <base>.R* beside them.
  int DeleteOrphanDat();
  // Envelopes whose data file opens exclusively at this moment.
  int CountQueuedFiles();
  // Splits every .RCP and hands every .Rnn to a free delivery slot, waiting
  // for one while all are busy.
  void DispatchQueue();
  // True when a finger run (and with dial-up a send pass) is due; takes the
  // run-now flag.
  bool FingerDue(int index);

  // The queue thread; stopped and joined by Stop().
  void StartQueueThread();
  // A key of the console (upper-cased by the caller).
  void OnKey(int key);
  // Ends every thread: sets the end flag, wakes every wait, joins.
  void Stop();

 private:
  void QueueThread();
  bool DialIfNeeded();
  void StartFinger();
  bool StartDelivery(int slot, const std::string& path);

  SenderContext ctx_;
  std::array<SenderSlot, kMaxSenderThreads> slots_;
  std::array<std::thread, kMaxSenderThreads> deliveries_;
  SenderSlot fingerSlot_;
  std::thread finger_;
  std::atomic<bool> fingerDone_{true};
  std::thread queue_;
};

}  // namespace qor::transports::smtpsend
