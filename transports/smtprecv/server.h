// The network side of the SMTP receiving server: the listening socket, the
// listener thread and the connection slots with their threads.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/net/net.h"
#include "transports/smtprecv/session.h"
#include "transports/smtprecv/settings.h"

namespace qor::transports::smtprecv {

enum class NetworkStart { kOk, kBadLocalAddress, kFailed, kNoListener };

// Takes the next connection from the listener (platform::net::Accept unless a
// test puts failures in between).
using AcceptFunction = std::function<platform::net::Socket(
    platform::net::Socket& listener, platform::net::Address* peer, int* err)>;

class SmtpServer {
 public:
  // restartEvent is set when the network should be restarted (a failed
  // accept, too many silent connections). keepLineUp may be empty.
  // log: the program's log, kept by the caller for the server's life.
  SmtpServer(ServiceLog& log, const SmtpSettings& settings, platform::kernel::Event& restartEvent,
             std::function<void()> keepLineUp = {}, AcceptFunction accept = {});
  ~SmtpServer();
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  // At start: removes temporary files and data files that lost their
  // envelope to a stop between the two renames of a publish. While no other
  // live server works on the inbound directory (this one takes its run lock)
  // every such file is a leftover; otherwise only temporary files older than
  // a minute and lone data files older than 10 s are. Returns the number
  // removed.
  int SweepLeftovers();
  // Where messages are written before they are published: beside the
  // inbound directory on its file system, else the inbound directory.
  const std::string& TempDir() const { return context_.tempDir; }

  // Binds and listens on LOCALIP:SrvIpport. Logs its failures.
  NetworkStart StartNetwork();
  // Starts a waiting thread for every slot in use, then the listener
  // thread; false when either cannot be started.
  bool StartListener();
  // Sets the end flag, wakes the listener and every connection, and joins
  // them all; closes the listening socket. Connections see the end flag.
  void StopNetwork();
  // StopNetwork, the pauses, then the network and listener again with the
  // end flag and the failure counter cleared. Returns what StartNetwork
  // returned, or kNoListener when the listener did not start.
  NetworkStart RestartNetwork();

  platform::net::Address LocalAddress() const { return listener_.Local(); }
  std::vector<int> BusySlots() const;
  FailureCounter& Failures() { return failures_; }
  const std::atomic<bool>& EndFlag() const { return end_; }

 private:
  struct Slot {
    std::thread thread;             // started with the listener, waits for connections
    std::condition_variable work;   // a connection was handed over, or the end
    bool handedOver = false;        // under slotsMu_
    platform::net::Socket socket;
    platform::net::Address peer;
    std::atomic<bool> busy{false};
  };

  void ListenerLoop();
  // The slot's thread: serves each connection handed to the slot until the
  // end flag is set.
  void SlotThread(int slot);
  void Serve(int slot);
  // A free slot, or -1 once the end flag is set.
  int WaitFreeSlot();
  // Busy slots whose client has this address; under slotsMu_.
  int HeldBy(std::uint32_t ip) const;

  ServiceLog& log_;
  const SmtpSettings& settings_;
  platform::kernel::Event& restartEvent_;
  std::function<void()> keepLineUp_;
  AcceptFunction accept_;
  std::atomic<bool> end_{false};
  FailureCounter failures_;
  std::mutex namingLock_;
  SharedDirectorySync dirSync_;
  std::mt19937 random_;
  SessionContext context_;
  platform::fs::File runLock_;   // held while this server runs; see SweepLeftovers
  // True when this server holds the run lock (taken now if no one has it).
  bool TakeRunLock();
  // Each slot's envelope sync, made with its thread and kept until the end.
  std::array<std::unique_ptr<BackgroundSync>, kMaxSlots> envelopeSyncs_;
  std::array<BackgroundSync*, kMaxSlots> envelopeSyncSlots_{};
  std::array<std::string, kMaxSlots> slotTempDirs_;

  platform::net::Socket listener_;
  std::thread listenerThread_;
  mutable std::mutex slotsMu_;   // slot threads and sockets
  std::condition_variable slotFreed_;
  std::array<Slot, kMaxSlots> slots_;
};

}  // namespace qor::transports::smtprecv
