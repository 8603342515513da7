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

BackgroundSync::BackgroundSync() : thread_([this] { Loop(); }) {}

BackgroundSync::~BackgroundSync() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    end_ = true;
  }
  cv_.notify_all();
  thread_.join();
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

void BackgroundSync::Loop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return end_ || file_ != nullptr; });
    if (file_ == nullptr) return;
    fs::File* file = file_;
    lock.unlock();
    const int code = file->SyncData();
    lock.lock();
    file_ = nullptr;
    code_ = code;
    done_ = true;
    cv_.notify_all();
  }
}

std::uint64_t SharedDirectorySync::Syncs() {
  std::lock_guard<std::mutex> lock(mu_);
  return finished_;
}

namespace {

// Every name here is one the server makes itself: none is searched for in
// another spelling.
std::string Own(std::string_view name) { return fs::OwnName(fs::DirName(name), fs::BaseName(name)); }

}  // namespace

PublishOutcome PublishInboundPair(int slot, std::string_view srvDir, std::string_view tempEnvelope,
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
        PrintLog(slot, 0, "No free name for the message in %s after %d draws",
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
      if (Log().Enabled(8)) {
        PrintLog(slot, 8, "Renaming:  %s => %s ", platform::display::DisplayPath(tempData).c_str(),
                 platform::display::DisplayPath(data).c_str());
      }
      int rc = fs::RenameNoReplace(ownTempData, own(data));
      if (rc == fs::kFileExists) continue;
      if (rc != fs::kOk) {
        PrintLog(slot, 0, "Could not rename file: %s (%d)", platform::display::DisplayPath(tempData).c_str(), rc);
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
      PrintLog(slot, 0, "Could not rename file: %s (%d)", platform::display::DisplayPath(tempEnvelope).c_str(), rc);
      if (back != fs::kOk) {
        // It cannot go back: no half pair stays under a final name.
        PrintLog(slot, 0, "Could not rename file: %s (%d)", platform::display::DisplayPath(data).c_str(), back);
        fs::Remove(own(data));
      }
      return r;
    }
  }
  // Outside the naming lock: the other connections name their pairs while
  // the disk works, and one sync serves all of them.
  int rc = dirSync != nullptr ? dirSync->SyncAfterChanges() : fs::SyncDirectory(srvDir);
  if (rc != fs::kOk) {
    PrintLog(slot, 0, "Could not sync directory: %s (%d)", platform::display::DisplayPath(srvDir).c_str(), rc);
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace qor::transports::smtprecv
