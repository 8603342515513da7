/*
 * Checks that a received message gets both of its final names without replacing a file, and that
 * disk work done ahead or shared between slots answers the right caller. The publishing tests
 * write a temporary pair for a slot and pass it through one naming lock, with a draw function that
 * dictates the numbers, so that collisions can be set up exactly or forced between threads. The
 * helper tests keep the order its thread needs: Start before Wait, Prepare before TakePrepared.
 * One test replaces the directory sync by a function it can hold open, to fix which callers arrive
 * while a sync runs.
 */
#include "transports/smtprecv/publish.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <set>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"
#include "transports/common/pairs.h"
#include "transports/common/service.h"

namespace qor::transports::smtprecv {
namespace {

namespace fs = platform::fs;

// log_ and lock_ are shared by all threads of a test, as the slots of one server share them: the
// naming lock only keeps publishers apart if each passes the same one.
class RecvPublish : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceLog::Config c;
    c.program = ServiceProgram::kSmtpRecv;
    c.toConsole = false;
    log_.Configure(c);
  }

  std::string Dir() const { return dir_.Path(); }
  void Write(const std::string& name, const std::string& text) { dir_.Write(name, text); }
  static std::string Read(const std::string& path) {
    std::string text;
    // EXPECT, because an ASSERT can only stand in a function that returns void.
    EXPECT_EQ(fs::ReadFile(path, &text), fs::kOk) << path;
    return text;
  }
  // The file closes on return, which PublishInboundPair requires. A failed ASSERT leaves only this
  // function; the calling test goes on.
  static void WriteFile(const std::string& name, const std::string& text) {
    fs::File f;
    ASSERT_EQ(fs::Open(name, fs::Access::kWrite, fs::Share::kDenyNone, fs::Disposition::kCreateAlways, &f),
              fs::kOk);
    ASSERT_EQ(f.Write(text), fs::kOk);
  }
  // Writes a temporary pair for the slot whose both files hold text.
  void TempPair(int slot, const std::string& text) {
    // The same text in both halves lets a test tell later whether two final files came from one
    // message.
    WriteFile(ServerTempEnvelopeName(Dir(), slot), text);
    WriteFile(ServerTempDataName(Dir(), slot), text);
  }
  // The temporary names follow from the slot alone, so two threads must not publish for the same
  // slot at once.
  PublishOutcome Publish1(int slot, const NameDraw& draw, SharedDirectorySync* sync = nullptr) {
    return PublishInboundPair(log_, slot, Dir(), ServerTempEnvelopeName(Dir(), slot),
                              ServerTempDataName(Dir(), slot), lock_, draw, sync);
  }

  fs::testing::ScratchDir dir_;
  ServiceLog log_;   // this test's own
  std::mutex lock_;
};

// Draws the given numbers in turn.
NameDraw Sequence(std::vector<unsigned> numbers) {
  // The position is held by a shared pointer because copying a std::function copies its callable,
  // and each copy would otherwise count for itself. The numbers start again at the end, so {7, 8,
  // 9} gives 7 on the fourth call; the list must not be empty, as its size is the divisor.
  auto state = std::make_shared<std::pair<std::vector<unsigned>, std::size_t>>(std::move(numbers), 0);
  return [state] { return state->first[state->second++ % state->first.size()]; };
}

TEST_F(RecvPublish, GivesBothFinalNamesAndLeavesNoTemporaryFile) {
  TempPair(3, "message");
  // The number becomes four lower-case hex digits in the name.
  PublishOutcome o = Publish1(3, Sequence({0xbeef}));
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(Read(dir_.File("QOR_beef.dat")), "message");
  EXPECT_EQ(Read(dir_.File("QOR_beef.rcp")), "message");
  EXPECT_FALSE(fs::Exists(dir_.File("RCP0003.TMP")));
  EXPECT_FALSE(fs::Exists(dir_.File("DAT0003.TMP")));
}

TEST_F(RecvPublish, TakenNamesAreNeverReplaced) {
  Write("QOR_0007.dat", "old data");    // a data file without envelope
  Write("QOR_0008.rcp", "old envelope");   // an envelope without data file
  TempPair(1, "new");
  // 7 fails at the rename, as its data file exists. 8 is passed over before anything moves,
  // because its envelope is looked for first. 9 is free in both halves.
  PublishOutcome o = Publish1(1, Sequence({7, 8, 9}));
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(Read(dir_.File("QOR_0007.dat")), "old data");
  EXPECT_FALSE(fs::Exists(dir_.File("QOR_0007.rcp")));
  EXPECT_EQ(Read(dir_.File("QOR_0008.rcp")), "old envelope");
  EXPECT_FALSE(fs::Exists(dir_.File("QOR_0008.dat")));   // never paired with the stray envelope
  EXPECT_EQ(Read(dir_.File("QOR_0009.dat")), "new");
  EXPECT_EQ(Read(dir_.File("QOR_0009.rcp")), "new");
}

