/*
 * Moves mail from the outbound folder to delivery threads. One queue thread repeats passes: each
 * lists the folder once, deletes orphaned data files, counts the mail that is ready and then
 * decides whether to dial, start a finger run and dispatch. Dispatch splits .RCP envelopes into
 * domain files and gives each domain file to a numbered slot, whose busy mark is guarded by
 * ctx_.slotMu. Keys reach the queue thread through the run-now flag and the sendNow event.
 * Shutdown sets the end flag, wakes the waits and joins the queue thread before the threads it
 * starts.
 */
#include "transports/smtpsend/sender.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <unordered_set>

#include "platform/clock/clock.h"
#include "platform/console/console.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/profile/profile.h"
#include "platform/ui/ui.h"
#include "transports/common/pairs.h"
#include "transports/common/ras_share.h"
#include "transports/common/service.h"
#include "platform/text/text.h"
#include "transports/smtpsend/delivery.h"
#include "transports/smtpsend/finger.h"
#include "transports/smtpsend/schedule.h"
#include "transports/smtpsend/splitter.h"

namespace qor::transports::smtpsend {

namespace clk = platform::clock;
namespace con = platform::console;
namespace fs = platform::fs;

namespace {

constexpr int kQueue = send_index::kQueue;
constexpr int kMain = send_index::kMain;
constexpr std::int64_t kPassWaitMs = 15000;
// Used after a failed dial or a ServiceExit. A failed dial waits inside QueuePass, and QueueThread
// then adds its own wait, so outside a pause window the next try comes after 30 + 15 = 45 seconds
// unless sendNow ends a wait early.
constexpr std::int64_t kErrorWaitMs = 30000;

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The result holds at most 2047 characters; vsnprintf cuts a longer one, its final newline
// included.
std::string Printf(const char* format, ...) {
  char buf[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

}  // namespace

// The last finger run is set to the start time, so the first timed run comes a whole interval
// after the program starts, not at once.
Sender::Sender(const Settings& settings, ServiceLog* log, RasShare* dialUp) : ctx_(settings, log) {
  ctx_.dialUp = dialUp;
  for (int i = 0; i < kMaxSenderThreads; ++i) slots_[static_cast<std::size_t>(i)].number = i;
  fingerSlot_.number = send_index::kFinger;
  ctx_.lastFingerRun.store(clk::Now());
}

// The threads use ctx_ and the slots, and destroying a std::thread that is still joinable ends the
// program, so all must be joined before the members go.
Sender::~Sender() { Stop(); }

// Sorts names by extension without regard to case. An .RCP file still has to be split, while
// another .R* file is ready for a slot; both protect the .DAT file of the same base from the
// orphan check.
QueueListing ListQueue(const std::string& dir) {
  QueueListing q;
  // Names only: a stat of each of a long queue's files would hold back the
  // first delivery.
  for (fs::DirEntry& e : fs::FindNames(dir, "*")) {
    if (e.is_directory) continue;
    std::string upper = platform::text::UpperAscii(e.name);
    if (fs::WildcardMatch("*.DAT", e.name)) {
      q.dataFiles.push_back(e.name);
    } else if (fs::WildcardMatch("*.R*", e.name)) {
      q.envelopeBases.insert(platform::text::UpperAscii(PairBaseName(e.name)));
      (platform::text::EndsWithNoCase(e.name, ".RCP") ? q.envelopes : q.domainFiles).push_back(e.name);
    }
    // Comes last because it moves the name away, which the lists above still had to copy.
    q.names.emplace(std::move(upper), std::move(e.name));
  }
  return q;
}

// Looks the derived name up in upper case and returns the stored spelling, which matters on a
// case-sensitive file system. A name that was not listed is returned as derived, so opening it
// reports the missing file.
std::string QueueListing::DataFileOf(const std::string& dir, const std::string& envelope) const {
  std::string name = DataFileOfEnvelope(envelope);
  auto it = names.find(platform::text::UpperAscii(name));
  return fs::Join(dir, it != names.end() ? it->second : name);
}

int Sender::DeleteOrphanDat() {
  QueueListing q = ListQueue(ctx_.settings.sndDir);
  return DeleteOrphanDat(q);
}

// Works in two steps: data files without an envelope in the first listing are candidates, and just
// those still without one in a fresh listing are deleted.
int Sender::DeleteOrphanDat(QueueListing& q) {
  const std::string& dir = ctx_.settings.sndDir;
  std::vector<std::string> orphans;
  for (const std::string& name : q.dataFiles) {
    if (!q.envelopeBases.contains(platform::text::UpperAscii(PairBaseName(name)))) orphans.push_back(name);
  }
  if (orphans.empty()) return 0;
  // One listing can miss an envelope made while it ran and still show the
  // data file written after it (the engine names the envelope first). A
  // second look at the envelopes, only when the first found orphans, sees it.
  std::unordered_set<std::string> bases;
  for (const fs::DirEntry& e : fs::FindFiles(dir, "*.R*")) {
    if (!e.is_directory) bases.insert(platform::text::UpperAscii(PairBaseName(e.name)));
  }
  int deleted = 0;
  for (const std::string& name : orphans) {
    if (bases.contains(platform::text::UpperAscii(PairBaseName(name)))) continue;
    std::string path = fs::Join(dir, name);
    ctx_.log.PrintF(kQueue, 3, "Deleting old .DAT file: %s", platform::display::DisplayPath(path).c_str());
    FileDelete(ctx_.log, kQueue, path);
    // Keeps the listing in step with the folder for the rest of the pass; q.dataFiles is left as
    // it was.
    q.names.erase(platform::text::UpperAscii(name));
    ++deleted;
  }
  if (deleted > 0) ctx_.log.PrintF(kQueue, 0, " %d old .DAT file deleted", deleted);
  return deleted;
}

int Sender::CountQueuedFiles() {
  QueueListing q = ListQueue(ctx_.settings.sndDir);
  return CountQueuedFiles(q);
}

// The exclusive open is a probe, closed again in each round. A data file still being written, or
// held open by a running delivery, fails it and does not count towards the threshold.
int Sender::CountQueuedFiles(const QueueListing& q, int atMost) {
  const std::string& dir = ctx_.settings.sndDir;
  int n = 0;
  for (const std::vector<std::string>* list : {&q.envelopes, &q.domainFiles}) {
    for (const std::string& name : *list) {
      if (n >= atMost) return n;
      // A data file the listing did not show is missing: not counted.
      if (!q.names.contains(platform::text::UpperAscii(DataFileOfEnvelope(name)))) continue;
      fs::File data;
      if (fs::Open(q.DataFileOf(dir, name), fs::Access::kRead, fs::Share::kDenyAll,
                   fs::Disposition::kOpenExisting, &data) == fs::kOk) {
        ++n;
      }
    }
  }
  return n;
}

// A pending run-now request wins over the timer. Otherwise the run is due at exactly 0 seconds
// left: with a 10 minute interval and a last run at 1000, the time 1599 leaves 1 and 1600 leaves
// 0. A negative result means the interval is zero and no timed run comes.
bool Sender::FingerDue(int index) {
  if (ctx_.runNow.exchange(false)) return true;
  std::int64_t now = clk::Now();
  std::int64_t left =
      FingerSecondsLeft(ctx_.settings, clk::ToLocal(now), now, ctx_.lastFingerRun.load());
  if (left < 0) return false;
  ctx_.log.PrintF(index, 5, " %d seconds until next finger", static_cast<int>(left));
  return left == 0;
}

// True means the pass may go on: no dial-up is configured, the line is already up, or dialling did
// not report one of the three failures below.
bool Sender::DialIfNeeded() {
  const Settings& s = ctx_.settings;
  if (!s.DialupConfigured()) return true;
  // No share: as one not initialised.
  RasShare none;
  RasShare& ras = ctx_.dialUp != nullptr ? *ctx_.dialUp : none;
  ras.TouchIdle();
  if (ras.IsConnected()) return true;
  ctx_.log.PrintF(kQueue, 0, "Connecting to: %s", s.rasEntry.c_str());
  switch (ras.DialShared()) {
    case kRasUp:
      ras.TouchIdle();
      return true;
    case kRasNotInitialised:
      ctx_.log.PrintF(kQueue, 0, "Connect error: Trouble with ras library");
      return false;
    case kRasNoDialMutex:
      ctx_.log.PrintF(kQueue, 0, "Connect error: Internal mutex error");
      return false;
    case kRasDialFailed:
      ctx_.log.PrintF(kQueue, 0, "Connect error: %s", ras.ErrorText().c_str());
      return false;
    default:
      return true;
  }
}

// At most one finger run exists at a time. A finished thread stays joinable, so it is joined
// before finger_ is assigned again; fingerDone_ tells whether that join would hold up the queue
// thread.
void Sender::StartFinger() {
  if (finger_.joinable()) {
    if (!fingerDone_.load()) return;   // the busy run goes on alone
    finger_.join();
  }
  // Cleared before the thread starts. Cleared afterwards, it could overwrite the true of a very
  // quick run, and later runs would be refused as busy.
  fingerDone_.store(false);
  try {
    finger_ = std::thread([this] {
      FingerThread(ctx_, fingerSlot_);
      fingerDone_.store(true);
    });
  } catch (const std::system_error&) {
    fingerDone_.store(true);
    ctx_.log.PrintF(kQueue, 0, "Create Finger Thread Failed");
  }
}

// Goes on when enough mail is ready, a key asked for it, or the timer is due. With a threshold of
// 5, three ready files alone return false and five go on. A failed dial also returns true, though
// nothing was dispatched.
bool Sender::QueuePass() {
  const Settings& s = ctx_.settings;
  // The pass lists the folder once; every step works from that listing.
  QueueListing q = ListQueue(s.sndDir);
  DeleteOrphanDat(q);
  ctx_.log.PrintF(kQueue, 5, "Checking for mail to send");
  // Only the level-5 line shows the whole count; the threshold needs no more
  // than itself.
  int n = CountQueuedFiles(q, ctx_.log.Enabled(5) ? INT_MAX : std::max(s.immediateSend, 0));
  ctx_.log.PrintF(kQueue, 5, "Files in outbound queue %d (%d)", n, s.immediateSend);
  // Decided once: FingerDue logs, and takes the run-now flag itself.
  bool fingerDue = (s.FingerOn() || s.DialupConfigured()) && FingerDue(kQueue);
  // FingerDue is skipped when neither finger nor dial-up is configured, so the flag may still be
  // set here. If FingerDue took it, fingerDue is already true.
  bool runNow = ctx_.runNow.exchange(false);
  if (n < s.immediateSend && !runNow && !fingerDue) return false;
  if (!DialIfNeeded()) {
    ctx_.log.PrintF(kQueue, 0, "Error dialing");
    ctx_.sendNow.Wait(kErrorWaitMs);
    return true;
  }
  // With dial-up but no finger command the timer still triggers send passes. No finger thread runs
  // then, so the interval is restarted here.
  if (!s.FingerOn()) {
    ctx_.lastFingerRun.store(clk::Now());
  } else if (fingerDue || runNow) {
    StartFinger();
  }
  DispatchQueue(q);
  return true;
}

// The caller has marked slot n busy and must free it again when this returns false. On success the
// open files stay in the slot for the delivery thread.
bool Sender::StartDelivery(int n, const std::string& path, const std::string& dataPath) {
  SenderSlot& slot = slots_[static_cast<std::size_t>(n)];
  std::thread& thread = deliveries_[static_cast<std::size_t>(n)];
  // Assigning to a joinable std::thread ends the program. Joining before the slot is filled also
  // makes sure the previous thread no longer uses its fields.
  if (thread.joinable()) thread.join();   // its delivery has freed the slot
  slot.envelopePath = path;
  slot.dataPath = dataPath;
  // The exclusive open serves as the lock on the envelope: it is held during the delivery, so a
  // later pass that lists the same file fails here.
  if (fs::Open(path, fs::Access::kRead, fs::Share::kDenyAll, fs::Disposition::kOpenExisting,
               &slot.envelope) != fs::kOk) {
    return false;   // another delivery has it
  }
  // Other readers are allowed, so several slots can have the same data file open at once.
  if (fs::Open(slot.dataPath, fs::Access::kRead, fs::Share::kDenyWrite,
               fs::Disposition::kOpenExisting, &slot.data) != fs::kOk) {
    LogSystemError(ctx_.log, kQueue, 0);
    ctx_.log.PrintF(kQueue, 0, "Could not open DAT file: %s", platform::display::DisplayPath(slot.dataPath).c_str());
    slot.envelope.Close();
    // The envelope is removed just when its data file is gone. If the data file exists but cannot
    // be opened now, the envelope stays for a later pass. It was closed above because its
    // exclusive open could block the removal.
    if (!fs::Exists(slot.dataPath)) {
      fs::Remove(path);
      ctx_.log.PrintF(kQueue, 0, "No DAT, file removing RCP file: %s", platform::display::DisplayPath(path).c_str());
    }
    return false;
  }
  ctx_.log.PrintF(kQueue, 3, "Sending mail file %s", platform::display::DisplayPath(path).c_str());
  try {
    thread = std::thread([this, &slot] { DeliveryThread(ctx_, slot); });
  } catch (const std::system_error&) {
    ctx_.log.PrintF(kQueue, 0, "Create Worker Thread Failed");
    // Releases the envelope, so that a later pass can open it again.
    slot.CloseFiles();
    return false;
  }
  return true;
}

void Sender::DispatchQueue() {
  QueueListing q = ListQueue(ctx_.settings.sndDir);
  DispatchQueue(q);
}

// Finding a slot and marking it busy happen under one lock, so two callers cannot get the same
// number.
int Sender::TakeFreeSlot() {
  // Waits until a delivery frees its slot (or the program stops).
  std::unique_lock<std::mutex> lock(ctx_.slotMu);
  int n = -1;
  auto findFree = [&] {
    for (int i = 0; i < ctx_.settings.senderThreads; ++i) {
      if (!ctx_.busy[static_cast<std::size_t>(i)]) {
        n = i;
        return true;
      }
    }
    return ctx_.Stopping();
  };
  while (!findFree()) {
    clk::Current().WaitUntil(ctx_.slotFreed, lock, clk::MonotonicMillis() + 60000, findFree);
  }
  // The wait also ends on stopping, with n still -1, so this test must come before n is used as an
  // index.
  if (ctx_.Stopping()) return -1;
  ctx_.busy[static_cast<std::size_t>(n)] = true;
  return n;
}

// Gives -1 both when stopping and when all slots are busy; the dispatcher tells the two apart by
// asking Stopping().
int Sender::TryTakeFreeSlot() {
  std::lock_guard<std::mutex> lock(ctx_.slotMu);
  if (ctx_.Stopping()) return -1;
  for (int i = 0; i < ctx_.settings.senderThreads; ++i) {
    if (!ctx_.busy[static_cast<std::size_t>(i)]) {
      ctx_.busy[static_cast<std::size_t>(i)] = true;
      return i;
    }
  }
  return -1;
}

// Alternates between splitting and handing out. With two slots and five domain files, two start at
// once and three stay pending while envelopes are split; the last call waits for slots for the
// rest. It returns when the last file is handed over, not when it is delivered.
void Sender::DispatchQueue(QueueListing& q) {
  const std::string& dir = ctx_.settings.sndDir;
  // Deliveries start as soon as there is a domain file and a free slot: the
  // first message of a long queue leaves while the rest is still split.
  std::deque<std::string> pending(q.domainFiles.begin(), q.domainFiles.end());
  // Hands pending files to free slots, waiting for one only when asked.
  // False once the program stops.
  auto dispatch = [&](bool wait) {
    while (!pending.empty()) {
      int n = wait ? TakeFreeSlot() : TryTakeFreeSlot();
      // With all slots busy this gives true, so splitting goes on and the files stay pending; it
      // gives false once the program stops.
      if (n < 0) return !ctx_.Stopping();
      std::string name = std::move(pending.front());
      pending.pop_front();
      // No thread was started, so the slot is freed here. The name has left pending; if its file
      // is still in the folder, a later pass lists it again.
      if (!StartDelivery(n, fs::Join(dir, name), q.DataFileOf(dir, name))) ctx_.FreeSlot(n);
    }
    return true;
  };
  if (!dispatch(false)) return;
  for (const std::string& name : q.envelopes) {
    if (ctx_.Stopping()) return;
    std::string path = fs::Join(dir, name);
    ctx_.log.PrintF(kQueue, 0, "Found RCP file %s", platform::display::DisplayPath(path).c_str());
    std::vector<std::string> created;
    SplitRcpByDomain(ctx_, path, kQueue, &created, &q.names);
    // The splitter reports paths, while pending holds bare names that dispatch joins with the
    // folder.
    for (const std::string& made : created) pending.push_back(fs::BaseName(made));
    if (!dispatch(false)) return;
  }
  dispatch(true);
}

// The pause is checked after a pass, so one pass runs even when the program starts inside the
// window. For a window of 22:00 to 06:00, 23:30 gives 390 minutes, a wait of 23400000 ms. A key
// that sets sendNow ends it early, and after that pass the remaining pause is worked out afresh.
void Sender::QueueThread() {
  const Settings& s = ctx_.settings;
  while (!ctx_.Stopping()) {
    try {
      QueuePass();
      if (ctx_.Stopping()) break;
      int m = PauseMinutesLeft(s.pauseStart, s.pauseEnd, clk::LocalNow());
      if (m <= 0) {
        ctx_.sendNow.Wait(kPassWaitMs);
      } else {
        ctx_.log.PrintF(kQueue, 2, "Pausing for %d minutes", m);
        ctx_.sendNow.Wait(static_cast<std::int64_t>(m) * 60000);
        ctx_.log.PrintF(kQueue, 4, "I'm back!");
      }
    } catch (const ServiceExit& exit) {
      LogServiceExit(ctx_.log, exit);
      ctx_.sendNow.Wait(kErrorWaitMs);
    }
  }
}

void Sender::StartQueueThread() {
  queue_ = std::thread([this] { QueueThread(); });
}

void Sender::OnKey(int key) {
  const Settings& s = ctx_.settings;
  switch (key) {
    case '\r':
    case '\n':
    case 'N':
      // The flag is set before the event, so the woken queue thread finds it.
      ctx_.runNow.store(true);
      ctx_.sendNow.Set();
      break;
    case con::kEsc:
    case 'Q':
      ctx_.log.PrintF(kMain, 0, "Exit by user");
      // Just the flag is set here; waking and joining the threads is left to Stop().
      ctx_.end.store(true);
      break;
    case 'I': {
      std::string t;
      t += Printf("\nIni file:        %s\n", s.iniFile.c_str());
      t += Printf("Max sockets:     %d\n", s.senderThreads);
      t += Printf("Dir:             %s\n", s.dir.c_str());
      t += Printf("Dir Sender:      %s\n", s.sndDir.c_str());
      t += Printf("Local host:      %s\n", s.localHost.c_str());
      t += Printf("Local IP:        %s\n", s.localIp.c_str());
      t += Printf("Mailserver IP:   %s\n", s.mailServIp.c_str());
      t += Printf("Mailserver Port: %d\n", s.sndIpPort);
      t += Printf("Nameserver IP:   %s\n", s.nameServer.c_str());
      t += Printf("Timeout:         %d\n", s.timeout);
      t += Printf("Retries:         %d\n", s.sendRetries);
      t += Printf("Debug:           %d\n", s.debug);
      if (s.FingerOn()) {
        t += Printf("Finger address:  %s\n", s.fingerHost.c_str());
        t += Printf("Finger command:  %s\n", s.fingerCmd.c_str());
        t += Printf("Finger port:     %s\n", s.fingerPort.c_str());
        t += Printf("Finger interval: %d\n", s.fingerInt);
        t += "Office hours\n";
        t += Printf("Start:           %d\n", s.officeStart);
        t += Printf("End:             %d\n", s.officeEnd);
        t += Printf("Interval:        %d\n", s.officeInt);
      }
      con::Write(t);
      break;
    }
    case 'U': {
      std::string t = "Used threads:\n";
      for (int n : ctx_.BusySlots()) t += Printf("   Thread %d\n", n);
      con::Write(t);
      break;
    }
    default:
      break;
  }
}

// The queue thread is joined first because it creates the delivery and finger threads; after that
// no new one can appear. The joinable tests let the destructor repeat the joins after an explicit
// call.
void Sender::Stop() {
  ctx_.end.store(true);
  ctx_.sendNow.Close();
  {
    // The empty lock closes a gap: a waiter that has checked for stopping but is not yet asleep
    // holds this mutex. Without it the notification could come too early and the wait run on to
    // its 60 second limit.
    std::lock_guard<std::mutex> lock(ctx_.slotMu);
  }
  ctx_.slotFreed.notify_all();
  if (queue_.joinable()) queue_.join();
  for (std::thread& t : deliveries_) {
    if (t.joinable()) t.join();
  }
  if (finger_.joinable()) finger_.join();
}

}  // namespace qor::transports::smtpsend
