/*
 * Exercises the simulated dial-up library through its public interface, with a temporary directory
 * per test holding the phone book and the shared state. Typically a test loads the library, dials
 * an entry, waits on a Notes object for the callback from the dial's thread, and then checks
 * status, enumeration and counts. Environment variables lead the library to that directory, and
 * forked children inherit them, which is how two processes come to see one line. One test installs
 * a manual clock so that a ten-minute delay passes quickly.
 */
#include "platform/ras/ras.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/clock/clock.h"

namespace qor::platform::ras {
namespace {

namespace fsys = std::filesystem;

// The last two lines must be skipped: one has no '=' and the other an unknown outcome. "Late"
// waits 600000 ms and is meant for the manual clock.
constexpr const char* kPhoneBook =
    "; the test phone book\n"
    "# comments and blank lines are skipped\n"
    "\n"
    "Provider=connect,0\n"
    "Slow Line = connect , 300\n"
    "Busy=fail,10,676\n"
    "NoAnswer=fail\n"
    "Quiet=silent\n"
    "Late=connect,600000\n"
    "not a valid line\n"
    "Odd=explode,5\n";

// What the notifier saw, for waiting on from the test thread.
struct Notes {
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0;
  unsigned state = 0, error = 0;

  // The callback holds a plain pointer to this object, so the object must live until the dial has
  // called back or been ended.
  DialNotify Notifier() {
    return [this](unsigned s, unsigned e) {
      std::lock_guard<std::mutex> g(mu);
      ++calls;
      state = s;
      error = e;
      // Notifying with mu held keeps the waiting test from returning, and destroying this object,
      // before the call is done.
      cv.notify_all();
    };
  }
  // Looks at calls rather than at the signal alone, so a callback that came before the wait still
  // counts. The limit runs in real time, whatever clock is installed.
  bool WaitCalled(int ms = 10000) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return calls > 0; });
  }
  int Calls() {
    std::lock_guard<std::mutex> g(mu);
    return calls;
  }
};

class RasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qor-ras-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // mkdtemp has by now replaced the X's in tmpl with the name it created.
    root_ = tmpl;
    setenv("QOR_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    book_ = root_ + "/phonebook.txt";
    // The temporary stream closes at the end of the statement, so the book is complete before a
    // test loads it.
    std::ofstream(book_) << kPhoneBook;
    setenv("QOR_RAS_PHONEBOOK", book_.c_str(), 1);
  }
  void TearDown() override {
    // Takes out a clock that lived on the stack of the finished test.
    clock::Install(nullptr);
    unsetenv("QOR_RAS_PHONEBOOK");
    unsetenv("QOR_RUNTIME_DIR");
    // With an error code, remove_all reports trouble here instead of throwing during cleanup.
    std::error_code ec;
    fsys::remove_all(root_, ec);
  }
  std::unique_ptr<Library> LoadLib() {
    std::unique_ptr<Library> lib;
    EXPECT_EQ(Library::Load(&lib), 0);
    return lib;
  }
  static DialParams Params(const std::string& entry) {
    DialParams p;
    p.entry = entry;
    p.callbackNumber = "*";
    p.domain = "*";
    return p;
  }

  std::string root_;
  std::string book_;
};

TEST_F(RasTest, LoadNeedsAReadablePhoneBook) {
  std::unique_ptr<Library> lib;
  unsetenv("QOR_RAS_PHONEBOOK");
  EXPECT_EQ(Library::Load(&lib), 101);
  EXPECT_EQ(lib, nullptr);
  setenv("QOR_RAS_PHONEBOOK", "", 1);
  EXPECT_EQ(Library::Load(&lib), 101);
  setenv("QOR_RAS_PHONEBOOK", (root_ + "/missing.txt").c_str(), 1);
  EXPECT_EQ(Library::Load(&lib), 101);
  // A directory can open for reading and fail only at the first read, which is the case the bad()
  // check in Load handles.
  setenv("QOR_RAS_PHONEBOOK", root_.c_str(), 1);   // a directory
  EXPECT_EQ(Library::Load(&lib), 101);
  setenv("QOR_RAS_PHONEBOOK", book_.c_str(), 1);
  EXPECT_EQ(Library::Load(&lib), 0);
  EXPECT_NE(lib, nullptr);
}