TEST_F(RecvPublish, DrawsAreBoundedWhenEveryNameIsTaken) {
  Write("QOR_0007.rcp", "taken");
  TempPair(2, "new");
  int draws = 0;
  PublishOutcome o = Publish1(2, [&] {
    ++draws;
    return 7u;
  });
  EXPECT_FALSE(o.ok);
  EXPECT_TRUE(o.noFreeName);
  // The count is checked before each draw, so the pass that would be number 4097 gives up without
  // drawing.
  EXPECT_EQ(draws, kMaxNameDraws);
  // The temporary pair is left to the caller, the taken name untouched.
  EXPECT_TRUE(fs::Exists(ServerTempEnvelopeName(Dir(), 2)));
  EXPECT_TRUE(fs::Exists(ServerTempDataName(Dir(), 2)));
  EXPECT_EQ(Read(dir_.File("QOR_0007.rcp")), "taken");
  EXPECT_FALSE(fs::Exists(dir_.File("QOR_0007.dat")));
}

TEST(RecvBackgroundSync, EachStartIsAnsweredByItsOwnSync) {
  fs::testing::ScratchDir dir;
  BackgroundSync sync;
  // The second round shows that Start clears the earlier answer: otherwise Wait could return the
  // code of "one" before "two" is synced.
  for (const char* name : {"one", "two"}) {
    fs::File f;
    ASSERT_EQ(fs::Open(dir.File(name), fs::Access::kWrite, fs::Share::kDenyAll, fs::Disposition::kCreateAlways, &f),
              fs::kOk);
    ASSERT_EQ(f.Write("envelope"), fs::kOk);
    sync.Start(f);
    EXPECT_EQ(sync.Wait(), fs::kOk) << name;
  }
  // Never opened, so its sync has to fail, and Wait must hand that code through.
  fs::File closed;   // a failing sync says so
  sync.Start(closed);
  EXPECT_NE(sync.Wait(), fs::kOk);
}

// Waits (bounded) until the helper's pair is made.
void WaitForFiles(const std::string& a, const std::string& b) {
  // Gives up after 500 pauses of 10. Both names can exist a moment before the helper marks the
  // pair as made; TakePrepared and DropPrepared wait for that mark, so going on here is early
  // enough.
  for (int i = 0; i < 500 && !(fs::Exists(a) && fs::Exists(b)); ++i) platform::clock::Sleep(10);
  ASSERT_TRUE(fs::Exists(a) && fs::Exists(b));
}

std::string ReadText(const std::string& path) {
  std::string text;
  EXPECT_EQ(fs::ReadFile(path, &text), fs::kOk) << path;
  return text;
}

TEST(RecvBackgroundSync, APreparedPairIsHandedOverOnlyWhileBothFilesKeepTheirNames) {
  struct Case {
    const char* what;
    int removed;       // which file is removed before the take (-1: none)
    bool otherNames;   // the take asks for other names
    bool handed;
  } cases[] = {
      {"both there", -1, false, true},
      {"the first removed", 0, false, false},
      {"the second removed", 1, false, false},
      {"asked under other names", -1, true, false},
  };
  for (const Case& c : cases) {
    fs::testing::ScratchDir dir;
    const std::string names[2] = {dir.File("RCP0001.TMP"), dir.File("DAT0001.TMP")};
    BackgroundSync helper;
    helper.Prepare(names[0], names[1]);
    // Without this wait the removal below could come before the file is made.
    WaitForFiles(names[0], names[1]);
    if (c.removed >= 0) {
      ASSERT_EQ(fs::Remove(names[c.removed]), fs::kOk);
    }
    fs::File a, b;
    // One differing name is enough for a refusal. The helper then removes the pair under the names
    // it was prepared with, not those asked for.
    const std::string asked = c.otherNames ? dir.File("RCP0002.TMP") : names[0];
    EXPECT_EQ(helper.TakePrepared(asked, names[1], &a, &b), c.handed) << c.what;
    if (c.handed) {
      // Open for writing, empty, under their names.
      ASSERT_EQ(a.Write("envelope"), fs::kOk);
      ASSERT_EQ(b.Write("data"), fs::kOk);
      a.Close();
      b.Close();
      EXPECT_EQ(ReadText(names[0]), "envelope");
      EXPECT_EQ(ReadText(names[1]), "data");
    } else {
      // What was made is gone; the caller makes its own.
      EXPECT_FALSE(a.IsOpen() || b.IsOpen()) << c.what;
      // Also when only one file was removed from outside: the half that was left goes too.
      EXPECT_FALSE(fs::Exists(names[0]) || fs::Exists(names[1])) << c.what;
    }
    // Taken once: the next take finds nothing until the next Prepare.
    fs::File again[2];
    // Returns at once, since no pair is wanted or being made. After a successful take the files
    // still exist under these names, yet they are the caller's and are not given out again.
    EXPECT_FALSE(helper.TakePrepared(names[0], names[1], &again[0], &again[1])) << c.what;
  }
}

