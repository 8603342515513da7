/*
 * Runs a call on a worker thread and brings its log lines and its end back to the interface thread
 * through the poster. A due tick or the button leads to Immediate, which resets view and buttons
 * and starts RunCall; the worker closes the log, then posts CallEnded, which joins it and enables
 * the next call. Without a poster, Immediate itself blocks until the call is over.
 */
#include "connectors/modem/common/modem_module.h"

#include <chrono>

namespace qor::connectors::modem {

ModemModule::ModemModule(int intervalMinutes, int minuteDigits)
    : line_(log_, abort_),
      schedule_(intervalMinutes, minuteDigits),
      interfaceThread_(std::this_thread::get_id()),
      alive_(std::make_shared<int>(0)) {
  log_.SetSink([this](const std::string& line) { Shown(line); });
}

ModemModule::~ModemModule() {
  // A derived module's call must have ended before its parts go; StopCall
  // in the derived destructor does that. This is the last safety net.
  StopCall(60000);
  log_.SetSink({});
}

void ModemModule::SetPoster(Poster poster) { poster_ = std::move(poster); }

void ModemModule::SetViewHooks(LineShown lineShown, std::function<void()> cleared,
                               std::function<void()> changed) {
  lineShown_ = std::move(lineShown);
  cleared_ = std::move(cleared);
  changed_ = std::move(changed);
}

void ModemModule::Shown(const std::string& line) {
  // The memo grows inside the task, so memo and view change together and the removed count fits
  // what the view shows then.
  auto show = [this, line] {
    std::size_t removed;
    {
      std::lock_guard<std::mutex> lock(memoMu_);
      removed = memo_.Append(line);
    }
    if (lineShown_) lineShown_(line, removed);
  };
  if (!poster_ || std::this_thread::get_id() == interfaceThread_) {
    show();
    return;
  }
  // A task may still be queued when the module is gone; the expired pointer makes it do nothing.
  std::weak_ptr<int> alive = alive_;
  poster_([alive, show] {
    if (alive.lock()) show();
  });
}

void ModemModule::ShowLabels() {
  label1_ = schedule_.TimeToNextCall();
  label2_ = schedule_.IntervalText();
  if (changed_) changed_();
}

void ModemModule::Tick() {
  // The countdown stands still during a call: Immediate clears this flag and CallEnded sets it
  // again.
  if (!immediateEnabled_) return;
  if (schedule_.Tick()) {
    label1_ = "Calling";
    if (changed_) changed_();
    abort_.Clear();
    Immediate();
    return;
  }
  AfterTick();
  ShowLabels();
}

void ModemModule::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

void ModemModule::Immediate() {
  if (!immediateEnabled_ || calling_) return;
  // A finished thread stays joinable, and assigning over a joinable std::thread terminates the
  // program.
  JoinWorker();
  schedule_.SetCounter(0);
  abortEnabled_ = true;
  immediateEnabled_ = false;
  abort_.Clear();
  {
    std::lock_guard<std::mutex> lock(memoMu_);
    memo_.Clear();
  }
  if (cleared_) cleared_();
  if (changed_) changed_();
  calling_ = true;
  {
    std::lock_guard<std::mutex> lock(workerMu_);
    // Set before the thread starts, or WaitForCall could take the previous call's true for this
    // one.
    workerDone_ = false;
  }
  worker_ = std::thread([this] {
    bool goOn = true;
    try {
      goOn = RunCall();
    } catch (const std::exception& e) {
      log_.Write(std::string("Call ended by an error: ") + e.what());
    }
    log_.Close();
    // Stored before CallEnded is posted, which reads it. After a caught exception goOn is still
    // true, so the program runs on.
    if (!goOn) endRequested_ = true;
    calling_ = false;
    if (poster_) {
      std::weak_ptr<int> alive = alive_;
      poster_([this, alive] {
        if (alive.lock()) CallEnded();
      });
    }
    {
      std::lock_guard<std::mutex> lock(workerMu_);
      workerDone_ = true;
    }
    workerCv_.notify_all();
  });
  if (!poster_) {
    // Without an interface thread the call is waited for here.
    JoinWorker();
    CallEnded();
  }
}

void ModemModule::CallEnded() {
  // The posted task can run before the worker has finished its last steps; the join waits for
  // them.
  JoinWorker();
  abortEnabled_ = false;
  immediateEnabled_ = true;
  if (changed_) changed_();
  if (endRequested_ && endHandler_) endHandler_();
}

void ModemModule::Abort() {
  if (!abortEnabled_) return;
  abort_.Set();
  abortEnabled_ = false;
  immediateEnabled_ = false;
  if (changed_) changed_();
}

bool ModemModule::WaitForCall(std::int64_t timeoutMs) {
  std::unique_lock<std::mutex> lock(workerMu_);
  return workerCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return workerDone_; });
}

bool ModemModule::StopCall(std::int64_t timeoutMs) {
  if (calling_) abort_.Set();
  // True at once when no call was ever started. On a time-out the worker is left running and
  // unjoined.
  bool done = WaitForCall(timeoutMs);
  if (done) JoinWorker();
  return done;
}

}  // namespace qor::connectors::modem