// Follows one line from dial to hang-up. It dials "provider" in lower case to show that lookup is
// case-blind while the book's spelling is what gets listed.
TEST_F(RasTest, ConnectingDialBringsTheLineUpUntilHungUp) {
  auto lib = LoadLib();
  Notes notes;
  Handle h = 0;
  ASSERT_EQ(lib->Dial(Params("provider"), notes.Notifier(), &h), 0u);
  EXPECT_NE(h, 0u);
  ASSERT_TRUE(notes.WaitCalled());
  EXPECT_EQ(notes.state, kStateConnected);
  EXPECT_EQ(notes.error, 0u);

  // error starts at 1 so that the 0 expected below must have been written by the call.
  unsigned state = 0, error = 1;
  EXPECT_EQ(lib->GetConnectStatus(h, &state, &error), 0u);
  EXPECT_EQ(state, kStateConnected);
  EXPECT_EQ(error, 0u);
  std::vector<Connection> conns;
  EXPECT_EQ(lib->EnumConnections(&conns, 16), 0u);
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_EQ(conns[0].handle, h);
  EXPECT_EQ(conns[0].entry, "Provider") << "the phone book's spelling";
  EXPECT_TRUE(EntryConnected("PROVIDER"));
  EXPECT_EQ(DialCount("Provider"), 1);

  EXPECT_EQ(lib->HangUp(h), 0u);
  EXPECT_FALSE(EntryConnected("Provider"));
  EXPECT_EQ(lib->GetConnectStatus(h, &state, &error), kErrorInvalidHandle);
  EXPECT_EQ(lib->EnumConnections(&conns, 16), 0u);
  EXPECT_TRUE(conns.empty());
  EXPECT_EQ(lib->HangUp(h), kErrorInvalidHandle) << "already down";
  EXPECT_EQ(notes.Calls(), 1);
}

// "Busy" names its error in the book, while "NoAnswer" leaves it out and gets the default 678.
// Each failure stays readable through its handle until HangUp, which succeeds once although no
// line is up.
TEST_F(RasTest, FailingDialsReportTheirError) {
  struct Case {
    const char* entry;
    unsigned error;
  } cases[] = {{"Busy", 676}, {"NoAnswer", kErrorNoAnswer}};
  auto lib = LoadLib();
  for (const auto& c : cases) {
    Notes notes;
    Handle h = 0;
    ASSERT_EQ(lib->Dial(Params(c.entry), notes.Notifier(), &h), 0u) << c.entry;
    ASSERT_TRUE(notes.WaitCalled()) << c.entry;
    EXPECT_NE(notes.state, kStateConnected) << c.entry;
    EXPECT_EQ(notes.error, c.error) << c.entry;
    unsigned state = 0, error = 0;
    EXPECT_EQ(lib->GetConnectStatus(h, &state, &error), 0u);
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(EntryConnected(c.entry));
    EXPECT_FALSE(lib->ErrorString(c.error).empty());
    EXPECT_EQ(lib->HangUp(h), 0u);
    EXPECT_EQ(lib->GetConnectStatus(h, &state, &error), kErrorInvalidHandle);
    EXPECT_EQ(DialCount(c.entry), 1);
  }
}

// The dial stays listed and uncounted as connected until HangUp cancels it; the 200 ms wait is
// expected to run out.
TEST_F(RasTest, SilentDialNeverCallsBackAndEndsWithHangUp) {
  auto lib = LoadLib();
  Notes notes;
  Handle h = 0;
  ASSERT_EQ(lib->Dial(Params("Quiet"), notes.Notifier(), &h), 0u);
  EXPECT_FALSE(notes.WaitCalled(200));
  // Both start at values the call has to change, so leftovers cannot pass the checks.
  unsigned state = kStateConnected, error = 1;
  EXPECT_EQ(lib->GetConnectStatus(h, &state, &error), 0u);
  EXPECT_NE(state, kStateConnected) << "still dialling";
  std::vector<Connection> conns;
  lib->EnumConnections(&conns, 16);
  EXPECT_EQ(conns.size(), 1u) << "a dial in progress is listed";
  EXPECT_EQ(lib->HangUp(h), 0u);
  lib->EnumConnections(&conns, 16);
  EXPECT_TRUE(conns.empty());
  EXPECT_EQ(notes.Calls(), 0);
  EXPECT_EQ(DialCount("Quiet"), 1);
}

// The last two names stand in the book file but on lines that do not parse. Dial refuses before
// touching the shared state, which is why the counts stay 0.
TEST_F(RasTest, UnknownEntryIsRefusedWithoutADial) {
  auto lib = LoadLib();
  Notes notes;
  Handle h = 0;
  for (const char* entry : {"Nowhere", "", "Odd", "not a valid line"}) {
    EXPECT_EQ(lib->Dial(Params(entry), notes.Notifier(), &h), kErrorCannotFindEntry) << entry;
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(DialCount(entry), 0);
  }
  EXPECT_EQ(notes.Calls(), 0);
}

