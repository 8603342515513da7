/*
 * Tests CUUCPDoc: when its timers start a call, how one call at a time runs on the worker, and how
 * waiting, stopping and logging behave meanwhile. Most tests replace the call with a small runner
 * that has to call EndOfCall, since the document counts as busy until then; one runs the real
 * session against a fake host on the loopback address. Schedule tests use a manual clock, and log
 * lines are checked by reading the log file back.
 */
#include "transports/uucp/document.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"
#include "transports/uucp/testing/fake_host.h"

namespace qor::transports::uucp {
namespace {

namespace fs = platform::fs;
namespace clk = platform::clock;
using testing::FakeHost;
using testing::HostConn;

constexpr std::int64_t kMonday = 1797811200;   // 2026-12-21 00:00 UTC

// The whole file; "" when it is missing.
std::string ReadText(const std::string& path) {
  std::string text;
  fs::ReadFile(path, &text);
  return text;
}

class Document : public ::testing::Test {
 protected:
  void SetUp() override {
    // UTC makes the local hour equal to the hour added to kMonday, so the office hour cases hold
    // in whatever zone the machine is set to.
    zone_.emplace("TZ", "UTC0");
    ASSERT_EQ(fs::MakeDirectory(root_.File("IN")), fs::kOk);
    ASSERT_EQ(fs::MakeDirectory(root_.File("OUT")), fs::kOk);
    s_.dir = root_.Path();
    s_.debugLevel = 3;
    s_.tel = "127.0.0.1";
  }
  void TearDown() override {
    clk::Install(nullptr);
  }
  // A call that only counts itself.
  void CountCalls(CUUCPDoc& doc) {
    doc.SetCallRunner([this](CUUCPDoc& d) {
      ++calls_;
      d.EndOfCall();
      d.MarkCallTime();
    });
  }
  void WaitIdle(CUUCPDoc& doc) {
    // Gives the call 500 * 10 ms = 5 s. Busy drops at EndOfCall, while the runner may still be
    // working, so StopWorker has to join the thread before a test reads results.
    for (int i = 0; i < 500 && doc.Busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    doc.StopWorker(5000);
  }

  UucpSettings s_;
  fs::testing::ScratchDir root_;
  std::atomic<int> calls_{0};
  std::optional<platform::testing::ScopedEnv> zone_;
};

// The office hour rows count on 15 minutes between calls: 60 s after the last one 14 minutes are
// left, and 14:30 leaves 30 s, which counts as due. At night the interval of 120 minutes shows as
// 02:00, and 0 means waiting for office hours. The pause is in minutes after midnight, 1320 to
// 360, so 23:00 (1380) lies inside it although the start is greater than the end.
TEST_F(Document, StatusTimerFollowsTheSchedule) {
  struct Case {
    const char* what;
    int hour, minute;
    int interval;
    int pauseStart, pauseEnd;
    std::int64_t sinceLastCall;
    const char* status;   // "" = a call starts
  } cases[] = {
      {"office hours, 14 minutes left", 10, 0, 120, 0, 0, 60, "Time to next call : 00:14"},
      {"office hours, overdue", 10, 0, 120, 0, 0, 15 * 60, ""},
      {"less than a minute left", 10, 0, 120, 0, 0, 14 * 60 + 30, ""},
      {"night with Int", 22, 30, 120, 0, 0, 0, "Time to next call : 02:00"},
      {"night without Int", 22, 30, 0, 0, 0, 99999, "Waiting for office hour."},
      {"pause over midnight", 23, 0, 120, 22 * 60, 6 * 60, 99999, "In pause mode."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clk::ManualClock manual(kMonday + c.hour * 3600 + c.minute * 60);
    clk::Install(&manual);
    s_.interval = c.interval;
    s_.pauseStart = c.pauseStart;
    s_.pauseEnd = c.pauseEnd;
    calls_ = 0;
    {
      // The document has a block of its own so that it is destroyed while the manual clock is
      // still installed.
      CUUCPDoc doc(s_);
      CountCalls(doc);
      doc.SetLastCallTime(clk::Now() - c.sinceLastCall);
      EXPECT_EQ(doc.OnStatusTimer(), c.status);
      WaitIdle(doc);
    }
    EXPECT_EQ(calls_, std::string(c.status).empty() ? 1 : 0);
    clk::Install(nullptr);
  }
}

TEST_F(Document, BusyAndQueueTimer) {
  clk::ManualClock manual(kMonday + 22 * 3600 + 30 * 60);   // a pause, outside office hours
  clk::Install(&manual);
  s_.interval = 0;
  s_.pauseStart = 22 * 60;
  s_.pauseEnd = 6 * 60;
  // The two pairs written below are just enough for this setting.
  s_.immediateSend = 2;
  for (const char* base : {"QOR00001", "QOR00002"}) {
    root_.Write("OUT/" + std::string(base) + ".RCP", "x");
    root_.Write("OUT/" + std::string(base) + ".DAT", "x");
  }
  CUUCPDoc doc(s_);
  std::atomic<bool> release{false};
  // Holds the call open until release, so that Busy is certain at the checks below.
  doc.SetCallRunner([&](CUUCPDoc& d) {
    ++calls_;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    d.EndOfCall();
  });
  // Enough queued jobs start a call whatever the pause and office hours.
  doc.OnQueueTimer();
  EXPECT_TRUE(doc.Busy());
  EXPECT_EQ(doc.OnStatusTimer(), "Call in progress.");
  doc.StartSession();   // refused while busy
  release = true;
  WaitIdle(doc);
  EXPECT_EQ(calls_, 1);
  EXPECT_NE(ReadText(root_.File("QOR3NIMB.LOG")).find("\tUUCP call already in progress, can't start a new one.\r\n"),
            std::string::npos);

  fs::Remove(root_.File("OUT/QOR00002.RCP"));   // one job is too few
  CUUCPDoc again(s_);
  CountCalls(again);
  again.OnQueueTimer();
  WaitIdle(again);
  EXPECT_EQ(calls_, 1);
}

TEST_F(Document, WaitForCallWaitsForTheWorkerWithoutStoppingIt) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  // Starts as true, so the false expected at the end can only have been stored by the runner.
  std::atomic<bool> stopSeen{true};
  CUUCPDoc doc(s_);
  doc.SetCallRunner([&](CUUCPDoc& d) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return release; });
    stopSeen = d.StopRequested();
    d.EndOfCall();
  });
  EXPECT_TRUE(doc.WaitForCall(0)) << "no call runs yet";
  doc.StartSession();
  EXPECT_FALSE(doc.WaitForCall(20)) << "the call is held";
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  EXPECT_TRUE(doc.WaitForCall(10000));
  EXPECT_FALSE(doc.Busy());
  EXPECT_FALSE(stopSeen) << "the call ran to its end";
  EXPECT_TRUE(doc.StopWorker(1000));
}

