#include "transports/smtprecv/server.h"

#include <cstdio>
#include <exception>
#include <unordered_set>
#include <system_error>

#include "platform/clock/clock.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "transports/common/service.h"
#include "platform/text/text.h"

namespace qor::transports::smtprecv {
namespace {

namespace net = platform::net;
namespace fs = platform::fs;
constexpr int kListenerIndex = recv_index::kListener;
constexpr int kMainIndex = recv_index::kMain;

// A folder beside the inbound directory: temporary files made there do not
// take the inbound directory's lock, which its readers and every publish
// need. The inbound directory itself when that folder cannot be had on the
// same file system (a publish must be a rename).
std::string MakeTempDir(const std::string& srvDir) {
  std::string base = srvDir;
  while (base.size() > 1 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  std::string temp = base + ".TMP";
  if (fs::BaseName(base).empty() || fs::MakeDirectory(temp) != fs::kOk ||
      !fs::SameFileSystem(temp, srvDir)) {
    return srvDir;
  }
  // The slots' folders apart on the disk: each slot's new files then search
  // an inode group of their own, not one that the inbound pairs removed
  // from IN have filled with recently freed inodes. Only a hint.
  fs::SpreadSubdirectories(temp);
  return temp;
}

std::string SlotFolderName(int slot) {
  char name[16];
  std::snprintf(name, sizeof name, "%02d", slot);
  return name;
}

// Accept errors that say nothing about the listening socket itself.
bool TransientAcceptError(int err) {
  return err == net::kConnAborted || err == net::kTooManySockets || err == net::kInterrupted;
}

}  // namespace

SmtpServer::SmtpServer(ServiceLog& log, const SmtpSettings& settings, platform::kernel::Event& restartEvent,
                       std::function<void()> keepLineUp, AcceptFunction accept)
    : log_(log),
      settings_(settings),
      restartEvent_(restartEvent),
      keepLineUp_(std::move(keepLineUp)),
      accept_(accept ? std::move(accept) : AcceptFunction(net::Accept)),
      dirSync_(settings.srvDir),
      random_(static_cast<std::mt19937::result_type>(platform::clock::Current().NowMillis())) {
  context_.log = &log_;
  context_.settings = &settings_;
  context_.tempDir = MakeTempDir(settings_.srvDir);
  context_.endFlag = &end_;
  context_.namingLock = &namingLock_;
  context_.draw = [this] { return static_cast<unsigned>(random_()); };
  context_.dirSync = &dirSync_;
  context_.envelopeSyncs = envelopeSyncSlots_.data();
  context_.slotTempDirs = slotTempDirs_.data();
  context_.failures = &failures_;
  context_.restartNetwork = [this] { restartEvent_.Set(); };
  context_.keepLineUp = keepLineUp_;
}

SmtpServer::~SmtpServer() { StopNetwork(); }

bool SmtpServer::TakeRunLock() {
  if (runLock_.IsOpen()) return true;
  const std::string lockDir = context_.tempDir != settings_.srvDir ? context_.tempDir : settings_.dir;
  return fs::Open(fs::Join(lockDir, "SMTPRECV.RUN"), fs::Access::kReadWrite, fs::Share::kDenyAll,
                  fs::Disposition::kOpenAlways, &runLock_) == fs::kOk;
}

int SmtpServer::SweepLeftovers() {
  constexpr std::int64_t kStaleSeconds = 60;
  // A lone data file this old is no publish in progress: the envelope's
  // rename follows the data file's within moments.
  constexpr std::int64_t kLoneSeconds = 10;
  // Every server on this inbound directory holds the lock while it runs, and
  // the system drops it when one dies: taken, no one else is publishing.
  const bool alone = TakeRunLock();
  std::int64_t now = platform::clock::Now();
  int removed = 0;
  auto remove = [&](const std::string& dir, const fs::DirEntry& e) {
    std::string path = fs::Join(dir, e.name);
    if (fs::Remove(path) == fs::kOk) {
      log_.PrintF(kMainIndex, 1, "Removed leftover file: %s", platform::display::DisplayPath(path).c_str());
      ++removed;
    }
  };
  std::vector<std::string> tempDirs = {context_.tempDir};
  for (int i = 0; i < kMaxSlots && context_.tempDir != settings_.srvDir; ++i) {
    std::string own = fs::Join(context_.tempDir, SlotFolderName(i));
    if (fs::IsDirectory(own)) tempDirs.push_back(own);
  }
  if (context_.tempDir != settings_.srvDir) tempDirs.push_back(settings_.srvDir);   // an older run's
  for (const std::string& dir : tempDirs) {
    for (const char* pattern : {"RCP*.TMP", "DAT*.TMP"}) {
      for (const fs::DirEntry& e : fs::FindFiles(dir, pattern)) {
        if (!e.is_directory && (alone || now - e.mtime > kStaleSeconds)) remove(dir, e);
      }
    }
  }
  // Bases of the envelopes, upper-cased: one look per data file.
  std::unordered_set<std::string> envelopes;
  for (const fs::DirEntry& e : fs::FindFiles(settings_.srvDir, "QOR_*.RCP")) {
    envelopes.insert(platform::text::UpperAscii(e.name.substr(0, e.name.size() - 4)));
  }
  auto hasEnvelope = [&](const std::string& dataName) {
    return envelopes.contains(platform::text::UpperAscii(dataName.substr(0, dataName.size() - 4)));
  };
  for (const fs::DirEntry& e : fs::FindFiles(settings_.srvDir, "QOR_*.DAT")) {
    if (!e.is_directory && (alone || now - e.mtime > kLoneSeconds) && !hasEnvelope(e.name)) {
      remove(settings_.srvDir, e);
    }
  }
  return removed;
}

NetworkStart SmtpServer::StartNetwork() {
  std::optional<std::uint32_t> ip = ParseLocalIp(settings_.localIp);
  if (!ip) return NetworkStart::kBadLocalAddress;
  log_.PrintF(kMainIndex, 0, "Winsock version %d.%d found", 1, 1);
  log_.PrintF(kMainIndex, 0, "\"%s\"", "BSD sockets");
  net::Address local;
  local.ip = *ip;
  local.port = static_cast<std::uint16_t>(settings_.port);
  int err = 0;
  listener_ = net::Listen(local, 64, &err);
  if (!listener_.IsOpen()) {
    LogWinsockError(log_, kMainIndex, err);
    log_.PrintF(kMainIndex, 0, "Local address: %u.%u.%u.%u", (*ip >> 24) & 0xff, (*ip >> 16) & 0xff,
             (*ip >> 8) & 0xff, *ip & 0xff);
    return NetworkStart::kFailed;
  }
  return NetworkStart::kOk;
}

bool SmtpServer::StartListener() {
  end_ = false;
  // Every slot's thread exists before the first connection: a connection
  // is served by a thread that is already waiting for it.
  for (int i = 0; i < settings_.serverThreads; ++i) {
    Slot& slot = slots_[i];
    if (slot.thread.joinable()) continue;
    try {
      // The slots' folders are named by slot only: they are the run lock
      // holder's. Another server on this inbound directory writes its
      // temporaries beside them, as before there were folders, so that
      // neither one meets the other's names (a slot holds its next files
      // open while idle).
      if (slotTempDirs_[i].empty() && context_.tempDir != settings_.srvDir && TakeRunLock()) {
        std::string own = fs::Join(context_.tempDir, SlotFolderName(i));
        if (fs::MakeDirectory(own) == fs::kOk) slotTempDirs_[i] = own;
      }
      if (!envelopeSyncs_[i]) {
        envelopeSyncs_[i] = std::make_unique<BackgroundSync>();
        envelopeSyncSlots_[i] = envelopeSyncs_[i].get();
      }
      slot.thread = std::thread(&SmtpServer::SlotThread, this, i);
    } catch (const std::system_error&) {
      log_.PrintF(kListenerIndex, 0, "Create Worker Thread Failed");
      return false;
    }
  }
  try {
    listenerThread_ = std::thread(&SmtpServer::ListenerLoop, this);
  } catch (const std::system_error&) {
    log_.PrintF(kListenerIndex, 0, "Create Listner Thread Failed");
    return false;
  }
  return true;
}

int SmtpServer::WaitFreeSlot() {
  std::unique_lock<std::mutex> lock(slotsMu_);
  auto freeSlot = [&] {
    for (int i = 0; i < settings_.serverThreads; ++i) {
      if (!slots_[i].busy) return i;
    }
    return -1;
  };
  for (;;) {
    if (end_) return -1;
    if (int slot = freeSlot(); slot >= 0) return slot;
    // Woken when a connection ends; the time-out only bounds a missed wake.
    platform::clock::Current().WaitUntil(slotFreed_, lock, platform::clock::MonotonicMillis() + 100,
                                         [&] { return end_ || freeSlot() >= 0; });
  }
}

void SmtpServer::ListenerLoop() {
  while (!end_) {
    int slot = WaitFreeSlot();
    if (slot < 0) break;
    net::Address peer;
    int err = 0;
    net::Socket socket = accept_(listener_, &peer, &err);
    if (!socket.IsOpen()) {
      if (end_) break;
      if (TransientAcceptError(err)) {
        log_.PrintF(kListenerIndex, 3, "Accept failed for one connection (%d), going on", err);
        // Out of descriptors: give the connections a moment to close some.
        if (err == net::kTooManySockets) platform::clock::Sleep(100);
        continue;
      }
      LogWinsockError(log_, kListenerIndex, err);
      log_.PrintF(kListenerIndex, 0, "Accept Failed!");
      restartEvent_.Set();
      break;
    }
    std::unique_lock<std::mutex> lock(slotsMu_);
    if (end_) break;
    if (settings_.maxPerAddress > 0 && HeldBy(peer.ip) >= settings_.maxPerAddress) {
      // The other slots stay for other clients; this one is told so at once.
      lock.unlock();
      log_.PrintF(kListenerIndex, 3, "Too many connections from %s", peer.IpText().c_str());
      socket.SendAll("421 Too many connections from your address\r\n", 1000);
      socket.Close();
      continue;
    }
    Slot& s = slots_[slot];
    s.socket = std::move(socket);
    s.peer = peer;
    s.busy = true;
    s.handedOver = true;
    lock.unlock();
    s.work.notify_one();
    log_.PrintF(kListenerIndex, 3, "New connection accepted");
  }
}

int SmtpServer::HeldBy(std::uint32_t ip) const {
  int held = 0;
  for (int i = 0; i < settings_.serverThreads; ++i) {
    if (slots_[i].busy && slots_[i].peer.ip == ip) ++held;
  }
  return held;
}

void SmtpServer::SlotThread(int slot) {
  Slot& s = slots_[slot];
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(slotsMu_);
      s.work.wait(lock, [&] { return s.handedOver || end_; });
      if (!s.handedOver) return;
      s.handedOver = false;
    }
    Serve(slot);
  }
}

