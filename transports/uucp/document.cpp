/*
 * Runs UUCP calls on a worker thread and brings their log lines to the interface thread. The
 * status and queue timers decide when a call is due and use StartSession, which joins the previous
 * worker before it starts the next. With a poster set, a worker that logs a line queues it and
 * blocks until the interface thread has delivered it, so whatever makes the interface thread wait
 * for the worker must also let those lines through. StopWorker does so by filing the queued lines
 * and ending the hand-over for good.
 */
#include "transports/uucp/document.h"

#include <cstdio>

#include "platform/fs/fs.h"
#include "transports/common/ras_share.h"
#include "transports/uucp/data_link.h"
#include "transports/uucp/session.h"

namespace qor::transports::uucp {

namespace fs = platform::fs;
namespace clk = platform::clock;

namespace {

std::string ClockText(const clk::LocalTime& t) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buffer;
}

}  // namespace

std::string VersionText() { return "QOR UUCP/IP, mail exchange with a UUCP host over TCP/IP"; }

// Returns how many of the oldest rows were dropped to stay within kMaxRows.
std::size_t LogRows::Append(Row row) {
  rows_.push_back(std::move(row));
  std::size_t dropped = 0;
  while (rows_.size() > kMaxRows) {
    rows_.pop_front();
    ++dropped;
  }
  return dropped;
}

CUUCPDoc::CUUCPDoc(UucpSettings settings)
    : settings_(std::move(settings)),
      interfaceThread_(std::this_thread::get_id()),
      alive_(std::make_shared<int>(0)),
      runner_(&CUUCPDoc::DefaultCall) {
  lastCall_ = clk::Now();
}

CUUCPDoc::~CUUCPDoc() {
  // A zero time-out only cancels the call and releases its log waits; the join below then waits as
  // long as the worker needs.
  StopWorker(0);
  if (worker_.joinable()) worker_.join();
}

void CUUCPDoc::SetViewSink(ViewSink sink) { sink_ = std::move(sink); }
void CUUCPDoc::SetPoster(Poster poster) { poster_ = std::move(poster); }
void CUUCPDoc::SetCallRunner(CallRunner runner) { runner_ = std::move(runner); }

void CUUCPDoc::WriteLogFile(const std::string& text) {
  std::string line = ClockText(clk::LocalNow()) + "\t" + text + "\r\n";
  // The file is opened with writing denied to others, so without the lock two threads could
  // collide and the second would lose its line.
  std::lock_guard<std::mutex> lock(fileMu_);
  fs::File f;
  if (fs::Open(fs::Join(settings_.dir, "QOR3NIMB.LOG"), fs::Access::kWrite, fs::Share::kDenyWrite,
               fs::Disposition::kOpenAlways, &f) != fs::kOk)
    return;
  if (f.SeekEnd() == fs::kOk) f.Write(line);
  f.Close();
}

void CUUCPDoc::Deliver(const LogRows::Row& row) {
  if (sink_) sink_(row);
  WriteLogFile(row.text);
}

void CUUCPDoc::LogText(int level, std::string text) {
  if (level > settings_.debugLevel) return;
  if (text.size() > kMaxLogLine) text.resize(kMaxLogLine);
  LogRows::Row row{ClockText(clk::LocalNow()), level, std::move(text)};
  // The interface thread must deliver directly: if it queued the line and waited, it would wait
  // for itself.
  if (!poster_ || std::this_thread::get_id() == interfaceThread_) {
    Deliver(row);
    return;
  }
  std::unique_lock<std::mutex> lock(logMu_);
  if (interfaceGone_) {
    lock.unlock();
    WriteLogFile(row.text);
    return;
  }
  std::uint64_t seq = nextSeq_++;
  pending_.push_back({std::move(row), seq});
  // Unlocked before posting, because a poster that runs the function at once would enter
  // DrainOnInterfaceThread, which takes the same lock.
  lock.unlock();
  // The posted function may run after the document is gone; the expired pointer then keeps it from
  // touching this.
  std::weak_ptr<int> alive = alive_;
  poster_([this, alive] {
    if (alive.lock()) DrainOnInterfaceThread();
  });
  lock.lock();
  logCv_.wait(lock, [&] { return deliveredSeq_ >= seq; });
}

void CUUCPDoc::DrainOnInterfaceThread() {
  for (;;) {
    Pending p;
    {
      std::lock_guard<std::mutex> lock(logMu_);
      if (pending_.empty()) return;
      p = std::move(pending_.front());
      pending_.pop_front();
    }
    Deliver(p.row);
    {
      std::lock_guard<std::mutex> lock(logMu_);
      deliveredSeq_ = p.seq;
    }
    logCv_.notify_all();
  }
}

