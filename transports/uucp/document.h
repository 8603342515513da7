// The UUCP program's document: its settings, the call schedule, the log
// (shown by the window, filed in DIR\QOR3NIMB.LOG) and the worker thread on
// which each call runs. Plain C++; the window only wires its controls here.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock/clock.h"
#include "transports/common/ras_share.h"
#include "transports/uucp/settings.h"
#include "transports/uucp/uucp_log.h"

namespace qor::transports::uucp {

class CTcpDataLink;

// "QOR UUCP/IP, ..." : the document title, the About text and the first log line.
std::string VersionText();

// The rows of the log list: at most kMaxRows, the oldest dropped first.
class LogRows {
 public:
  static constexpr std::size_t kMaxRows = 1000;
  struct Row {
    std::string time;   // "%H:%M:%S"
    int level = 0;
    std::string text;
  };
  // Appends a row; returns how many rows were dropped from the top (0 or 1).
  std::size_t Append(Row row);
  const std::deque<Row>& Rows() const { return rows_; }

 private:
  std::deque<Row> rows_;
};

class CUUCPDoc : public UucpLogger {
 public:
  // Shown rows go to the view: called on the interface thread.
  using ViewSink = std::function<void(const LogRows::Row& row)>;
  // Runs a task on the interface thread (posted, not waited for).
  using Poster = std::function<void(std::function<void()> task)>;

  explicit CUUCPDoc(UucpSettings settings);
  ~CUUCPDoc() override;
  CUUCPDoc(const CUUCPDoc&) = delete;
  CUUCPDoc& operator=(const CUUCPDoc&) = delete;

  const UucpSettings& Settings() const { return settings_; }
  // This program's part in the shared dial-up line (joined by the main
  // before the window opens when the settings ask for a dial-up).
  RasShare& DialUp() { return ras_; }

  // Wiring by the window, before the first line is logged from a worker.
  // Without a poster every line is shown on the thread that logs it.
  void SetViewSink(ViewSink sink);
  void SetPoster(Poster poster);

  // UucpLogger: any thread. A worker's line is shown and filed before the
  // call returns (it waits for the interface thread).
  void LogText(int level, std::string text) override;
  bool Wants(int level) const override { return level <= settings_.debugLevel; }

  // Appends "%H:%M:%S", a TAB, the text and CR LF to DIR\QOR3NIMB.LOG.
  void WriteLogFile(const std::string& text);

  // Starts a call on the worker unless one runs.
  void StartSession();
  bool Busy() const { return busy_.load(); }
  std::int64_t LastCallTime() const { return lastCall_.load(); }
  void SetLastCallTime(std::int64_t t) { lastCall_ = t; }

  // Timer 101: the status text, or "" when this tick started a call.
  std::string OnStatusTimer();
  // Timer 102.
  void OnQueueTimer();

  // Waits up to timeoutMs for the running call's worker to end, without
  // stopping it; true when no call runs any more.
  bool WaitForCall(std::int64_t timeoutMs);

  // Program exit during a call: cancels the call's socket and waits up to
  // timeoutMs for the worker. True when the worker has ended and is joined.
  bool StopWorker(std::int64_t timeoutMs);

  // How a call is made; tests replace it. The default builds the TCP link
  // and the session.
  using CallRunner = std::function<void(CUUCPDoc& doc)>;
  void SetCallRunner(CallRunner runner);

  // For the call runner: the link of the running call, so that exit can
  // cancel it, and the end of the call.
  void SetCurrentLink(CTcpDataLink* link);
  bool StopRequested() const { return stopping_.load(); }
  void EndOfCall();   // busy := 0
  void MarkCallTime();

 private:
  struct Pending {
    LogRows::Row row;
    std::uint64_t seq;
  };
  void Deliver(const LogRows::Row& row);
  void DrainOnInterfaceThread();
  void WorkerMain();
  static void DefaultCall(CUUCPDoc& doc);

  UucpSettings settings_;
  RasShare ras_;   // before the worker: a call uses it to its end
  std::thread::id interfaceThread_;
  std::shared_ptr<int> alive_;   // posted drains check it
  ViewSink sink_;
  Poster poster_;
  std::mutex fileMu_;

  std::mutex logMu_;
  std::condition_variable logCv_;
  std::deque<Pending> pending_;
  std::uint64_t nextSeq_ = 1;
  std::uint64_t deliveredSeq_ = 0;
  bool interfaceGone_ = false;   // no more drains: workers file their own lines

  std::atomic<bool> busy_{false};
  std::atomic<std::int64_t> lastCall_{0};
  std::atomic<bool> stopping_{false};

  CallRunner runner_;
  std::mutex workerMu_;
  std::condition_variable workerCv_;
  bool workerDone_ = true;
  std::thread worker_;
  std::mutex linkMu_;
  CTcpDataLink* link_ = nullptr;
};

}  // namespace qor::transports::uucp
