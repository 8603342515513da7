/*
 * Exercises the named objects, events, single instance, stop signals and child processes against
 * the real kernel, each test in a fresh runtime directory that the fixture puts into the
 * environment. Behaviour between processes is checked with a forked helper that takes an object,
 * reports over a pipe and then sleeps until it is killed. Long timeouts run on a manual clock,
 * while child processes and instance requests are bounded in real time. Environment, clock and
 * signal flag belong to the whole process, so tests that change them must put them back.
 */
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/clock/clock.h"
#include "platform/testing/scoped_env.h"

namespace qor::platform::kernel {
namespace {

namespace fsys = std::filesystem;

// Every test gets its own runtime directory, so named objects never meet
// those of a test running beside it.
class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qor-kernel-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Left uncreated on purpose: the first kernel call that needs the directory has to make it.
    runtime_ = root_ + "/run";
    setenv("QOR_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    // Tests install the address of a ManualClock on their own stack, so the pointer must be
    // withdrawn before any later test reads the clock.
    clock::Install(nullptr);
    unsetenv("QOR_RUNTIME_DIR");
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ec;
    fsys::remove_all(root_, ec);
  }

  std::string root_;
  std::string runtime_;
};

// A child process that runs body and then waits to be killed. The parent
// reads one byte from the returned pipe once body has run.
struct Child {
  // -1 means no child; Kill returns to it, so a second Kill does nothing.
  pid_t pid = -1;
  int readyFd = -1;

  // Forks and runs body in the child only. Bodies keep their kernel objects in static variables: a
  // local one would be destroyed when body returns, and the child would then hold nothing while it
  // sleeps.
  template <typename Body>
  static Child Start(Body body) {
    int p[2];
    if (pipe(p) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      char c = body() ? 'y' : 'n';
      // _exit skips the exit handlers and buffered output the child copied from the test program.
      if (write(p[1], &c, 1) != 1) _exit(2);
      // The child must never return from here, or it would run the rest of the test a second time.
      // pause comes back after a handled signal, hence the loop.
      for (;;) pause();
    }
    // With the parent's write end closed, a child that dies before writing gives end of file in
    // Ready instead of an endless read.
    close(p[1]);
    return Child{pid, p[0]};
  }
  // Blocks until the child has reported: 'y' when body succeeded, 'n' when it failed, 0 when the
  // child ended without a word. Reads the single byte, so it is good for one call per child.
  char Ready() const {
    char c = 0;
    return read(readyFd, &c, 1) == 1 ? c : 0;
  }
  void Kill() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      // Waiting for the end, not just sending the signal, means the child's descriptors and their
      // locks are gone when Kill returns; callers check for that at once.
      waitpid(pid, nullptr, 0);
      close(readyFd);
    }
    pid = -1;
  }
};