void CUUCPDoc::StartSession() {
  if (busy_) {
    LogMessage(0, "UUCP call already in progress, can't start a new one.");
    return;
  }
  if (stopping_) return;
  busy_ = true;
  if (worker_.joinable()) {
    // The last call has cleared the busy flag; let its last lines through
    // and join it.
    for (;;) {
      // A plain join could hang, as the old worker may be waiting in LogText for this very thread.
      // Draining every 10 ms lets it finish.
      DrainOnInterfaceThread();
      std::unique_lock<std::mutex> lock(workerMu_);
      if (workerCv_.wait_for(lock, std::chrono::milliseconds(10), [&] { return workerDone_; }))
        break;
    }
    worker_.join();
  }
  {
    std::lock_guard<std::mutex> lock(workerMu_);
    workerDone_ = false;
  }
  worker_ = std::thread(&CUUCPDoc::WorkerMain, this);
}

void CUUCPDoc::WorkerMain() {
  try {
    runner_(*this);
  } catch (...) {
    // A call never takes the program down; the next call starts afresh.
    busy_ = false;
    MarkCallTime();
  }
  busy_ = false;
  std::lock_guard<std::mutex> lock(workerMu_);
  workerDone_ = true;
  workerCv_.notify_all();
}

void CUUCPDoc::EndOfCall() { busy_ = false; }
void CUUCPDoc::MarkCallTime() { lastCall_ = clk::Now(); }

void CUUCPDoc::SetCurrentLink(CTcpDataLink* link) {
  std::lock_guard<std::mutex> lock(linkMu_);
  link_ = link;
  // StopWorker sets stopping_ before it takes linkMu_, so a link registered too late for its
  // Cancel is cancelled here instead.
  if (link_ && stopping_) link_->Cancel();
}

bool CUUCPDoc::WaitForCall(std::int64_t timeoutMs) {
  std::unique_lock<std::mutex> lock(workerMu_);
  return workerCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return workerDone_; });
}

bool CUUCPDoc::StopWorker(std::int64_t timeoutMs) {
  stopping_ = true;
  {
    std::lock_guard<std::mutex> lock(linkMu_);
    if (link_) link_->Cancel();
  }
  {
    // The interface thread waits here and shows nothing more: lines still
    // waiting are filed, and workers file their own from now on.
    std::lock_guard<std::mutex> lock(logMu_);
    interfaceGone_ = true;
    for (const Pending& p : pending_) WriteLogFile(p.row.text);
    pending_.clear();
    deliveredSeq_ = nextSeq_ - 1;
  }
  logCv_.notify_all();
  std::unique_lock<std::mutex> lock(workerMu_);
  bool done = workerCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return workerDone_; });
  lock.unlock();
  if (done && worker_.joinable()) worker_.join();
  return done;
}

void CUUCPDoc::DefaultCall(CUUCPDoc& doc) {
  CTcpDataLink link(doc.settings_, doc);
  link.SetDialUp(&doc.ras_);
  doc.SetCurrentLink(&link);
  // Declared after the link, so it is destroyed first, also when the session throws; StopWorker
  // then never finds a pointer to a dead link.
  struct Forget {
    CUUCPDoc& doc;
    ~Forget() { doc.SetCurrentLink(nullptr); }
  } forget{doc};
  CUUCPSession session(doc.settings_, link, doc,
                       {[&doc] { doc.EndOfCall(); }, [&doc] { doc.MarkCallTime(); }}, &doc.ras_);
  session.RunSession();
}

std::string CUUCPDoc::OnStatusTimer() {
  std::string text;
  if (busy_) {
    text = "Call in progress.";
  } else {
    clk::LocalTime now = clk::LocalNow();
    // The pause window is tested before the countdown, so a call that falls due inside it is held
    // back.
    if (InPauseWindow(settings_, now)) {
      text = "In pause mode.";
    } else {
      CallCountdown c = TimeToNextCall(settings_, now, clk::Now(), lastCall_);
      if (c.NoCalls()) {
        text = "Waiting for office hour.";
      } else if (c.hours <= 0 && c.minutes <= 0) {
        StartSession();
        return {};
      } else {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "Time to next call : %02d:%02d", c.hours, c.minutes);
        text = buffer;
      }
    }
  }
  if (settings_.dialUp && ras_.HangUpIfIdle()) LogMessage(0, "RAS connection disconnected.");
  return text;
}

void CUUCPDoc::OnQueueTimer() {
  if (busy_) return;
  LogMessage(3, "Checking number of file in queue.");
  if (CountQueuedJobs(settings_) >= settings_.immediateSend) StartSession();
}

}  // namespace qor::transports::uucp
