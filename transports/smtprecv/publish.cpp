#include "transports/smtprecv/publish.h"

#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "transports/common/pairs.h"
#include "transports/common/service.h"

namespace qor::transports::smtprecv {

namespace fs = platform::fs;

SharedDirectorySync::SharedDirectorySync(std::string dir, SyncFunction sync)
    : dir_(std::move(dir)),
      sync_(sync ? std::move(sync) : SyncFunction([](std::string_view d) { return fs::SyncDirectory(d); })) {}

int SharedDirectorySync::SyncAfterChanges() {
  std::unique_lock<std::mutex> lock(mu_);
  // A sync running now may have begun before our changes: we need the next.
  const std::uint64_t need = started_ + 1;
  for (;;) {
    if (finished_ >= need) return lastCode_;
    if (!running_) {
      running_ = true;
      const std::uint64_t mine = ++started_;
      lock.unlock();
      int code = sync_(dir_);
      lock.lock();
      running_ = false;
      finished_ = mine;
      lastCode_ = code;
      done_.notify_all();
      continue;
    }
    done_.wait(lock);
  }
}

namespace {

// Every name here is one the server makes itself: none is searched for in
// another spelling.
std::string Own(std::string_view name) { return fs::OwnName(fs::DirName(name), fs::BaseName(name)); }

}  // namespace

BackgroundSync::BackgroundSync() : thread_([this] { Loop(); }) {}

BackgroundSync::~BackgroundSync() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    end_ = true;
  }
  cv_.notify_all();
  thread_.join();
  DropLocked();
}

void BackgroundSync::Start(fs::File& file) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    file_ = &file;
    done_ = false;
  }
  cv_.notify_all();
}

int BackgroundSync::Wait() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return done_; });
  return code_;
}

void BackgroundSync::Prepare(std::string first, std::string second) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (prepareWanted_ || preparing_ || prepared_) return;
    names_[0] = std::move(first);
    names_[1] = std::move(second);
    prepareWanted_ = true;
  }
  cv_.notify_all();
}

bool BackgroundSync::TakePrepared(std::string_view first, std::string_view second, fs::File* a,
                                  fs::File* b) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return !prepareWanted_ && !preparing_; });
  if (!prepared_) return false;
  const bool usable = names_[0] == first && names_[1] == second && pair_[0].IsStillAt(Own(first)) &&
                      pair_[1].IsStillAt(Own(second));
  if (!usable) {
    DropLocked();
    return false;
  }
  *a = std::move(pair_[0]);
  *b = std::move(pair_[1]);
  prepared_ = false;
  return true;
}

void BackgroundSync::DropPrepared() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return !prepareWanted_ && !preparing_; });
  DropLocked();
}

void BackgroundSync::DropLocked() {
  if (!prepared_) return;
  for (int i = 0; i < 2; ++i) {
    // Only a file that still has its name: the name may lead to another now.
    const bool ours = pair_[i].IsStillAt(Own(names_[i]));
    pair_[i].Close();
    if (ours) fs::Remove(Own(names_[i]));
  }
  prepared_ = false;
}

void BackgroundSync::MakePair() {
  fs::File made[2];
  int i = 0;
  for (; i < 2; ++i) {
    if (fs::Open(Own(names_[i]), fs::Access::kWrite, fs::Share::kDenyAll, fs::Disposition::kCreateAlways,
                 &made[i]) != fs::kOk) {
      break;
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  if (i == 2) {
    pair_[0] = std::move(made[0]);
    pair_[1] = std::move(made[1]);
    prepared_ = true;
    return;
  }
  // Half a pair is no use; the message makes its own and reports the error.
  if (i == 1) {
    made[0].Close();
    fs::Remove(Own(names_[0]));
  }
}

void BackgroundSync::Loop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return end_ || file_ != nullptr || prepareWanted_; });
    if (file_ != nullptr) {
      fs::File* file = file_;
      lock.unlock();
      const int code = file->SyncData();
      lock.lock();
      file_ = nullptr;
      code_ = code;
      done_ = true;
      cv_.notify_all();
      continue;
    }
    if (end_) {
      prepareWanted_ = false;
      return;
    }
    if (prepareWanted_) {
      // The names stay as they are while preparing_ is set.
      prepareWanted_ = false;
      preparing_ = true;
      lock.unlock();
      MakePair();
      lock.lock();
      preparing_ = false;
      cv_.notify_all();
    }
  }
}

std::uint64_t SharedDirectorySync::Syncs() {
  std::lock_guard<std::mutex> lock(mu_);
  return finished_;
}

PublishOutcome PublishInboundPair(ServiceLog& log, int slot, std::string_view srvDir, std::string_view tempEnvelope,
                                  std::string_view tempData, std::mutex& namingLock,
                                  const NameDraw& draw, SharedDirectorySync* dirSync) {
  PublishOutcome r;
  const std::string ownDir = fs::NativePath(srvDir);
  auto own = [&](const std::string& name) {
    return fs::OwnName(ownDir, fs::BaseName(name));
  };
  const std::string ownTempEnvelope = Own(tempEnvelope);
  const std::string ownTempData = Own(tempData);
  {
    std::lock_guard<std::mutex> lock(namingLock);
    int draws = 0;
    for (;;) {
      if (++draws > kMaxNameDraws) {
        log.PrintF(slot, 0, "No free name for the message in %s after %d draws",
                 std::string(srvDir).c_str(), kMaxNameDraws);
        r.noFreeName = true;
        return r;
      }
      unsigned n = draw();
      std::string data = ServerFinalDataName(srvDir, n);
      std::string envelope = ServerFinalEnvelopeName(srvDir, n);
      // A stray envelope of that name would pair with our data file for a
      // moment; take a name whose two halves are both free.
      if (fs::Exists(own(envelope))) continue;
      // Only when the line is written: showing a name not yet made searches
      // the inbound directory for it.
      if (log.Enabled(8)) {
        log.PrintF(slot, 8, "Renaming:  %s => %s ", platform::display::DisplayPath(tempData).c_str(),
                 platform::display::DisplayPath(data).c_str());
      }
      int rc = fs::RenameNoReplace(ownTempData, own(data));
      if (rc == fs::kFileExists) continue;
      if (rc != fs::kOk) {
        log.PrintF(slot, 0, "Could not rename file: %s (%d)", platform::display::DisplayPath(tempData).c_str(), rc);
        return r;
      }
      rc = fs::RenameNoReplace(ownTempEnvelope, own(envelope));
      if (rc == fs::kOk) {
        r.envelope = std::move(envelope);
        r.data = std::move(data);
        break;
      }
      int back = fs::RenameNoReplace(own(data), ownTempData);
      if (rc == fs::kFileExists && back == fs::kOk) continue;
      log.PrintF(slot, 0, "Could not rename file: %s (%d)", platform::display::DisplayPath(tempEnvelope).c_str(), rc);
      if (back != fs::kOk) {
        // It cannot go back: no half pair stays under a final name.
        log.PrintF(slot, 0, "Could not rename file: %s (%d)", platform::display::DisplayPath(data).c_str(), back);
        fs::Remove(own(data));
      }
      return r;
    }
  }
  // Outside the naming lock: the other connections name their pairs while
  // the disk works, and one sync serves all of them.
  int rc = dirSync != nullptr ? dirSync->SyncAfterChanges() : fs::SyncDirectory(srvDir);
  if (rc != fs::kOk) {
    log.PrintF(slot, 0, "Could not sync directory: %s (%d)", platform::display::DisplayPath(srvDir).c_str(), rc);
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace qor::transports::smtprecv