TEST_F(KernelTest, RuntimeDirectoryIsCreatedPrivate) {
  // Neither a nor b exists yet, so parent directories have to be created too.
  std::string nested = root_ + "/a/b";
  setenv("QOR_RUNTIME_DIR", nested.c_str(), 1);
  EXPECT_EQ(RuntimeDirectory(), nested);
  struct stat st{};
  ASSERT_EQ(stat(nested.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  unsetenv("QOR_RUNTIME_DIR");
  const char* xdg = getenv("XDG_RUNTIME_DIR");
  // Copied because the setenv below may invalidate the pointer getenv returned.
  std::string savedXdg = xdg ? xdg : "";
  setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  EXPECT_EQ(RuntimeDirectory(), root_ + "/qor");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(RuntimeDirectory(), "/tmp/qor-" + std::to_string(getuid()));
  // If the variable was not set at the start, the unsetenv above has already restored that state.
  if (xdg) setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
}

TEST_F(KernelTest, ObjectNamesBecomeSafeDistinctFileNames) {
  // An escape is '%' and the byte in hex: '/' is 2F, so a/b becomes a%2Fb and cannot collide with
  // a_b. Dots are escaped as well, which keeps ".." from being a path step.
  struct Case {
    std::string name;
    std::string file;
  } cases[] = {
      {"QOR_INTERNET_RAS_MUTEX", "mutex.QOR_INTERNET_RAS_MUTEX"},
      {"a/b", "mutex.a%2Fb"},
      {"a_b", "mutex.a_b"},
      {"..", "mutex.%2E%2E"},
      {"Steer 32", "mutex.Steer%2032"},
  };
  for (const auto& c : cases) EXPECT_EQ(ObjectFileName("mutex", c.name), c.file) << c.name;

  // The names differ only in their 200th character, so shortening by cutting off the end would
  // give both the same file.
  std::string longA(200, 'x'), longB(200, 'x');
  longB.back() = 'y';
  std::string fa = ObjectFileName("mutex", longA), fb = ObjectFileName("mutex", longB);
  EXPECT_LE(fa.size(), 80u);
  EXPECT_NE(fa, fb);
}

TEST_F(KernelTest, MutexExistedTellsWhetherAnotherHolderHasItOpen) {
  // Preset to the opposite of the expected answer, here and in later tests, so an Open that never
  // writes it is caught.
  bool existed = true;
  NamedMutex a;
  ASSERT_TRUE(a.Open("QOR_TEST", false, &existed));
  EXPECT_FALSE(existed);
  {
    NamedMutex b;
    ASSERT_TRUE(b.Open("QOR_TEST", false, &existed));
    EXPECT_TRUE(existed);
  }
  // b went with its scope, so this closes the last opener. The file may remain; what counts is who
  // has it open.
  a.Close();
  NamedMutex c;
  ASSERT_TRUE(c.Open("QOR_TEST", false, &existed));
  EXPECT_FALSE(existed) << "nobody had it open any more";

  // Another process holding it open counts too.
  Child child = Child::Start([] {
    static NamedMutex m;
    return m.Open("QOR_OTHER");
  });
  ASSERT_EQ(child.Ready(), 'y');
  NamedMutex d;
  ASSERT_TRUE(d.Open("QOR_OTHER", false, &existed));
  EXPECT_TRUE(existed);
  child.Kill();
}

TEST_F(KernelTest, MutexObjectsOfOneNameExcludeEachOtherInOneProcess) {
  NamedMutex a, b;
  ASSERT_TRUE(a.Open("QOR_X"));
  ASSERT_TRUE(b.Open("QOR_X"));
  // A timeout of 0 still makes an attempt, so a free mutex is obtained.
  EXPECT_EQ(a.Wait(0), WaitResult::kObtained);
  EXPECT_TRUE(a.Held());
  EXPECT_FALSE(b.TryLock());
  EXPECT_EQ(b.Wait(30), WaitResult::kTimeout);
  a.Release();
  EXPECT_FALSE(a.Held());
  EXPECT_TRUE(b.TryLock());
  EXPECT_FALSE(a.TryLock());
  b.Close();   // closing releases
  EXPECT_TRUE(a.TryLock());
}

// Traces the hold count: two waits bring it to 2, the first Release to 1, where b is still
// refused, and the second to 0, where b gets it.
TEST_F(KernelTest, MutexIsRecursiveForItsOwnerThreadOnly) {
  NamedMutex a, b;
  ASSERT_TRUE(a.Open("QOR_R"));
  ASSERT_TRUE(b.Open("QOR_R"));
  ASSERT_EQ(a.Wait(0), WaitResult::kObtained);
  ASSERT_EQ(a.Wait(0), WaitResult::kObtained);
  // Starts as a value the thread should not produce, so kTimeout can only come from its Wait.
  WaitResult other = WaitResult::kFailed;
  std::thread t([&] { other = a.Wait(20); });
  t.join();
  EXPECT_EQ(other, WaitResult::kTimeout) << "another thread must not share the owner's hold";
  a.Release();
  EXPECT_FALSE(b.TryLock()) << "still held once";
  a.Release();
  EXPECT_TRUE(b.TryLock());
}

TEST_F(KernelTest, InitiallyOwnedTakesTheMutexOnlyForItsCreator) {
  bool existed = true;
  NamedMutex creator;
  ASSERT_TRUE(creator.Open("QOR_GUARD", true, &existed));
  EXPECT_FALSE(existed);
  EXPECT_TRUE(creator.Held());

  NamedMutex joiner;
  // Asks for ownership too, but creator has the name open: Open succeeds and leaves the joiner
  // without the mutex.
  ASSERT_TRUE(joiner.Open("QOR_GUARD", true, &existed));
  EXPECT_TRUE(existed);
  EXPECT_FALSE(joiner.Held());
  EXPECT_EQ(joiner.Wait(10), WaitResult::kTimeout);
  creator.Release();
  EXPECT_EQ(joiner.Wait(1000), WaitResult::kObtained);
}

TEST_F(KernelTest, MutexAbandonedByADeadProcessIsObtained) {
  Child child = Child::Start([] {
    static NamedMutex m;
    return m.Open("QOR_ABANDON") && m.Wait(-1) == WaitResult::kObtained;
  });
  ASSERT_EQ(child.Ready(), 'y');
  NamedMutex m;
  ASSERT_TRUE(m.Open("QOR_ABANDON"));
  EXPECT_FALSE(m.TryLock());
  EXPECT_EQ(m.Wait(30), WaitResult::kTimeout);

  // The kill comes about 50 ms into the endless Wait below, so the waiter has to notice the
  // release while it is already polling.
  std::thread killer([&] {
    usleep(50 * 1000);
    child.Kill();
  });
  EXPECT_EQ(m.Wait(-1), WaitResult::kObtained);
  killer.join();
}

TEST_F(KernelTest, MutexWaitRunsOnTheInstalledClock) {
  NamedMutex a, b;
  ASSERT_TRUE(a.Open("QOR_CLOCK"));
  ASSERT_TRUE(b.Open("QOR_CLOCK"));
  ASSERT_TRUE(a.TryLock());
  clock::ManualClock manual;
  clock::Install(&manual);
  // Nobody else advances the manual clock, so the waits inside Wait must move it through all
  // 1,800,000 ms.
  std::int64_t before = manual.MonotonicMillis();
  // Half an hour of manual time passes without half an hour of waiting.
  EXPECT_EQ(b.Wait(1800 * 1000), WaitResult::kTimeout);
  EXPECT_GE(manual.MonotonicMillis() - before, 1800 * 1000);
}

TEST_F(KernelTest, UnusableRuntimeDirectoryFailsOpens) {
  std::string file = root_ + "/plainfile";
  std::ofstream(file) << "x";
  setenv("QOR_RUNTIME_DIR", file.c_str(), 1);
  NamedMutex m;
  EXPECT_FALSE(m.Open("QOR_X"));
  // A mutex that never opened reports kFailed, not kTimeout, so callers can tell a broken object
  // from a busy one.
  EXPECT_EQ(m.Wait(0), WaitResult::kFailed);
  NamedMapping map;
  EXPECT_FALSE(map.Open("QOR_MAP", 16));
  SingleInstance si;
  EXPECT_FALSE(si.Acquire("Title"));

  // A directory of another user would let that user hold our objects.
  std::string foreign = root_ + "/foreign";
  ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
  // Giving a directory away needs privileges. This case stands last because the skip ends the
  // test, and the checks above should run for everyone.
  if (chown(foreign.c_str(), getuid() + 1, getgid()) != 0) GTEST_SKIP() << "cannot chown here";
  setenv("QOR_RUNTIME_DIR", foreign.c_str(), 1);
  EXPECT_FALSE(m.Open("QOR_X"));
}

TEST_F(KernelTest, MappingIsSharedBetweenProcesses) {
  bool existed = true;
  NamedMapping map;
  ASSERT_TRUE(map.Open("QOR_INTERNET_RAS_MAP", 1024, &existed));
  EXPECT_FALSE(existed);
  ASSERT_EQ(map.Size(), 1024u);
  for (std::size_t i = 0; i < 1024; ++i) ASSERT_EQ(map.Data()[i], 0) << i;
  // First and last byte, so the child proves that the whole 1024 bytes are shared.
  map.Data()[0] = 0x11;
  map.Data()[1023] = 0x22;

  Child child = Child::Start([] {
    static NamedMapping m;
    bool ex = false;
    if (!m.Open("QOR_INTERNET_RAS_MAP", 1024, &ex) || !ex) return false;
    if (m.Data()[0] != 0x11 || m.Data()[1023] != 0x22) return false;
    m.Data()[4] = 0x33;
    return true;
  });
  EXPECT_EQ(child.Ready(), 'y');
  // Ready has returned by now, so the child's write came before this read.
  EXPECT_EQ(map.Data()[4], 0x33);
  child.Kill();
}

TEST_F(KernelTest, MappingStartsZeroedWhenNobodyElseHasIt) {
  {
    NamedMapping a;
    ASSERT_TRUE(a.Open("QOR_M", 64));
    std::memset(a.Data(), 0xab, 64);
    // Opened larger than a: byte 63 is the last of the old 64 and must survive, byte 100 lies in
    // the added part and must be zero.
    NamedMapping b;
    bool existed = false;
    ASSERT_TRUE(b.Open("QOR_M", 128, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(b.Data()[63], 0xab) << "kept while someone has it open";
    EXPECT_EQ(b.Data()[100], 0) << "grown with zeros";
  }
  // Both openers are gone, so the 0xab bytes must be cleared even though the name was used before.
  NamedMapping c;
  bool existed = true;
  ASSERT_TRUE(c.Open("QOR_M", 64, &existed));
  EXPECT_FALSE(existed);
  for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(c.Data()[i], 0) << i;
  NamedMapping bad;
  EXPECT_FALSE(bad.Open("QOR_Z", 0));
}

// Both events start set. A successful Wait uses up the automatic one and leaves the manual one set
// until Reset.
TEST_F(KernelTest, EventResetModes) {
  struct Case {
    bool manual;
    bool setAfterWait;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    Event e(c.manual, true);
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.Wait(0));
    EXPECT_EQ(e.IsSet(), c.setAfterWait) << "manual=" << c.manual;
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
  }
}

TEST_F(KernelTest, EventWaitsOnTheInstalledClockAndWakesWhenSet) {
  clock::ManualClock manual;
  clock::Install(&manual);
  Event e;
  std::int64_t before = manual.MonotonicMillis();
  EXPECT_FALSE(e.Wait(1800 * 1000));
  EXPECT_GE(manual.MonotonicMillis() - before, 1800 * 1000);

  Event ev(false, false);
  std::thread setter([&] {
    usleep(20 * 1000);
    ev.Set();
  });
  // No time limit applies here, so only Set from the other thread can end the wait; being
  // automatic, the event is unset again afterwards.
  EXPECT_TRUE(ev.Wait(-1));
  setter.join();
  EXPECT_FALSE(ev.IsSet());
}

TEST_F(KernelTest, SingleInstanceRefusesASecondOwnerAndTakesMessages) {
  // The slash and spaces make the title go through the file name escaping.
  const std::string title = "QOR Steer32 / Admin";
  EXPECT_FALSE(InstanceRunning(title));
  EXPECT_FALSE(SendToInstance(title, "restore"));

  auto first = std::make_unique<SingleInstance>();
  ASSERT_TRUE(first->Acquire(title));
  EXPECT_EQ(first->Title(), title);
  EXPECT_TRUE(InstanceRunning(title));
  SingleInstance second;
  EXPECT_FALSE(second.Acquire(title));

  std::mutex mu;
  std::vector<std::string> got;
  // Automatic reset, so each Wait below stands for one message. The second is sent only after the
  // first has arrived, which fixes the order in got.
  Event arrived(false, false);
  ASSERT_TRUE(first->Listen([&](const std::string& m) {
    {
      std::lock_guard<std::mutex> g(mu);
      got.push_back(m);
    }
    arrived.Set();
  }));
  EXPECT_TRUE(SendToInstance(title, "restore"));
  ASSERT_TRUE(arrived.Wait(10000));
  EXPECT_TRUE(SendToInstance(title, "run-now"));
  ASSERT_TRUE(arrived.Wait(10000));
  {
    std::lock_guard<std::mutex> g(mu);
    EXPECT_EQ(got, (std::vector<std::string>{"restore", "run-now"}));
  }
  // Another program's title is a different instance.
  EXPECT_FALSE(SendToInstance("Other", "restore"));

  // Stop ends listening only; the title stays locked until the object is destroyed.
  first->Stop();
  EXPECT_FALSE(SendToInstance(title, "restore")) << "nobody listens after Stop";
  EXPECT_TRUE(InstanceRunning(title)) << "still owned until destroyed";
  first.reset();
  EXPECT_FALSE(InstanceRunning(title));
  EXPECT_TRUE(second.Acquire(title));
}

// A request is answered only once the handler says so, from another thread;
// one dropped unanswered, or answered too late, comes back false.
TEST_F(KernelTest, RequestWaitsForItsAnswer) {
  const std::string title = "QOR request test";
  EXPECT_FALSE(RequestInstance(title, "run-now", 1000));
  SingleInstance owner;
  ASSERT_TRUE(owner.Acquire(title));
  std::mutex mu;
  std::shared_ptr<InstanceReply> held;
  std::atomic<bool> answered{false};
  std::thread worker;
  ASSERT_TRUE(owner.Listen([&](const std::string& m, std::shared_ptr<InstanceReply> reply) {
    // Returning drops the last copy of reply, which ends the exchange unanswered well before the
    // 10 s limit.
    if (m == "drop" || m == "plain") return;
    if (m == "hold") {
      std::lock_guard<std::mutex> g(mu);
      // Keeping the reply alive leaves the 300 ms limit as the only thing that can end this
      // request.
      held = std::move(reply);
      return;
    }
    // reply is captured by value: the thread's copy keeps the exchange open after the handler has
    // returned.
    worker = std::thread([&, reply] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Set before Send, so a request that returned without waiting for the answer would find it
      // still false.
      answered = true;
      reply->Send("done");
    });
  }));
  std::string answer;
  EXPECT_TRUE(RequestInstance(title, "run-now", 10000, &answer));
  EXPECT_TRUE(answered.load()) << "returned before the answer";
  EXPECT_EQ(answer, "done");
  worker.join();
  EXPECT_FALSE(RequestInstance(title, "drop", 10000));
  EXPECT_FALSE(RequestInstance(title, "hold", 300)) << "the bound ends the wait";
  // The handler returns from "plain" before it reaches mu, so sending with the lock held cannot
  // block it.
  std::lock_guard<std::mutex> g(mu);
  EXPECT_NE(held, nullptr);
  EXPECT_TRUE(SendToInstance(title, "plain")) << "plain messages still go";
}

TEST_F(KernelTest, SingleInstanceOfADeadProcessIsFree) {
  Child child = Child::Start([] {
    static SingleInstance si;
    return si.Acquire("QOR uucp") && si.Listen([](const std::string&) {});
  });
  ASSERT_EQ(child.Ready(), 'y');
  SingleInstance mine;
  EXPECT_FALSE(mine.Acquire("QOR uucp"));
  EXPECT_TRUE(InstanceRunning("QOR uucp"));
  // SIGKILL lets no destructor run: the kernel drops the lock, but the socket file stays behind
  // for the next Listen to deal with.
  child.Kill();
  EXPECT_FALSE(InstanceRunning("QOR uucp"));
  ASSERT_TRUE(mine.Acquire("QOR uucp"));
  // The dead copy's socket file is replaced.
  Event arrived;
  std::string got;
  ASSERT_TRUE(mine.Listen([&](const std::string& m) {
    got = m;
    arrived.Set();
  }));
  EXPECT_TRUE(SendToInstance("QOR uucp", "cancel"));
  ASSERT_TRUE(arrived.Wait(10000));
  EXPECT_EQ(got, "cancel");
}

TEST_F(KernelTest, SingleInstanceListenerOutlivesAFailingHandler) {
  SingleInstance si;
  ASSERT_TRUE(si.Acquire("QOR pagelink"));
  Event arrived(false, false);
  std::string last;
  ASSERT_TRUE(si.Listen([&](const std::string& m) {
    if (m == "throw") throw std::runtime_error("handler failed");
    last = m;
    arrived.Set();
  }));
  // Sent first, so "restore" can only arrive if the listener thread survived the exception.
  EXPECT_TRUE(SendToInstance("QOR pagelink", "throw"));
  EXPECT_TRUE(SendToInstance("QOR pagelink", "restore"));
  ASSERT_TRUE(arrived.Wait(10000));
  EXPECT_EQ(last, "restore");
}

TEST_F(KernelTest, StopSignalsSetTheFlag) {
  InstallStopSignals();
  for (int sig : {SIGINT, SIGTERM}) {
    // Cleared for each signal, or the flag left by SIGINT would hide a SIGTERM that does nothing.
    ClearStopSignal();
    EXPECT_FALSE(StopSignalled());
    raise(sig);
    EXPECT_TRUE(StopSignalled()) << sig;
  }
  ClearStopSignal();
  raise(SIGPIPE);   // ignored: we are still here
  EXPECT_FALSE(StopSignalled());
  raise(SIGHUP);    // a log-off changes nothing
  EXPECT_FALSE(StopSignalled());
}

TEST_F(KernelTest, ATimedOutShellTakesWhatItStartedWithIt) {
  // The shell's background loop would go on writing after the shell was
  // killed, into a folder the caller then removes.
  const std::string out = root_ + "/ticks";
  // The argument after the script becomes $0, which passes the path without quoting it into the
  // script. wait keeps the shell alive until the 300 ms run out.
  ProcessResult r = RunProcess({"sh", "-c", "while :; do echo t >> \"$0\"; sleep 0.02; done & wait", out}, 300);
  EXPECT_TRUE(r.timedOut);
  // Lets a last write settle before the size is taken; a surviving loop would then add about
  // fifteen ticks in the next 300 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto size = fsys::file_size(out);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fsys::file_size(out), size) << "the loop still writes";

  // A server started in a group of its own ends with its children.
  ChildSetup setup;
  setup.ownProcessGroup = true;
  const std::string out2 = root_ + "/ticks2";
  int pid = StartProcess({"sh", "-c", "(while :; do echo t >> \"$0\"; sleep 0.02; done) & wait", out2}, setup);
  ASSERT_GT(pid, 0);
  while (!fsys::exists(out2)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(EndProcessGroup(pid, 10000));
  // No settling pause is needed here: success means that no process of the group is left to write.
  const auto size2 = fsys::file_size(out2);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fsys::file_size(out2), size2) << "the group's loop still writes";
}

TEST_F(KernelTest, RunProcessReportsExitTimeoutAndMissingProgram) {
  ProcessResult r = RunProcess({"sh", "-c", "exit 3"}, 10000);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 3);

  // Both sides are resolved paths, so a symbolic link above the test folder does not matter.
  r = RunProcess({"sh", "-c", "test \"$(pwd -P)\" = \"$0\"", fsys::canonical(root_).string()},
                 10000, root_);
  EXPECT_EQ(r.exitCode, 0) << "runs in the working directory";

  r = RunProcess({"no-such-program-qor"}, 1000);
  EXPECT_FALSE(r.started);

  r = RunProcess({"sleep", "30"}, 100);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timedOut);

  int pid = StartProcess({"sh", "-c", "exit 7"});
  ASSERT_GT(pid, 0);
  int code = -1;
  EXPECT_TRUE(WaitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 7);

  pid = StartProcess({"sleep", "30"});
  ASSERT_GT(pid, 0);
  // Running out of time neither ends nor reaps the child, so it still has to be killed.
  EXPECT_FALSE(WaitProcess(pid, 20, &code));
  KillProcess(pid);
  // Signal 0 only asks whether the pid exists. An unreaped child would still count, so failure
  // shows it was reaped too.
  EXPECT_NE(kill(pid, 0), 0) << "killed and reaped";
}