TEST(RecvBackgroundSync, APairNotTakenGoesWithItsHelperOrWhenDropped) {
  for (bool drop : {true, false}) {
    fs::testing::ScratchDir dir;
    const std::string a = dir.File("RCP0001.TMP"), b = dir.File("DAT0001.TMP");
    {
      // The inner block ends the helper before the last check. Its destructor joins the thread
      // first and then removes a pair still held; after a drop it finds none.
      BackgroundSync helper;
      helper.Prepare(a, b);
      WaitForFiles(a, b);
      if (drop) {
        helper.DropPrepared();
        EXPECT_FALSE(fs::Exists(a) || fs::Exists(b));
      }
    }
    EXPECT_FALSE(fs::Exists(a) || fs::Exists(b)) << drop;
  }
}

TEST(RecvDirectorySync, PublishersWaitingDuringASyncShareTheNextOne) {
  std::mutex mu;
  std::condition_variable cv;
  int started = 0;
  bool release = false;
  // Stands in for the disk: counts its calls and stays inside until released, so the test decides
  // how long a sync runs.
  SharedDirectorySync sync("dir", [&](std::string_view) {
    std::unique_lock<std::mutex> lock(mu);
    ++started;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    return 0;
  });
  std::thread first([&] { EXPECT_EQ(sync.SyncAfterChanges(), 0); });
  {
    std::unique_lock<std::mutex> lock(mu);
    // The first sync must really have begun before the others call, or they could be served by it.
    cv.wait(lock, [&] { return started == 1; });
  }
  // Their changes came after the running sync began: that one cannot serve
  // them, the next one serves all of them.
  std::vector<std::thread> later;
  // One sync has started, so each of these needs number 2. When number 1 ends, one of them runs
  // number 2 and the rest take its code.
  for (int i = 0; i < 6; ++i) later.emplace_back([&] { EXPECT_EQ(sync.SyncAfterChanges(), 0); });
  // Time for all six to reach the wait; one that called after number 2 began would need a third.
  platform::clock::Sleep(200);
  {
    std::lock_guard<std::mutex> lock(mu);
    // None of the six may start a second sync beside the running one.
    EXPECT_EQ(started, 1);
    release = true;
  }
  cv.notify_all();
  first.join();
  for (std::thread& t : later) t.join();
  EXPECT_EQ(sync.Syncs(), 2u);
  EXPECT_EQ(started, 2);
}

TEST_F(RecvPublish, PublishersWithASharedSyncGetEveryPair) {
  constexpr int kThreads = 16;
  constexpr int kEach = 20;
  SharedDirectorySync sync(Dir());
  std::atomic<unsigned> counter{0};
  // Counts up without repeating, so names never collide and only the shared sync is under test.
  NameDraw draw = [&] { return counter++; };
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        TempPair(t, "x");
        if (!Publish1(t, draw, &sync).ok) ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(fs::FindFiles(Dir(), "*.rcp").size(), static_cast<std::size_t>(kThreads * kEach));
  // How many publishers share a sync depends on timing, so only the limits are fixed: at least
  // one, and no more than one for each of the 320 messages, as a call runs at most one itself.
  EXPECT_GE(sync.Syncs(), 1u);
  EXPECT_LE(sync.Syncs(), static_cast<std::uint64_t>(kThreads * kEach));
}

TEST_F(RecvPublish, ConcurrentPublishersGetDistinctCompletePairs) {
  constexpr int kThreads = 16;
  constexpr int kEach = 40;
  // Half the draws hit the same few numbers, so publishers keep colliding.
  std::atomic<unsigned> counter{0};
  // Even counts give only 0 to 4 (6 gives 1), odd ones a fresh number (3 gives 103). A publish
  // holds the naming lock over its draws, so after a taken low number its next draw is odd and
  // free.
  NameDraw draw = [&] {
    unsigned c = counter++;
    return c % 2 == 0 ? c % 5 : 100 + c;
  };
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Names slot and message, so each text is unique and a mixed pair or a lost message can be
        // seen below.
        std::string text = "slot " + std::to_string(t) + " message " + std::to_string(i);
        TempPair(t, text);
        if (!Publish1(t, draw).ok) ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures, 0);

  std::set<std::string> texts;
  int pairs = 0;
  for (const fs::DirEntry& e : fs::FindFiles(Dir(), "*")) {
    const std::string& name = e.name;
    ASSERT_EQ(name.rfind("QOR_", 0), 0u) << name;   // no temporary file left
    if (!name.ends_with(".dat")) continue;
    // The last four characters are ".dat": QOR_0065.dat leads to QOR_0065.rcp.
    std::string envelope = dir_.File(name.substr(0, name.size() - 4) + ".rcp");
    ASSERT_TRUE(fs::Exists(envelope)) << name;
    std::string text = Read(dir_.File(name));
    EXPECT_EQ(Read(envelope), text) << name;   // the halves belong together
    texts.insert(text);
    ++pairs;
  }
  EXPECT_EQ(pairs, kThreads * kEach);
  // 640 different texts in 640 pairs: no message was lost, and none stands under two names.
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace qor::transports::smtprecv