void SmtpServer::Serve(int slot) {
  Slot& s = slots_[slot];
  s.socket.SetLinger(1);
  SocketStream stream(s.socket, static_cast<std::int64_t>(settings_.timeoutSeconds) * 1000);
  try {
    RunSmtpSession(slot, stream, s.peer, context_);
  } catch (const ServiceExit& e) {
    LogServiceExit(log_, e);
  } catch (const std::exception&) {
    log_.PrintF(slot, 0, "Thread %d ended by error", slot);
  }
  // Closing may linger up to a second for unsent bytes; do it outside the
  // lock the listener and the stop need.
  net::Socket done;
  {
    std::lock_guard<std::mutex> lock(slotsMu_);
    done = std::move(s.socket);
  }
  done.Close();
  {
    // Under the lock, so that the listener cannot miss the wake between its
    // look at the slots and its wait.
    std::lock_guard<std::mutex> lock(slotsMu_);
    s.busy = false;
  }
  slotFreed_.notify_all();
}

void SmtpServer::StopNetwork() {
  end_ = true;
  {
    std::lock_guard<std::mutex> lock(slotsMu_);
    listener_.Shutdown();
    // Only the reading side: a connection that is storing a message still
    // sends its reply before it sees the end, so no client sends a stored
    // message again.
    for (Slot& s : slots_) {
      if (s.busy) s.socket.ShutdownRead();
    }
  }
  slotFreed_.notify_all();
  for (Slot& s : slots_) s.work.notify_all();
  if (listenerThread_.joinable()) listenerThread_.join();
  for (Slot& s : slots_) {
    std::thread t;
    {
      std::lock_guard<std::mutex> lock(slotsMu_);
      t = std::move(s.thread);
    }
    if (t.joinable()) t.join();
  }
  // No slot's next message comes before a start: its files go.
  for (const std::unique_ptr<BackgroundSync>& helper : envelopeSyncs_) {
    if (helper) helper->DropPrepared();
  }
  listener_.Close();
}

NetworkStart SmtpServer::RestartNetwork() {
  StopNetwork();
  log_.PrintF(kMainIndex, 0, "Cleaning up");
  platform::clock::Sleep(500);
  platform::clock::Sleep(1500);
  end_ = false;
  failures_.Reset();
  NetworkStart started = StartNetwork();
  if (started != NetworkStart::kOk) return started;
  if (!StartListener()) return NetworkStart::kNoListener;
  return NetworkStart::kOk;
}

std::vector<int> SmtpServer::BusySlots() const {
  std::vector<int> busy;
  for (int i = 0; i < settings_.serverThreads; ++i) {
    if (slots_[i].busy) busy.push_back(i);
  }
  return busy;
}

}  // namespace qor::transports::smtprecv
