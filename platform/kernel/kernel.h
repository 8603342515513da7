// Named objects shared between our processes (mutexes, a mapping), in-process
// events, single instance and messages between programs, stop signals and
// child processes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qor::platform::kernel {

// $QOR_RUNTIME_DIR, else $XDG_RUNTIME_DIR/qor, else /tmp/qor-$UID; created on use.
std::string RuntimeDirectory();
std::optional<std::string> GetEnv(std::string_view name);
int ProcessId();

enum class WaitResult { kObtained, kTimeout, kFailed };

// A mutex named across processes. Released by the kernel when its holder
// dies, so an abandoned mutex is simply obtained by the next waiter. Two
// objects of the same name in one process exclude each other as well.
class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates or opens the object. *existed (when given) tells whether another
  // holder of this name had it open already. With initiallyOwned the creator
  // (the opener that finds nobody else) takes it in the same step, which is
  // how a creator guards the building of a shared area; an opener that finds
  // it existing does not own it and waits as usual. Returns false on failure.
  bool Open(std::string_view name, bool initiallyOwned = false, bool* existed = nullptr);
  // Waits up to timeoutMs (negative: for ever), polling through the clock.
  WaitResult Wait(std::int64_t timeoutMs);
  bool TryLock();
  void Release();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool Held() const { return held_; }

 private:
  bool TakeLock();

  int fd_ = -1;
  std::atomic<bool> held_{false};
  // Threads sharing one object: the owning thread may take it again
  // (counted); any other thread waits as for another process.
  std::mutex mu_;
  std::thread::id owner_;
  int depth_ = 0;
};

// A named shared memory area of a fixed size; zero-filled by whoever opens it
// when nobody else has it open.
class NamedMapping {
 public:
  NamedMapping() = default;
  ~NamedMapping();
  NamedMapping(const NamedMapping&) = delete;
  NamedMapping& operator=(const NamedMapping&) = delete;

  // *existed: another process had it open. Returns false on failure.
  bool Open(std::string_view name, std::size_t size, bool* existed = nullptr);
  void Close();
  std::uint8_t* Data() { return data_; }
  std::size_t Size() const { return size_; }
  bool IsOpen() const { return data_ != nullptr; }

 private:
  int fd_ = -1;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// An unnamed event of this process, manual or automatic reset.
class Event {
 public:
  explicit Event(bool manualReset = true, bool initiallySet = false);
  void Set();
  void Reset();
  bool IsSet();
  // Waits up to timeoutMs (negative: for ever), through the clock. True when set.
  bool Wait(std::int64_t timeoutMs);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool manual_;
  bool set_;
};

// The way back to the sender of one message. The sender of a request waits
// for Send or for the last copy of this object to go (the exchange then ends
// without an answer); a plain sender has left already and hears nothing.
class InstanceReply {
 public:
  explicit InstanceReply(int fd) : fd_(fd) {}
  ~InstanceReply();
  InstanceReply(const InstanceReply&) = delete;
  InstanceReply& operator=(const InstanceReply&) = delete;
  // Answers once; later calls do nothing.
  void Send(std::string_view answer);

 private:
  int fd_;
};

// One running copy per title: a lock file in the runtime directory plus a
// Unix socket on which the running copy takes short text messages
// ("restore", "run-now", "cancel", ...).
class SingleInstance {
 public:
  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process now owns the title; false when another copy has it.
  bool Acquire(std::string_view title);
  // Starts listening for messages to this title; handler runs on a thread of
  // this object (joined by Stop or the destructor).
  bool Listen(std::function<void(const std::string& message)> handler);
  // The same with the way back to the sender, which the handler may keep and
  // answer later (from any thread).
  bool Listen(std::function<void(const std::string& message, std::shared_ptr<InstanceReply> reply)> handler);
  void Stop();
  const std::string& Title() const { return title_; }

 private:
  std::string title_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Sends a message to the copy that owns the title. False when none listens.
bool SendToInstance(std::string_view title, std::string_view message);
// Sends a message and waits up to timeoutMs (real time) for its answer. False
// when none listens, the time passes or the copy ends the exchange unanswered.
bool RequestInstance(std::string_view title, std::string_view message, std::int64_t timeoutMs,
                     std::string* answer = nullptr);
// True when some process owns the title.
bool InstanceRunning(std::string_view title);

// SIGINT and SIGTERM set a flag instead of ending the process; SIGHUP and
// SIGPIPE are ignored (a service outlives its user's log-off).
void InstallStopSignals();
bool StopSignalled();
void ClearStopSignal();   // for tests

struct ProcessResult {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;
};
// Runs a program (argv[0] looked up on PATH) in a process group of its own
// and waits up to timeoutMs (negative: for ever); a program still running
// then is killed with everything it started. Children run in real time, so
// this wait is measured in real time, not on the clock.
ProcessResult RunProcess(const std::vector<std::string>& argv, std::int64_t timeoutMs,
                         std::string_view workingDir = {});
// Starts a program without waiting; returns its process id or -1.
int StartProcess(const std::vector<std::string>& argv, std::string_view workingDir = {});
// What a child gets besides its arguments.
struct ChildSetup {
  std::string workingDir;   // empty: ours
  // Variables set in the child's environment only; ours stays as it is.
  std::vector<std::pair<std::string, std::string>> environment;
  // Standard output into this file (created or emptied); empty: ours.
  std::string outputFile;
  // The child leads a process group of its own, so that it can be ended
  // with everything it started (EndProcessGroup).
  bool ownProcessGroup = false;
};
// Starts a program (no shell) as StartProcess does; -1 when it could not be
// started (the program missing or not executable, the output file or the
// working directory unusable).
int StartProcess(const std::vector<std::string>& argv, const ChildSetup& setup);
// Waits up to timeoutMs (negative: for ever) for a process started by
// StartProcess to end; true with *exitCode (128 + signal when killed) once it
// has ended and been reaped.
bool WaitProcess(int pid, std::int64_t timeoutMs, int* exitCode = nullptr);
// Kills a process started by StartProcess and reaps it.
void KillProcess(int pid);
// Kills the process group that a child started with ownProcessGroup leads,
// reaps the child and waits up to timeoutMs (real time) until no process
// of the group is left. False when some were still there at the end.
bool EndProcessGroup(int pid, std::int64_t timeoutMs);
// Sends the stop signal (SIGTERM) to a process started by StartProcess.
bool AskProcessToStop(int pid);
// Path of the running executable.
std::string ExecutablePath();
// The file name an object name becomes in the runtime directory (characters
// other than letters, digits, '-' and '_' are escaped).
std::string ObjectFileName(std::string_view prefix, std::string_view name);

}  // namespace qor::platform::kernel
