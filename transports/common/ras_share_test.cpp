/*
 * Runs RasShare against a simulated dial-up line, alone, from several threads, with a second
 * RasShare, and with probe processes playing other programs. The fixture points the runtime
 * directory and the phone book at a scratch directory, so the named mutexes, the mapping and the
 * dial counts start fresh for each test. Tests check the returned code together with the simulated
 * line itself, through its dial count and its connected state. Idle and time-out tests swap in a
 * manual clock, while tests that race threads or processes stay on real time.
 */
#include "transports/common/ras_share.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/ras/ras.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"

namespace qor::transports {
namespace {

namespace kernel = platform::kernel;
namespace ras = platform::ras;
using platform::clock::ManualClock;

// The whole file; "" when it is missing.
std::string ReadText(const std::string& path) {
  std::string text;
  platform::fs::ReadFile(path, &text);
  return text;
}

// Each test gets its own runtime directory (so its own named objects and
// simulated line) and phone book.
class RasShareTest : public ::testing::Test {
 protected:
  // The directory has to exist before the environment names it, and both variables have to be set
  // before the simulation is reset. Each phone-book entry gives the line one behaviour, and tests
  // choose a behaviour by the entry they pass to Init.
  void SetUp() override {
    ASSERT_EQ(platform::fs::MakeDirectory(dir_.File("run")), platform::fs::kOk);
    dir_.Write("phonebook",
             "; test lines\n"
             "Line1=connect,100\n"
             "Slow=connect,1500\n"
             "Silent=silent\n"
             "Busy=fail,50,676\n");
    runtimeEnv_.emplace("QOR_RUNTIME_DIR", dir_.File("run"));
    phoneBookEnv_.emplace("QOR_RAS_PHONEBOOK", dir_.File("phonebook"));
    ras::ResetSimulation();
  }
  // Order matters: Shutdown opens the named dial mutex, so it runs while the runtime directory is
  // still set, and the manual clock is uninstalled before clock_ is destroyed. The Shutdown in the
  // destructor of ras_ then finds no session and returns at once.
  void TearDown() override {
    ras_.Shutdown();
    platform::clock::Install(nullptr);
    phoneBookEnv_.reset();
    runtimeEnv_.reset();
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  // A manual clock from now on, kept until after TearDown's RasShutdown.
  ManualClock& UseManualClock() {
    // Starts at the present time, so a deadline stored before the switch still compares sensibly
    // with the new clock.
    clock_ = std::make_unique<ManualClock>(platform::clock::Now());
    platform::clock::Install(clock_.get());
    return *clock_;
  }

  platform::fs::testing::ScratchDir dir_;
  std::unique_ptr<ManualClock> clock_;
  RasShare ras_;
  std::optional<platform::testing::ScopedEnv> runtimeEnv_, phoneBookEnv_;
};

TEST_F(RasShareTest, NothingWorksBeforeInit) {
  EXPECT_EQ(ras_.DialShared(), kRasNotInitialised);
  EXPECT_EQ(ras_.IsConnected(), 0);
  EXPECT_EQ(ras_.TouchIdle(), 0);
  EXPECT_EQ(ras_.SetIdleDeadline(10), 0);
  EXPECT_EQ(ras_.HangUpIfIdle(), 0);
  EXPECT_EQ(ras_.HangUpShared(), 0);
  EXPECT_EQ(ras_.Shutdown(), 0);
  EXPECT_FALSE(ras_.Active());
}

TEST_F(RasShareTest, TwoProgramsInOneProcessEachKeepTheirOwnShare) {
  // Two programs' states in one process: each joins the line with its own
  // entry, has its own failure text, and one leaving ends nothing of the
  // other's.
  ASSERT_EQ(ras_.Init("Line1", "user", "secret", 1, ""), kRasCreated);
  RasShare other;
  EXPECT_FALSE(other.Active());
  EXPECT_EQ(other.DialShared(), kRasNotInitialised);
  ASSERT_EQ(other.Init("Busy", "user", "secret", 1, ""), kRasJoined);   // the area exists
  EXPECT_EQ(other.DialShared(), kRasDialFailed);   // its own entry, not Line1
  EXPECT_FALSE(other.ErrorText().empty());
  EXPECT_TRUE(ras_.ErrorText().empty());
  // Also shows that the failed dial gave the shared dial mutex back; otherwise this call would
  // wait for it and return kRasNoDialMutex.
  EXPECT_EQ(ras_.DialShared(), kRasUp);
  EXPECT_EQ(other.Shutdown(), 1);
  EXPECT_TRUE(ras_.Active());
  EXPECT_EQ(ras_.IsConnected(), 1);
  EXPECT_EQ(ras::DialCount("Line1"), 1);
}

TEST_F(RasShareTest, NoPhoneBookMeansNoLibrary) {
  // The variable is unset for this test only. Init gives up at the library load, before it opens a
  // named object or publishes a session, so Active stays false.
  platform::testing::ScopedEnv noPhoneBook("QOR_RAS_PHONEBOOK", std::nullopt);
  EXPECT_EQ(ras_.Init("Line1", "u", "p", 1, ""), kRasNoLibrary);
  EXPECT_FALSE(ras_.Active());
}

TEST_F(RasShareTest, SecondProcessJoinsAndSeesTheDeadline) {
  ASSERT_EQ(ras_.Init("Line1", "user", "secret", 1, ""), kRasCreated);
  EXPECT_EQ(ras_.SharedDeadline(), 0);
  ASSERT_EQ(ras_.SetIdleDeadline(1000), 1);
  std::int32_t deadline = ras_.SharedDeadline();
  // The deadline is the current time plus 1000, and 990 leaves ten seconds for a slow run. Set at
  // 5000 it reads 6000, and the check holds until the clock passes 5010.
  EXPECT_GE(deadline, platform::clock::Now() + 990);

  // ras_ keeps the mapping open meanwhile, so the probe finds the area existing and must not write
  // its deadline back to 0.
  kernel::ProcessResult r =
      kernel::RunProcess({RAS_SHARE_PROBE, Path("out"), "init", "Line1"}, 60000);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, kRasJoined);
  EXPECT_EQ(ReadText(Path("out")), "1 " + std::to_string(deadline) + "\n");
}

TEST_F(RasShareTest, TwoProcessesDiallingAtOnceDialOnce) {
  // Hold the dial mutex until both programs wait for it, so that both have
  // seen the line down before either may dial.
  kernel::NamedMutex dial;
  ASSERT_TRUE(dial.Open("QOR_INTERNET_RAS_DIAL_MUTEX"));
  ASSERT_EQ(dial.Wait(10000), kernel::WaitResult::kObtained);

  kernel::ProcessResult results[2];
  std::thread runs[2];
  for (int i = 0; i < 2; ++i) {
    // Each thread writes only its own slot, with i captured by value, and the results are read
    // after the joins, so they need no lock.
    runs[i] = std::thread([&, i] {
      results[i] = kernel::RunProcess(
          {RAS_SHARE_PROBE, Path("out" + std::to_string(i)), "dial", "Slow"}, 120000);
    });
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(platform::fs::Exists(Path("out0.ready")) &&
           platform::fs::Exists(Path("out1.ready"))) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A probe writes its marker just before calling DialShared, so this pause gives it time to get
  // from there to the mutex wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ras::DialCount("Slow"), 0);
  dial.Release();
  for (auto& t : runs) t.join();

  for (const kernel::ProcessResult& r : results) {
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    // One probe dials; the other gets the mutex later, finds the line up on its second check and
    // returns the same code. Shutdown in the probe does not hang up, so the line outlives both
    // processes.
    EXPECT_EQ(r.exitCode, kRasUp);
  }
  EXPECT_EQ(ras::DialCount("Slow"), 1);
  EXPECT_TRUE(ras::EntryConnected("Slow"));
}

// All three threads share one RasShare, yet each DialShared opens its own mutex object, which is
// what makes threads of one process exclude each other. A thread that waited looks at the line
// again before dialling.
TEST_F(RasShareTest, ThreadsOfOneProcessDialOnce) {
  ASSERT_EQ(ras_.Init("Slow", "user", "secret", 1, ""), kRasCreated);
  int rc[3] = {0, 0, 0};
  std::thread threads[3];
  for (int i = 0; i < 3; ++i) threads[i] = std::thread([&, i] { rc[i] = ras_.DialShared(); });
  for (auto& t : threads) t.join();
  for (int r : rc) EXPECT_EQ(r, kRasUp);
  EXPECT_EQ(ras::DialCount("Slow"), 1);
  EXPECT_EQ(ras_.IsConnected(), 1);
}

TEST_F(RasShareTest, HangsUpOnlyAfterTheIdleDeadline) {
  ASSERT_EQ(ras_.Init("Line1", "user", "secret", 1, ""), kRasCreated);
  ASSERT_EQ(ras_.DialShared(), kRasUp);
  ManualClock& clock = UseManualClock();

  // One idle minute puts the deadline at now + 60. After 59 seconds the line stays; after 61 it
  // goes. At exactly 60 it would still stay, since the deadline itself does not count as passed.
  ASSERT_EQ(ras_.TouchIdle(), 1);
  clock.Advance(59000);
  EXPECT_EQ(ras_.HangUpIfIdle(), 0);
  EXPECT_TRUE(ras::EntryConnected("Line1"));
  clock.Advance(2000);
  EXPECT_EQ(ras_.HangUpIfIdle(), 1);
  EXPECT_FALSE(ras::EntryConnected("Line1"));
  EXPECT_EQ(ras_.IsConnected(), 0);
  EXPECT_EQ(ras_.HangUpIfIdle(), 0);   // nothing left to hang up
}

TEST_F(RasShareTest, IdleZeroNeverHangsUp) {
  ASSERT_EQ(ras_.Init("Line1", "user", "secret", 0, ""), kRasCreated);
  ASSERT_EQ(ras_.DialShared(), kRasUp);
  ManualClock& clock = UseManualClock();
  // With zero minutes the deadline written is the present moment, so a day later it has long
  // passed. Only the explicit test for zero idle minutes keeps the line up.
  ras_.TouchIdle();
  clock.Advance(24LL * 3600 * 1000);
  EXPECT_EQ(ras_.HangUpIfIdle(), 0);
  EXPECT_TRUE(ras::EntryConnected("Line1"));
  // The explicit hang-up still works.
  EXPECT_EQ(ras_.HangUpShared(), 1);
  EXPECT_FALSE(ras::EntryConnected("Line1"));
}

TEST_F(RasShareTest, ActiveConnectionIsFoundWhateverTheLetterCase) {
  ASSERT_EQ(ras_.Init("Line1", "user", "secret", 1, ""), kRasCreated);
  ASSERT_EQ(ras_.DialShared(), kRasUp);
  ASSERT_EQ(ras_.Shutdown(), 1);   // leaves the line up

  // Init starts with no handle, so the line can be found only by listing the active connections
  // and comparing entry names without regard to case.
  ASSERT_EQ(ras_.Init("lINE1", "user", "secret", 1, ""), kRasCreated);
  EXPECT_EQ(ras_.IsConnected(), 1);
  EXPECT_EQ(ras_.DialShared(), kRasUp);
  EXPECT_EQ(ras::DialCount("Line1"), 1);
}

TEST_F(RasShareTest, ALineHungUpAndRedialledElsewhereIsReused) {
  ASSERT_EQ(ras_.Init("Line1", "user", "secret", 1, ""), kRasCreated);
  ASSERT_EQ(ras_.DialShared(), kRasUp);
  // Another program takes the line down.
  std::unique_ptr<ras::Library> other;
  ASSERT_EQ(ras::Library::Load(&other), 0);
  std::vector<ras::Connection> up;
  ASSERT_EQ(other->EnumConnections(&up, 16), 0u);
  ASSERT_EQ(up.size(), 1u);
  // This goes behind the back of ras_, which still holds the old handle. The next IsConnected must
  // notice that, forget the handle and search the active connections.
  other->HangUp(up[0].handle);
  EXPECT_EQ(ras_.IsConnected(), 0);
  // ... and a third brings it up again, under a handle of its own: the line
  // is reused, not dialled a second time.
  kernel::ProcessResult r =
      kernel::RunProcess({RAS_SHARE_PROBE, Path("out"), "dial", "Line1"}, 60000);
  ASSERT_EQ(r.exitCode, kRasUp);
  ASSERT_EQ(ras::DialCount("Line1"), 2);
  EXPECT_EQ(ras_.IsConnected(), 1);
  EXPECT_EQ(ras_.DialShared(), kRasUp);
  EXPECT_EQ(ras::DialCount("Line1"), 2);
  // Hung up with nobody dialling again: the next need dials.
  ASSERT_EQ(ras_.HangUpShared(), 1);
  EXPECT_EQ(ras_.DialShared(), kRasUp);
  EXPECT_EQ(ras::DialCount("Line1"), 3);
}

TEST_F(RasShareTest, SilentDialTimesOutAfterItsWaitAndPause) {
  ManualClock& clock = UseManualClock();
  ASSERT_EQ(ras_.Init("Silent", "user", "secret", 1, ""), kRasCreated);
  std::int64_t start = clock.MonotonicMillis();
  // Waits on the manual clock move it on by themselves.
  EXPECT_EQ(ras_.DialShared(), kRasDialFailed);
  EXPECT_EQ(ras_.ErrorText(), "RAS timeout.");
  // 90000 ms waiting for the notifier plus the 5000 ms pause after a time-out, all on the manual
  // clock. Other waits may add to it, so this is a lower bound.
  EXPECT_GE(clock.MonotonicMillis() - start, 90000 + 5000);
  EXPECT_FALSE(ras::EntryConnected("Silent"));
}

// Stays on the real clock, because a manual one would run through the dial's wait by itself. Start
// resets the event before it dials, so once the dial is counted a Shutdown signal cannot be wiped
// out.
TEST_F(RasShareTest, ShutdownDuringADialAbortsIt) {
  ASSERT_EQ(ras_.Init("Silent", "user", "secret", 1, ""), kRasCreated);
  int rc = 0;
  std::thread dialer([&] { rc = ras_.DialShared(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ras::DialCount("Silent") == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ras_.Shutdown(), 1);
  dialer.join();
  EXPECT_EQ(rc, kRasDialFailed);
  // The text is set before the dial mutex is released, and Shutdown clears the session and handle
  // but not the text, so it can still be read.
  EXPECT_EQ(ras_.ErrorText(), "RAS aborted.");
  EXPECT_FALSE(ras::EntryConnected("Silent"));
  EXPECT_FALSE(ras_.Active());
}

TEST_F(RasShareTest, FailedDialReportsTheLineErrorAndLeavesItDown) {
  ASSERT_EQ(ras_.Init("Busy", "user", "secret", 1, ""), kRasCreated);
  EXPECT_EQ(ras_.DialShared(), kRasDialFailed);
  std::string text = ras_.ErrorText();
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text, "RAS timeout.");
  EXPECT_FALSE(ras::EntryConnected("Busy"));
  // The dial mutex was released: the next dial runs (and fails) again.
  EXPECT_EQ(ras_.DialShared(), kRasDialFailed);
  EXPECT_EQ(ras::DialCount("Busy"), 2);
}

TEST_F(RasShareTest, UnknownEntryFailsAtOnce) {
  ASSERT_EQ(ras_.Init("NoSuchEntry", "user", "secret", 1, ""), kRasCreated);
  EXPECT_EQ(ras_.DialShared(), kRasDialFailed);
  EXPECT_NE(ras_.ErrorText(), "RAS timeout.");
}

TEST_F(RasShareTest, RedialPromptIsClosedBeforeDialling) {
  kernel::SingleInstance prompt;
  ASSERT_TRUE(prompt.Acquire("Reestablish Connection"));
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> got;
  ASSERT_TRUE(prompt.Listen([&](const std::string& m) {
    std::lock_guard<std::mutex> lock(mu);
    got.push_back(m);
    cv.notify_all();
  }));
  ASSERT_EQ(ras_.Init("Line1", "user", "secret", 1, "Reestablish Connection"), kRasCreated);
  EXPECT_EQ(ras_.DialShared(), kRasUp);
  std::unique_lock<std::mutex> lock(mu);
  // The message may arrive after DialShared has returned, hence the wait. A failure here does not
  // end the test, so Stop is still reached.
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{"cancel"});
  // A callback that is just arriving needs mu, so it is given back before Stop. Stop is called
  // explicitly because prompt, declared first, is destroyed after the mu, cv and got its callback
  // uses.
  lock.unlock();
  prompt.Stop();
}

}  // namespace
}  // namespace qor::transports