// The pipes fix the order: the child dials and sends its handle, the parent checks and hangs up,
// one byte tells the child to look again, and the child answers with its verdict.
TEST_F(RasTest, TheLineIsSharedBetweenProcesses) {
  int up[2], down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // Ends the child after 20 seconds if the parent stops early at a failed assertion and never
    // writes to it.
    alarm(20);
    std::unique_ptr<Library> lib;
    Notes notes;
    Handle h = 0;
    bool ok = Library::Load(&lib) == 0 && lib->Dial(Params("Provider"), notes.Notifier(), &h) == 0 &&
              notes.WaitCalled() && notes.state == kStateConnected;
    // Handle 0 reports a failed dial, and the parent's check for a handle other than 0 then stops
    // the test.
    Handle report = ok ? h : 0;
    if (write(up[1], &report, sizeof report) != sizeof report) _exit(2);
    char c;
    if (read(down[0], &c, 1) != 1) _exit(2);
    // The other process hung up: the line is down here too.
    unsigned state = 0, error = 0;
    char verdict = lib->GetConnectStatus(h, &state, &error) == kErrorInvalidHandle ? 'y' : 'n';
    if (write(up[1], &verdict, 1) != 1) _exit(2);
    // Leaves without returning into the test runner or running the library's destructor.
    _exit(0);
  }
  Handle childHandle = 0;
  ASSERT_EQ(read(up[0], &childHandle, sizeof childHandle), static_cast<ssize_t>(sizeof childHandle));
  ASSERT_NE(childHandle, 0u);

  auto lib = LoadLib();
  std::vector<Connection> conns;
  EXPECT_EQ(lib->EnumConnections(&conns, 16), 0u);
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_EQ(conns[0].handle, childHandle);
  unsigned state = 0, error = 0;
  EXPECT_EQ(lib->GetConnectStatus(childHandle, &state, &error), 0u);
  EXPECT_EQ(state, kStateConnected);
  EXPECT_TRUE(EntryConnected("provider"));
  EXPECT_EQ(DialCount("Provider"), 1) << "one dial for both";

  // The line was dialled by the other process, so this succeeds through the shared record alone.
  EXPECT_EQ(lib->HangUp(childHandle), 0u);
  char c = 'x';
  ASSERT_EQ(write(down[1], &c, 1), 1);
  ASSERT_EQ(read(up[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {up[0], up[1], down[0], down[1]}) close(fd);
}

// The child holds one connected line and one silent dial when it is killed, so both rules of
// ReadState are seen at once: the first record stays and the second is dropped.
TEST_F(RasTest, ALineOutlivesItsDiallerButADialInProgressDoesNot) {
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    static std::unique_ptr<Library> lib;
    Notes notes;
    Handle a = 0, b = 0;
    bool ok = Library::Load(&lib) == 0 && lib->Dial(Params("Provider"), notes.Notifier(), &a) == 0 &&
              notes.WaitCalled() && lib->Dial(Params("Quiet"), {}, &b) == 0;
    char r = ok ? 'y' : 'n';
    if (write(up[1], &r, 1) != 1) _exit(2);
    // Stays alive so that its silent dial counts as in progress until the parent kills it.
    for (;;) pause();
  }
  char r = 0;
  ASSERT_EQ(read(up[0], &r, 1), 1);
  ASSERT_EQ(r, 'y');
  auto lib = LoadLib();
  std::vector<Connection> conns;
  lib->EnumConnections(&conns, 16);
  EXPECT_EQ(conns.size(), 2u);
  // SIGKILL gives the child no chance to clean up, so the record of "Quiet" is still in the file.
  kill(pid, SIGKILL);
  // The child must be reaped before the next enumeration: until then it is a zombie, and kill with
  // signal 0 still finds it.
  waitpid(pid, nullptr, 0);
  lib->EnumConnections(&conns, 16);
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_EQ(conns[0].entry, "Provider");
  close(up[0]);
  close(up[1]);
}

TEST_F(RasTest, DestroyingTheLibraryEndsItsDials) {
  Notes notes;
  {
    auto lib = LoadLib();
    Handle a = 0, b = 0;
    ASSERT_EQ(lib->Dial(Params("Quiet"), notes.Notifier(), &a), 0u);
    ASSERT_EQ(lib->Dial(Params("Slow Line"), notes.Notifier(), &b), 0u);
  }   // joins both dial threads
  // 400 ms is past the 300 ms delay of "Slow Line", so a dial that had survived would have called
  // back by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(notes.Calls(), 0);
  EXPECT_FALSE(EntryConnected("Slow Line"));
  auto lib = LoadLib();
  std::vector<Connection> conns;
  lib->EnumConnections(&conns, 16);
  EXPECT_TRUE(conns.empty());
  EXPECT_EQ(DialCount("Slow Line"), 1);
}