// With a time-out of 600 s, a worker that ends within 10 s must have been woken by the cancel. The
// link error then passes through RunSession's normal end, which clears busy and logs the last line
// checked below.
TEST_F(Document, ExitDuringACallCancelsItsSocket) {
  std::atomic<bool> accepted{false};
  FakeHost host([&](HostConn& c) {
    accepted = true;
    std::string ignored;
    c.ReadExactly(1, &ignored);   // never answers the chat
  });
  s_.ipPort = host.Port();
  s_.ipTimeOut = 600;
  s_.systems = "ogin: x";
  CUUCPDoc doc(s_);
  doc.StartSession();
  for (int i = 0; i < 1000 && !accepted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(accepted);
  // Gives the worker time to get from the accepted connection into its wait for the chat.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(doc.StopWorker(10000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(doc.Busy());
  std::string log = ReadText(root_.File("QOR3NIMB.LOG"));
  EXPECT_NE(log.find("\tThe UUCP session was stopped by an error!\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tUUCP session ready.\r\n"), std::string::npos) << log;
}

// The test thread plays the interface thread. A worker's line blocks until its posted task has
// run, so the loop must keep running tasks for the call to reach its end.
TEST_F(Document, WorkerLinesWaitForTheInterfaceThread) {
  CUUCPDoc doc(s_);
  std::vector<std::string> shown;
  std::mutex mu;
  std::vector<std::function<void()>> posted;
  doc.SetViewSink([&](const LogRows::Row& row) { shown.push_back(row.text); });
  doc.SetPoster([&](std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mu);
    posted.push_back(std::move(task));
  });
  doc.SetCallRunner([](CUUCPDoc& d) {
    d.LogMessage(0, "first %d", 1);
    d.LogMessage(4, "above the level");
    d.LogMessage(2, "second");
    d.EndOfCall();
  });
  doc.StartSession();
  // The interface thread's loop: run what was posted until the call ends.
  for (int i = 0; i < 1000 && (doc.Busy() || shown.size() < 2); ++i) {
    // Taken out under the lock but run outside it, so the worker can post its next line meanwhile.
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> lock(mu);
      tasks.swap(posted);
    }
    for (auto& t : tasks) t();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"first 1", "second"}));
  doc.StopWorker(5000);
}

}  // namespace
}  // namespace qor::transports::uucp
