// The sender's work: the queue thread with its pause window, the dispatch to
// delivery slots, and the console keys.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "transports/smtpsend/context.h"
#include "transports/smtpsend/splitter.h"

namespace qor::transports::smtpsend {

// What one listing of the outbound folder showed, by kind.
struct QueueListing {
  std::vector<std::string> dataFiles;     // *.DAT
  std::vector<std::string> envelopes;     // *.RCP
  std::vector<std::string> domainFiles;   // the other *.R*
  std::unordered_set<std::string> envelopeBases;   // upper-cased bases of every *.R*
  FolderNames names;                      // every file: upper-cased -> as stored

  // The data file of an envelope in dir, spelled as stored when listed.
  std::string DataFileOf(const std::string& dir, const std::string& envelope) const;
};
QueueListing ListQueue(const std::string& dir);

class Sender {
 public:
  // log: the program's log (none: the context's own). dialUp: the
  // program's share of the dial-up line, when one is joined.
  explicit Sender(const Settings& settings, ServiceLog* log = nullptr, RasShare* dialUp = nullptr);
  ~Sender();
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  SenderContext& Context() { return ctx_; }

  // One queue pass as the queue thread runs it (orphans, count, and when due
  // the dial-up, finger start and dispatch). Returns true when a pass ran.
  bool QueuePass();
  // Files removed: .DAT files with no <base>.R* beside them.
  int DeleteOrphanDat();
  int DeleteOrphanDat(QueueListing& listing);
  // Envelopes whose data file opens exclusively at this moment.
  int CountQueuedFiles();
  // Counting stops at atMost: a caller that only compares the count with a
  // threshold need not try every data file of a long queue.
  int CountQueuedFiles(const QueueListing& listing, int atMost = INT_MAX);
  // Splits every .RCP and hands every .Rnn to a free delivery slot, each as
  // soon as it is written and a slot is free; waits for a slot at the end.
  void DispatchQueue();
  void DispatchQueue(QueueListing& listing);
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
  // A free slot, marked busy; waits while all are busy. -1 when stopping.
  int TakeFreeSlot();
  // The same without waiting: -1 while all are busy.
  int TryTakeFreeSlot();
  bool StartDelivery(int slot, const std::string& path, const std::string& dataPath);

  SenderContext ctx_;
  std::array<SenderSlot, kMaxSenderThreads> slots_;
  std::array<std::thread, kMaxSenderThreads> deliveries_;
  SenderSlot fingerSlot_;
  std::thread finger_;
  std::atomic<bool> fingerDone_{true};
  std::thread queue_;
};

}  // namespace qor::transports::smtpsend