// A child's own variables and its output file: our environment stays as it
// was, an existing output file is emptied, a bad setup is a failed start.
TEST_F(KernelTest, ChildGetsItsOwnEnvironmentAndOutputFile) {
  testing::ScopedEnv probe("QOR_CHILD_TZ_PROBE", "parent");
  const std::string out = root_ + "/out.txt";
  { std::ofstream(out) << "old contents that are longer than the new ones\n"; }
  ChildSetup setup;
  setup.workingDir = root_;
  setup.environment = {{"QOR_CHILD_TZ_PROBE", ""}, {"QOR_CHILD_EXTRA", "x y"}};
  setup.outputFile = out;
  // The first bracket shows an empty value overriding ours, the second a value with a space
  // arriving whole, the third that variables not named in the setup are inherited.
  int pid = StartProcess({"sh", "-c", "echo \"[$QOR_CHILD_TZ_PROBE][${QOR_CHILD_EXTRA}][${HOME:+home}]\"; pwd -P"},
                         setup);
  ASSERT_GT(pid, 0);
  int code = -1;
  ASSERT_TRUE(WaitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 0);
  std::ifstream in(out);
  std::string first, second, rest;
  std::getline(in, first);
  std::getline(in, second);
  // Had the file not been emptied, the tail of the old contents would turn up here.
  std::getline(in, rest);
  EXPECT_EQ(first, getenv("HOME") ? "[][x y][home]" : "[][x y][]");
  EXPECT_EQ(second, fsys::canonical(root_).string());
  EXPECT_EQ(rest, "");
  EXPECT_STREQ(getenv("QOR_CHILD_TZ_PROBE"), "parent");
  EXPECT_EQ(getenv("QOR_CHILD_EXTRA"), nullptr);

  ChildSetup missingDir;
  missingDir.workingDir = root_ + "/no-such-folder";
  // The command itself would exit with 0, so -1 can only come from the setup.
  EXPECT_EQ(StartProcess({"sh", "-c", "exit 0"}, missingDir), -1);
  ChildSetup badOutput;
  badOutput.outputFile = root_ + "/no-such-folder/out.txt";
  EXPECT_EQ(StartProcess({"sh", "-c", "exit 0"}, badOutput), -1);
}

TEST_F(KernelTest, ExecutablePathNamesThisProgram) {
  std::string path = ExecutablePath();
  // Tied to the name of the test binary; renaming that target means changing this too.
  EXPECT_EQ(fsys::path(path).filename(), "platform_kernel_test");
  EXPECT_TRUE(fsys::exists(path));
}

}  // namespace
}  // namespace qor::platform::kernel