TEST_F(RasTest, NotifierMayHangUpFromTheDialThread) {
  auto lib = LoadLib();
  Library* raw = lib.get();
  std::atomic<unsigned> hangUpResult{99};
  // The callback can start before Dial has returned, so it spins on this atomic until the test
  // thread has stored the handle.
  std::atomic<Handle> handle{0};
  Notes notes;
  auto inner = notes.Notifier();
  Handle h = 0;
  // As a dial-sharing client does on failure: hang up inside the callback.
  ASSERT_EQ(raw->Dial(Params("Busy"), [&](unsigned s, unsigned e) {
              while (handle == 0) std::this_thread::yield();
              hangUpResult = raw->HangUp(handle);
              inner(s, e);
            }, &h), 0u);
  handle = h;
  ASSERT_TRUE(notes.WaitCalled());
  EXPECT_EQ(hangUpResult, 0u);
  lib.reset();   // and the thread that hung itself up is still joined
}

TEST_F(RasTest, DelaysRunOnTheInstalledClock) {
  // Declared before the library so that it is destroyed after it, once the dial threads using the
  // clock have been joined.
  clock::ManualClock manual;
  clock::Install(&manual);
  auto lib = LoadLib();
  Notes notes;
  Handle h = 0;
  std::int64_t before = manual.MonotonicMillis();
  ASSERT_EQ(lib->Dial(Params("Late"), notes.Notifier(), &h), 0u);   // ten minutes
  // The 20 seconds are real time, far less than the ten minutes the dial waits on the manual
  // clock.
  ASSERT_TRUE(notes.WaitCalled(20000));
  EXPECT_EQ(notes.state, kStateConnected);
  EXPECT_GE(manual.MonotonicMillis() - before, 600000);
  lib->HangUp(h);
}

TEST_F(RasTest, ResetForgetsConnectionsAndCountsButNotHandles) {
  auto lib = LoadLib();
  Notes notes;
  Handle a = 0, b = 0;
  ASSERT_EQ(lib->Dial(Params("Provider"), notes.Notifier(), &a), 0u);
  ASSERT_TRUE(notes.WaitCalled());
  // The library object stays loaded across the reset and can dial again at once.
  ResetSimulation();
  EXPECT_FALSE(EntryConnected("Provider"));
  EXPECT_EQ(DialCount("Provider"), 0);
  ASSERT_EQ(lib->Dial(Params("Quiet"), {}, &b), 0u);
  EXPECT_NE(a, b);
  lib->HangUp(b);
}

// Silent dials stay in progress, so the list holds two records throughout. Dialling the same entry
// twice gives two separate handles.
TEST_F(RasTest, EnumerationWithTooLittleRoom) {
  auto lib = LoadLib();
  Handle a = 0, b = 0;
  ASSERT_EQ(lib->Dial(Params("Quiet"), {}, &a), 0u);
  ASSERT_EQ(lib->Dial(Params("Quiet"), {}, &b), 0u);
  std::vector<Connection> conns;
  EXPECT_EQ(lib->EnumConnections(&conns, 1), 603u);
  EXPECT_EQ(conns.size(), 1u);
  EXPECT_EQ(lib->EnumConnections(&conns, 2), 0u);
  EXPECT_EQ(conns.size(), 2u);
}

TEST_F(RasTest, ErrorStrings) {
  auto lib = LoadLib();
  EXPECT_EQ(lib->ErrorString(678), "The remote computer did not respond.");
  for (unsigned code : {6u, 623u, 676u, 680u, 691u}) EXPECT_FALSE(lib->ErrorString(code).empty()) << code;
  EXPECT_EQ(lib->ErrorString(0), "");
  EXPECT_EQ(lib->ErrorString(12345), "");
}

TEST_F(RasTest, CorruptStateFileIsReadAsNoConnections) {
  auto lib = LoadLib();
  // "conn x y" has no readable numbers and "count" has no name, so neither yields a record. The
  // dial further down writes a good file in its place.
  std::ofstream(root_ + "/run/ras-simulation.state") << "conn x y\ngarbage\n\x01\x02\ncount\n";
  std::vector<Connection> conns;
  EXPECT_EQ(lib->EnumConnections(&conns, 16), 0u);
  EXPECT_TRUE(conns.empty());
  Notes notes;
  Handle h = 0;
  ASSERT_EQ(lib->Dial(Params("Provider"), notes.Notifier(), &h), 0u);
  ASSERT_TRUE(notes.WaitCalled());
  EXPECT_TRUE(EntryConnected("Provider"));
}

}  // namespace
}  // namespace qor::platform::ras
