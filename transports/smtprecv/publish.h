// Giving a received message its final names in the inbound directory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/fs/fs.h"
#include "transports/common/service.h"

namespace qor::transports::smtprecv {

// Draws the random part of a final name; called under the naming lock.
using NameDraw = std::function<unsigned()>;

// Draws before a publish gives up: with the name space (nearly) full the
// client hears "451" instead of waiting while the naming lock is held.
inline constexpr int kMaxNameDraws = 4096;

// One directory sync for every publisher whose names were given since the
// last one began: a publisher waits for a sync that started after its
// renames, and whoever finds none running runs it. No lock is held while the
// disk works.
class SharedDirectorySync {
 public:
  using SyncFunction = std::function<int(std::string_view dir)>;
  // sync: fs::SyncDirectory unless a test puts its own in.
  explicit SharedDirectorySync(std::string dir, SyncFunction sync = {});
  // A DOS code: that of a sync that began after the call.
  int SyncAfterChanges();
  // Syncs run so far (for tests).
  std::uint64_t Syncs();

 private:
  std::string dir_;
  SyncFunction sync_;
  std::mutex mu_;
  std::condition_variable done_;
  bool running_ = false;
  std::uint64_t started_ = 0;
  std::uint64_t finished_ = 0;
  int lastCode_ = 0;
};

// A thread of its own per connection slot for the slot's disk work while
// its owner goes on. The envelope goes to the disk while the message data
// comes in and is synced, so that the two waits for the disk overlap. And
// the next message's temporary files are made while the client is between
// messages: making a file can cost as much as a sync where the file system
// looks past every recently freed inode for one to give. Made once per slot,
// so no thread is made per message.
class BackgroundSync {
 public:
  BackgroundSync();
  ~BackgroundSync();   // removes a prepared pair not taken
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  // Starts the file's data sync; the file stays untouched until Wait.
  void Start(platform::fs::File& file);
  // The DOS code of the sync that Start began.
  int Wait();

  // Makes two new, empty files of these names (denied to every other open)
  // on the thread, for the slot's next message.
  void Prepare(std::string first, std::string second);
  // Waits for Prepare's work and hands its files over: true when both were
  // made under these names and still have them (another server's sweep may
  // have removed one). Otherwise what was made goes and the caller makes its
  // own.
  bool TakePrepared(std::string_view first, std::string_view second, platform::fs::File* a,
                    platform::fs::File* b);
  // Removes a prepared pair not taken.
  void DropPrepared();

 private:
  void Loop();
  void MakePair();       // on the thread, without the lock
  void DropLocked();     // removes the prepared files

  std::mutex mu_;
  std::condition_variable cv_;
  platform::fs::File* file_ = nullptr;   // a sync asked for and not yet done
  bool done_ = false;
  int code_ = 0;
  bool end_ = false;
  // The next message's files: asked for, being made, made.
  bool prepareWanted_ = false;
  bool preparing_ = false;
  bool prepared_ = false;
  std::string names_[2];
  platform::fs::File pair_[2];
  std::thread thread_;
};

struct PublishOutcome {
  bool ok = false;
  bool noFreeName = false;   // every draw met a taken name; the temporary files stay
  std::string envelope;      // final names when ok
  std::string data;
};

// Moves the closed, synced temporary files to SRVDIR\QOR_xxxx.dat and then
// SRVDIR\QOR_xxxx.rcp (the envelope last: a pair is complete once its
// envelope has its name), drawing again while either name is taken, at most
// kMaxNameDraws times, and then syncs the directory (through dirSync when
// given, shared with the other publishers) so that both names survive a
// crash. Never replaces an existing file. Fails (and moves the data file back
// to its temporary name) on an error other than a taken name.
PublishOutcome PublishInboundPair(ServiceLog& log, int slot, std::string_view srvDir, std::string_view tempEnvelope,
                                  std::string_view tempData, std::mutex& namingLock,
                                  const NameDraw& draw, SharedDirectorySync* dirSync = nullptr);

}  // namespace qor::transports::smtprecv
