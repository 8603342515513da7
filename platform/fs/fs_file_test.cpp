/*
 * Checks opens, share modes, file locks and whole-file reads and writes against real files in a
 * scratch directory made by the test. Cases that need a second process fork a child, which reports
 * back through its exit status, a pipe or a small file and never returns into the test runner.
 * Pipes and waitpid set the order between parent and child, so an open is tried only once the
 * other side is known to hold the file or to be gone. Contents are checked after refused or failed
 * operations too, since an error code alone would not show that the old data survived.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"

namespace qor::platform::fs {
namespace {

using testing::ScratchDir;

// Goes through FindFiles, so names with the private prefix stay out; RawListing shows those as
// well.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const DirEntry& e : FindFiles(dir, "*")) names.push_back(e.name);
  return names;
}

// Every name in a directory, our own private ones included.
std::vector<std::string> RawListing(const std::string& dir) {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list, not an error.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
  }
  // readdir returns entries in no fixed order, so sorting makes the result comparable with a
  // literal list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OpenTest, DispositionsAndAccess) {
  ScratchDir dir;
  dir.Write("old.txt", "old contents");
  File f;

  // The two missing names differ in their directory: here it exists, so the code is file not
  // found, while "nodir" itself is absent below and makes it path not found.
  EXPECT_EQ(Open(dir.File("missing.txt"), Access::kRead, Share::kDenyNone, Disposition::kOpenExisting, &f),
            kFileNotFound);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(Open(dir.File("nodir/x.txt"), Access::kWrite, Share::kDenyNone, Disposition::kCreateAlways, &f),
            kPathNotFound);
  // kCreateNew must refuse before it truncates anything, which the read on the next line confirms.
  EXPECT_EQ(Open(dir.File("old.txt"), Access::kWrite, Share::kDenyNone, Disposition::kCreateNew, &f), kFileExists);
  EXPECT_EQ(dir.Read("old.txt"), "old contents");

  ASSERT_EQ(Open(dir.File("old.txt"), Access::kReadWrite, Share::kDenyNone, Disposition::kOpenAlways, &f), kOk);
  std::string all;
  ASSERT_EQ(f.ReadAll(&all), kOk);
  EXPECT_EQ(all, "old contents");
  ASSERT_EQ(f.SeekEnd(), kOk);
  ASSERT_EQ(f.Write("!"), kOk);
  std::int64_t size = 0, pos = 0;
  ASSERT_EQ(f.Size(&size), kOk);
  ASSERT_EQ(f.Tell(&pos), kOk);
  // "old contents" is 12 bytes and the "!" appended at the end makes 13; the position has moved
  // past it.
  EXPECT_EQ(size, 13);
  EXPECT_EQ(pos, 13);
  ASSERT_EQ(f.Seek(4), kOk);
  char buf[8];
  std::size_t n = 0;
  // From offset 4 of "old contents!" the 8-byte buffer takes exactly "contents" and leaves the "!"
  // unread. Read adds no terminator that the test could count on, so the string is built from n.
  ASSERT_EQ(f.Read(buf, sizeof buf, &n), kOk);
  EXPECT_EQ(std::string(buf, n), "contents");
  ASSERT_EQ(f.Truncate(3), kOk);
  ASSERT_EQ(f.Close(), kOk);
  EXPECT_EQ(dir.Read("old.txt"), "old");

  // Access is what the open asked for, whatever the descriptor could do.
  ASSERT_EQ(Open(dir.File("old.txt"), Access::kWrite, Share::kDenyNone, Disposition::kOpenExisting, &f), kOk);
  EXPECT_EQ(f.Read(buf, sizeof buf, &n), kAccessDenied);
  // f still holds the write open from above when it is passed in again. Both opens use kDenyNone,
  // so the old one cannot get in the way of the new one.
  ASSERT_EQ(Open(dir.File("old.txt"), Access::kRead, Share::kDenyNone, Disposition::kOpenExisting, &f), kOk);
  EXPECT_EQ(f.Write("x"), kAccessDenied);
  EXPECT_EQ(f.Truncate(0), kAccessDenied);
  f.Close();

  ASSERT_EQ(Open(dir.File("old.txt"), Access::kWrite, Share::kDenyNone, Disposition::kCreateAlways, &f), kOk);
  f.Close();
  EXPECT_EQ(dir.Read("old.txt"), "");
  ASSERT_EQ(Open(dir.File("new.txt"), Access::kWrite, Share::kDenyNone, Disposition::kCreateNew, &f), kOk);
  f.Close();
  EXPECT_TRUE(Exists(dir.File("new.txt")));

  // A folder is no file, and a closed file is an invalid handle.
  EXPECT_EQ(Open(dir.Path(), Access::kRead, Share::kDenyNone, Disposition::kOpenExisting, &f), kAccessDenied);
  EXPECT_EQ(Open(dir.Path(), Access::kWrite, Share::kDenyNone, Disposition::kOpenExisting, &f), kAccessDenied);
  // The refused opens leave f closed, so reading reports an invalid handle, yet closing it again
  // is still kOk.
  EXPECT_EQ(f.Read(buf, 1, &n), kInvalidHandle);
  EXPECT_EQ(f.Close(), kOk);
}

TEST(OpenTest, OutOfDescriptorsIsTooManyOpenFiles) {
  ScratchDir dir;
  dir.Write("f", "");
  // The lowered limit applies to the child alone; the test process keeps its own descriptors and
  // limit.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // No descriptor below the limit is free after this.
    const int lowestFree = dup(0);
    close(lowestFree);
    // The limit is one above the highest number allowed, and dup returned the lowest free one. If
    // 0 to 4 are in use, dup gives 5, and a limit of 5 leaves nothing to hand out.
    struct rlimit lim = {static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(99);
    File f;
    // The result code itself is the exit status. _exit also skips destructors, so the child does
    // not run the one of its copy of dir.
    _exit(Open(dir.File("f"), Access::kRead, Share::kDenyNone, Disposition::kOpenExisting, &f));
  }
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  ASSERT_TRUE(WIFEXITED(ws));
  EXPECT_EQ(WEXITSTATUS(ws), kTooManyOpenFiles);
}

TEST(OpenTest, ReadOnlyFilesRefuseWritersEvenForRoot) {
  ScratchDir dir;
  dir.Write("ro.db", "keep me");
  // Read-only means that no write bit is set. The kernel normally lets root write regardless, so
  // the refusals below cannot be left to the permission check of the system call.
  ASSERT_EQ(SetReadOnly(dir.File("ro.db"), true), kOk);
  File f;
  // kCreateAlways belongs in this list because it would empty the file if the read-only check came
  // after truncation.
  for (Disposition d : {Disposition::kOpenExisting, Disposition::kOpenAlways, Disposition::kCreateAlways}) {
    EXPECT_EQ(Open(dir.File("ro.db"), Access::kWrite, Share::kDenyNone, d, &f), kAccessDenied);
    EXPECT_EQ(Open(dir.File("ro.db"), Access::kReadWrite, Share::kDenyNone, d, &f), kAccessDenied);
  }
  EXPECT_EQ(dir.Read("ro.db"), "keep me");
  ASSERT_EQ(Open(dir.File("ro.db"), Access::kRead, Share::kDenyWrite, Disposition::kOpenExisting, &f), kOk);
  std::string s;
  ASSERT_EQ(f.ReadAll(&s), kOk);
  EXPECT_EQ(s, "keep me");
}

TEST(OpenTest, MovedFileKeepsItsDescriptor) {
  ScratchDir dir;
  dir.Write("a", "");
  File a;
  ASSERT_EQ(Open(dir.File("a"), Access::kWrite, Share::kDenyNone, Disposition::kOpenExisting, &a), kOk);
  // Ownership passes first by move construction, then by move assignment below. The final write
  // proves that the descriptor survived both, and a must report closed afterwards.
  File b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  ASSERT_TRUE(b.IsOpen());
  File c;
  c = std::move(b);
  EXPECT_EQ(c.Write("moved"), kOk);
  EXPECT_EQ(c.Close(), kOk);
  EXPECT_EQ(dir.Read("a"), "moved");
}

// ---- share modes ----

struct ShareCase {
  Access firstAccess;
  Share firstShare;
  Access secondAccess;
  Share secondShare;
  // Whether the second open succeeds while the first is held. Both directions count:
  // read/denywrite then write/denynone fails because the first denies writing, and write/denynone
  // then read/denywrite fails because the second denies what the first already does.
  bool allowed;
};

std::string Describe(const ShareCase& c) {
  // Both tables are indexed by the enum's numeric value, so their order must follow the
  // declarations of Access and Share.
  static const char* kAccess[] = {"read", "write", "readwrite"};
  static const char* kShare[] = {"denynone", "denyread", "denywrite", "denyall"};
  return std::string(kAccess[static_cast<int>(c.firstAccess)]) + "/" + kShare[static_cast<int>(c.firstShare)] +
         " then " + kAccess[static_cast<int>(c.secondAccess)] + "/" + kShare[static_cast<int>(c.secondShare)];
}

using A = Access;
using S = Share;
// The system's own modes: 0 read/none, 1 write/none, 2 readwrite/none,
// 18 readwrite/all, 32 read/denywrite; and the rest of the grid where it bites.
const ShareCase kShareCases[] = {
    {A::kRead, S::kDenyNone, A::kRead, S::kDenyNone, true},
    {A::kRead, S::kDenyNone, A::kWrite, S::kDenyNone, true},
    {A::kReadWrite, S::kDenyNone, A::kReadWrite, S::kDenyNone, true},
    {A::kReadWrite, S::kDenyAll, A::kRead, S::kDenyNone, false},
    {A::kReadWrite, S::kDenyAll, A::kWrite, S::kDenyNone, false},
    {A::kRead, S::kDenyNone, A::kReadWrite, S::kDenyAll, false},
    {A::kWrite, S::kDenyNone, A::kReadWrite, S::kDenyAll, false},
    {A::kRead, S::kDenyWrite, A::kRead, S::kDenyWrite, true},
    {A::kRead, S::kDenyWrite, A::kRead, S::kDenyNone, true},
    {A::kRead, S::kDenyWrite, A::kWrite, S::kDenyNone, false},
    {A::kRead, S::kDenyWrite, A::kReadWrite, S::kDenyNone, false},
    {A::kWrite, S::kDenyNone, A::kRead, S::kDenyWrite, false},
    {A::kRead, S::kDenyNone, A::kRead, S::kDenyWrite, true},
    {A::kRead, S::kDenyRead, A::kRead, S::kDenyNone, false},
    {A::kRead, S::kDenyRead, A::kWrite, S::kDenyNone, true},
    {A::kWrite, S::kDenyRead, A::kWrite, S::kDenyRead, true},
    {A::kWrite, S::kDenyNone, A::kRead, S::kDenyRead, true},
    {A::kRead, S::kDenyNone, A::kRead, S::kDenyRead, false},
    {A::kWrite, S::kDenyWrite, A::kRead, S::kDenyNone, true},
    {A::kWrite, S::kDenyWrite, A::kWrite, S::kDenyNone, false},
    {A::kReadWrite, S::kDenyWrite, A::kRead, S::kDenyWrite, false},
    {A::kRead, S::kDenyAll, A::kRead, S::kDenyNone, false},
    {A::kRead, S::kDenyNone, A::kRead, S::kDenyAll, false},
};

// Gives a test its own directory with one existing file, so no share mode carries over from one
// case to the next.
class ShareModeTest : public ::testing::TestWithParam<ShareCase> {
 protected:
  void SetUp() override { dir_.Write("shared.db", "record data"); }
  std::string Name() const { return dir_.File("shared.db"); }
  ScratchDir dir_;
};

TEST_P(ShareModeTest, SecondOpenInThisProcess) {
  const ShareCase& c = GetParam();
  File first, second;
  ASSERT_EQ(Open(Name(), c.firstAccess, c.firstShare, Disposition::kOpenExisting, &first), kOk);
  EXPECT_EQ(Open(Name(), c.secondAccess, c.secondShare, Disposition::kOpenExisting, &second),
            c.allowed ? kOk : kAccessDenied)
      << Describe(c);
  EXPECT_EQ(second.IsOpen(), c.allowed);
  // Once the first is gone, the second gets in.
  second.Close();
  // With nothing else holding the file, the same second open must succeed. That shows an earlier
  // refusal came from the conflict and not from the requested mode.
  first.Close();
  EXPECT_EQ(Open(Name(), c.secondAccess, c.secondShare, Disposition::kOpenExisting, &second), kOk);
}

// The first open is held by a child process until the parent has tried.
TEST_P(ShareModeTest, SecondOpenInAnotherProcess) {
  const ShareCase& c = GetParam();
  // ready carries the child's status to the parent, and done carries the parent's release to the
  // child.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    File first;
    const char status = Open(Name(), c.firstAccess, c.firstShare, Disposition::kOpenExisting, &first) == kOk
                            ? 'y' : 'n';
    // The byte goes out only after the open, so once the parent has read it the first share mode
    // is in force. The child then blocks on done and keeps the file open meanwhile.
    if (write(ready[1], &status, 1) != 1) _exit(2);
    char byte;
    (void)!read(done[0], &byte, 1);
    _exit(0);
  }
  char status = 0;
  ASSERT_EQ(read(ready[0], &status, 1), 1);
  ASSERT_EQ(status, 'y');
  File second;
  EXPECT_EQ(Open(Name(), c.secondAccess, c.secondShare, Disposition::kOpenExisting, &second),
            c.allowed ? kOk : kAccessDenied)
      << Describe(c);
  // Sent only after the second open was tried; any earlier and the child could exit and drop its
  // share mode first.
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// Runs both ShareModeTest bodies over the whole table, so a new row is checked within one process
// and across two.
INSTANTIATE_TEST_SUITE_P(Grid, ShareModeTest, ::testing::ValuesIn(kShareCases));

TEST(ShareTest, RefusedOpenLeavesContentsAndLocksAlone) {
  ScratchDir dir;
  dir.Write("queue.dat", "precious");
  File holder, other;
  ASSERT_EQ(Open(dir.File("queue.dat"), Access::kReadWrite, Share::kDenyAll, Disposition::kOpenExisting, &holder), kOk);
  // Neither a create-always nor an open-always may touch the held file.
  EXPECT_EQ(Open(dir.File("queue.dat"), Access::kWrite, Share::kDenyNone, Disposition::kCreateAlways, &other),
            kAccessDenied);
  // The upper-case spelling resolves to the existing queue.dat. Without that match, kOpenAlways
  // would create a second file beside it and succeed.
  EXPECT_EQ(Open(dir.File("QUEUE.DAT"), Access::kRead, Share::kDenyNone, Disposition::kOpenAlways, &other),
            kAccessDenied);
  EXPECT_EQ(dir.Read("queue.dat"), "precious");
  // A refused open does not weaken the holder's share mode.
  EXPECT_EQ(Open(dir.File("queue.dat"), Access::kRead, Share::kDenyNone, Disposition::kOpenExisting, &other),
            kAccessDenied);
}

TEST(ShareTest, ClosingAnotherDescriptorOfTheFileKeepsTheLock) {
  ScratchDir dir;
  dir.Write("priv.db", "x");
  File holder, other;
  ASSERT_EQ(Open(dir.File("priv.db"), Access::kReadWrite, Share::kDenyAll, Disposition::kOpenExisting, &holder), kOk);
  // Some library of this process opens and closes the same file directly:
  // a plain record lock would be gone now.
  const int fd = ::open((dir.File("priv.db")).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(Open(dir.File("priv.db"), Access::kRead, Share::kDenyNone, Disposition::kOpenExisting, &other),
            kAccessDenied);
}

TEST(ShareTest, LockGoesWithAHolderThatDies) {
  ScratchDir dir;
  dir.Write("priv.db", "x");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    File f;
    if (Open(dir.File("priv.db"), Access::kReadWrite, Share::kDenyAll, Disposition::kOpenExisting, &f) != kOk) _exit(1);
    (void)!write(ready[1], "y", 1);
    for (;;) pause();
  }
  char c;
  // Waits until the child holds the file; otherwise the refusal expected next would depend on
  // which process ran first.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  File f;
  EXPECT_EQ(Open(dir.File("priv.db"), Access::kRead, Share::kDenyNone, Disposition::kOpenExisting, &f), kAccessDenied);
  // SIGKILL gives the child no chance to clean up, so the release can only come from the kernel
  // closing its descriptors.
  kill(pid, SIGKILL);
  int ws = 0;
  // A reaped child has already had its descriptors closed, so the open after this does not race
  // with its exit.
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  EXPECT_EQ(Open(dir.File("priv.db"), Access::kRead, Share::kDenyNone, Disposition::kOpenExisting, &f), kOk);
  close(ready[0]);
  close(ready[1]);
}

TEST(ShareTest, StartedProgramsDoNotInheritTheLock) {
  ScratchDir dir;
  dir.Write("priv.db", "x");
  File holder;
  ASSERT_EQ(Open(dir.File("priv.db"), Access::kReadWrite, Share::kDenyAll, Disposition::kOpenExisting, &holder), kOk);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Between fork and exec the child still has a copy of the holder's descriptor, and only the
    // exec can drop it.
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Give exec time to happen; the child then holds no descriptor of ours.
  for (int i = 0; i < 200; ++i) {
    char exe[256] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminator; the zeroed buffer and the spared last byte supply it. The
    // link names the test binary until exec has replaced it, and the loop gives up after 200 waits
    // of 10 ms, about 2 seconds.
    const ssize_t n = readlink(link.c_str(), exe, sizeof exe - 1);
    if (n > 0 && std::string(exe).find("sleep") != std::string::npos) break;
    usleep(10000);
  }
  // If the sleeping child had kept the descriptor, closing it here would not free the lock and the
  // next exclusive open would be refused.
  holder.Close();
  File f;
  EXPECT_EQ(Open(dir.File("priv.db"), Access::kReadWrite, Share::kDenyAll, Disposition::kOpenExisting, &f), kOk);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Openers racing for an exclusive open from several processes: the holder
// updates a counter in the file; a lost update means two got in at once.
TEST(ShareTest, ExclusiveOpensExcludeEachOtherUnderContention) {
  ScratchDir dir;
  dir.Write("counter", "0000000000");
  constexpr int kChildren = 4;
  constexpr int kRounds = 300;
  std::vector<pid_t> pids;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int wins = 0;
      for (int i = 0; i < kRounds; ++i) {
        File f;
        const int rc = Open(dir.File("counter"), Access::kReadWrite, Share::kDenyAll, Disposition::kOpenExisting, &f);
        // A refused open uses up the round without being counted, so a child ends with at most 300
        // wins and the total varies from run to run.
        if (rc == kAccessDenied) continue;
        if (rc != kOk) _exit(100);
        std::string text;
        if (f.ReadAll(&text) != kOk || text.size() != 10) _exit(101);
        const std::string next = std::to_string(std::stoll(text) + 1);
        // The number is padded back to 10 digits, so it overwrites the old text exactly and needs
        // no truncation: "0000000041" becomes 42, then eight zeros and "42".
        if (f.Seek(0) != kOk || f.Write(std::string(10 - next.size(), '0') + next) != kOk) _exit(102);
        ++wins;
      }
      // The child's memory is not shared with the parent, so its count travels through a file of
      // its own.
      dir.Write("wins." + std::to_string(c), std::to_string(wins));
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    ASSERT_TRUE(WIFEXITED(ws));
    ASSERT_EQ(WEXITSTATUS(ws), 0);
  }
  long long total = 0;
  for (int c = 0; c < kChildren; ++c) total += std::stoll(dir.Read("wins." + std::to_string(c)));
  // Without this, a run in which no open ever succeeded would pass with 0 equal to 0.
  EXPECT_GT(total, 0);
  // Every win adds one to a counter that began at 0. If two processes both read 7, both would
  // write 8, and the counter would fall one behind the wins.
  EXPECT_EQ(std::stoll(dir.Read("counter")), total);
}

// ---- whole files ----

TEST(WholeFileTest, AtomicWriteCreatesAndReplaces) {
  ScratchDir dir;
  ASSERT_EQ(WriteFileAtomic(dir.File("STATUS.TXT"), "first"), kOk);
  std::string s;
  ASSERT_EQ(ReadFile(dir.File("status.txt"), &s), kOk);
  EXPECT_EQ(s, "first");
  // A mode unlike the usual default for new files, so finding it again after the replacement shows
  // that it was carried over.
  ASSERT_EQ(chmod((dir.File("STATUS.TXT")).c_str(), 0640), 0);
  // A reader that has the old file open goes on reading the old contents.
  File reader;
  ASSERT_EQ(Open(dir.File("STATUS.TXT"), Access::kRead, Share::kDenyWrite, Disposition::kOpenExisting, &reader), kOk);
  // Replaces the file under its other spelling while a reader denies writers. The reader's open
  // file is not written to, so the share mode does not stop this.
  ASSERT_EQ(WriteFileAtomic(dir.File("status.txt"), std::string(100000, 'z')), kOk);
  ASSERT_EQ(reader.ReadAll(&s), kOk);
  EXPECT_EQ(s, "first");
  EXPECT_EQ(dir.Read("STATUS.TXT"), std::string(100000, 'z'));
  struct stat st;
  ASSERT_EQ(stat((dir.File("STATUS.TXT")).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // One entry proves two things: no temporary file stayed behind, and the lower-case name did not
  // become a second file.
  EXPECT_EQ(RawListing(dir.Path()), std::vector<std::string>{"STATUS.TXT"});
  ASSERT_EQ(WriteFileAtomic(dir.File("empty"), ""), kOk);
  EXPECT_EQ(dir.Read("empty"), "");
}

TEST(WholeFileTest, FailedAtomicWriteLeavesTheOldFile) {
  ScratchDir dir;
  dir.Write("qor3.ini", "[Old]\r\n");
  EXPECT_EQ(WriteFileAtomic(dir.File("nodir/qor3.ini"), "x"), kPathNotFound);
  ASSERT_EQ(SetReadOnly(dir.File("qor3.ini"), true), kOk);
  EXPECT_EQ(WriteFileAtomic(dir.File("qor3.ini"), "new"), kAccessDenied);
  // Cleared again so that the failure in the child below can come only from the size limit.
  ASSERT_EQ(SetReadOnly(dir.File("qor3.ini"), false), kOk);
  EXPECT_EQ(dir.Read("qor3.ini"), "[Old]\r\n");

  // The disk fills up half-way: a child with a file size limit tries.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The default action of SIGXFSZ would kill the child. Ignored, it lets the write fail with
    // EFBIG, which DosCodeFromErrno turns into kDiskError through its default case.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    // 1 MiB against a limit of 4096 bytes, so the failure comes after some data could already be
    // written.
    _exit(WriteFileAtomic(dir.File("qor3.ini"), std::string(1 << 20, 'n')));
  }
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  ASSERT_TRUE(WIFEXITED(ws));
  EXPECT_EQ(WEXITSTATUS(ws), kDiskError);
  EXPECT_EQ(dir.Read("qor3.ini"), "[Old]\r\n");
  // The raw listing would also show a half-written temporary file, which Listing would hide.
  EXPECT_EQ(RawListing(dir.Path()), std::vector<std::string>{"qor3.ini"});
}

TEST(WholeFileTest, ReadFileCodes) {
  ScratchDir dir;
  // Starts non-empty to show that a failed read clears the caller's string and does not leave old
  // text in it.
  std::string s = "stale";
  EXPECT_EQ(ReadFile(dir.File("missing"), &s), kFileNotFound);
  EXPECT_EQ(s, "");
  dir.Write("held", "x");
  File holder;
  // The holder itself only writes but denies reading, which is enough to refuse the open that
  // ReadFile needs.
  ASSERT_EQ(Open(dir.File("held"), Access::kWrite, Share::kDenyRead, Disposition::kOpenExisting, &holder), kOk);
  EXPECT_EQ(ReadFile(dir.File("held"), &s), kAccessDenied);
  EXPECT_EQ(SyncDirectory(dir.Path()), kOk);
  // A missing directory counts as path not found here, even though its parent exists.
  EXPECT_EQ(SyncDirectory(dir.File("missing")), kPathNotFound);
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"held"});
}

}  // namespace
}  // namespace qor::platform::fs
