// What both modem modules share around a call: the buttons' states, the
// schedule ticked by the one-second timer, the Abort signal, the log and its
// view text, and the worker thread on which a call runs while the window
// stays alive. Plain C++; the window only wires its controls here.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "connectors/modem/common/modem_line.h"
#include "connectors/modem/common/modem_log.h"
#include "connectors/modem/common/schedule.h"
#include "platform/serial/serial.h"

namespace qor::connectors::modem {

class ModemModule {
 public:
  // Runs a task on the interface thread (posted, not waited for).
  using Poster = std::function<void(std::function<void()> task)>;
  // Interface thread: a line was added to the view text; removed tells how
  // many lines below the first were taken out before it.
  using LineShown = std::function<void(const std::string& line, std::size_t removed)>;

  ModemModule(int intervalMinutes, int minuteDigits);
  virtual ~ModemModule();
  ModemModule(const ModemModule&) = delete;
  ModemModule& operator=(const ModemModule&) = delete;

  // Wiring by the window. Without a poster every line is shown at once on
  // the thread that logs it.
  void SetPoster(Poster poster);
  void SetViewHooks(LineShown lineShown, std::function<void()> cleared, std::function<void()> changed);
  // Called on the interface thread when a call asks the program to end.
  void SetEndHandler(std::function<void()> handler) { endHandler_ = std::move(handler); }

  ModemLog& Log() { return log_; }
  ModemLine& Line() { return line_; }
  Schedule& Timing() { return schedule_; }
  const LogMemo& Memo() const { return memo_; }
  platform::serial::AbortSignal& AbortFlag() { return abort_; }

  // Interface thread.
  void Immediate();    // "Immediate": a call, unless one runs
  void Abort();        // "Abort"
  void Tick();         // the one-second timer
  void SetDebug(bool on) { log_.SetDebug(on); }
  bool Debug() const { return log_.DebugOn(); }
  bool ImmediateEnabled() const { return immediateEnabled_; }
  bool AbortEnabled() const { return abortEnabled_; }
  bool Calling() const { return calling_.load(); }
  bool EndRequested() const { return endRequested_.load(); }
  const std::string& Label1() const { return label1_; }
  const std::string& Label2() const { return label2_; }

  // Program exit: Abort and wait up to timeoutMs for the call to end. True
  // when no call runs any more (the worker is joined).
  bool StopCall(std::int64_t timeoutMs);
  // Waits for the running call to end (tests).
  bool WaitForCall(std::int64_t timeoutMs);

 protected:
  // The call, on the worker thread; false when the program must end.
  virtual bool RunCall() = 0;
  // After each tick that started no call (mcilink recomputes its interval).
  virtual void AfterTick() {}
  // Labels again (the interval may have changed).
  void ShowLabels();

 private:
  void Shown(const std::string& line);
  void CallEnded();
  void JoinWorker();

  ModemLog log_;
  platform::serial::AbortSignal abort_;
  ModemLine line_;
  Schedule schedule_;
  std::thread::id interfaceThread_;
  Poster poster_;
  LineShown lineShown_;
  std::function<void()> cleared_;
  std::function<void()> changed_;
  std::function<void()> endHandler_;
  std::mutex memoMu_;
  LogMemo memo_;
  std::shared_ptr<int> alive_;

  bool immediateEnabled_ = true;
  bool abortEnabled_ = false;
  std::string label1_ = "Time to next call:";
  std::string label2_ = "Interval:";
  std::atomic<bool> calling_{false};
  std::atomic<bool> endRequested_{false};
  std::mutex workerMu_;
  std::condition_variable workerCv_;
  bool workerDone_ = true;
  std::thread worker_;
};

}  // namespace qor::connectors::modem
