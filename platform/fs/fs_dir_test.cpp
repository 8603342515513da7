#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"

namespace qor::platform::fs {
namespace {

using testing::ScratchDir;

std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  return names;
}

TEST(RenameTest, NoReplaceNeverOverwrites) {
  ScratchDir dir;
  dir.Put("in/A.RCP", "mine");
  dir.Put("out/a.rcp", "theirs");
  EXPECT_EQ(RenameNoReplace(dir / "IN/a.rcp", dir / "OUT/A.RCP"), kFileExists);
  EXPECT_EQ(dir.Get("in/A.RCP"), "mine");
  EXPECT_EQ(dir.Get("out/a.rcp"), "theirs");

  ASSERT_EQ(RenameNoReplace(dir / "IN/a.rcp", dir / "OUT/B.RCP"), kOk);
  EXPECT_FALSE(Exists(dir / "in/A.RCP"));
  EXPECT_EQ(dir.Get("out/B.RCP"), "mine");

  EXPECT_EQ(RenameNoReplace(dir / "in/missing", dir / "out/x"), kFileNotFound);
  EXPECT_EQ(RenameNoReplace(dir / "nodir/missing", dir / "out/x"), kPathNotFound);
  EXPECT_EQ(RenameNoReplace(dir / "out/B.RCP", dir / "nodir/x"), kPathNotFound);
  EXPECT_EQ(dir.Get("out/B.RCP"), "mine");
}

// The exact form resolves the folders case-blind but takes the new name as
// spelled; an existing file of that very spelling is still never replaced.
TEST(RenameTest, ExactTakesTheNewNameAsSpelled) {
  ScratchDir dir;
  dir.Put("out/m1.rcp", "envelope");
  dir.Put("out/M2.R01", "other");
  ASSERT_EQ(RenameNoReplaceExact(dir / "OUT/M1.RCP", dir / "OUT/M1.R01"), kOk);
  EXPECT_EQ(dir.Get("out/M1.R01"), "envelope");
  EXPECT_FALSE(Exists(dir / "out/m1.rcp"));
  dir.Put("out/m3.rcp", "x");
  EXPECT_EQ(RenameNoReplaceExact(dir / "out/m3.rcp", dir / "OUT/M2.R01"), kFileExists);
  EXPECT_EQ(dir.Get("out/M2.R01"), "other");
  EXPECT_EQ(RenameNoReplaceExact(dir / "out/m3.rcp", dir / "nodir/x"), kPathNotFound);
}

TEST(RenameTest, ReplaceOverwritesButNotReadOnly) {
  ScratchDir dir;
  dir.Put("new", "new");
  dir.Put("old", "old");
  dir.Put("ro", "ro");
  ASSERT_EQ(SetReadOnly(dir / "ro", true), kOk);
  EXPECT_EQ(RenameReplace(dir / "new", dir / "ro"), kAccessDenied);
  EXPECT_EQ(dir.Get("ro"), "ro");
  ASSERT_EQ(RenameReplace(dir / "NEW", dir / "OLD"), kOk);
  EXPECT_EQ(dir.Get("old"), "new");
  EXPECT_FALSE(Exists(dir / "new"));
  EXPECT_EQ(RenameReplace(dir / "new", dir / "old"), kFileNotFound);
}

TEST(RemoveTest, Codes) {
  ScratchDir dir;
  dir.Put("f", "");
  dir.Put("ro", "");
  dir.Put("sub/g", "");
  ASSERT_EQ(SetReadOnly(dir / "ro", true), kOk);
  EXPECT_EQ(Remove(dir / "ro"), kAccessDenied);
  EXPECT_TRUE(Exists(dir / "ro"));
  EXPECT_EQ(Remove(dir / "sub"), kAccessDenied);
  EXPECT_EQ(Remove(dir / "F"), kOk);
  EXPECT_FALSE(Exists(dir / "f"));
  EXPECT_EQ(Remove(dir / "f"), kFileNotFound);
  EXPECT_EQ(Remove(dir / "nodir/f"), kPathNotFound);
  ASSERT_EQ(SetReadOnly(dir / "ro", false), kOk);
  EXPECT_EQ(Remove(dir / "ro"), kOk);
}

TEST(DirectoryTest, SpreadSubdirectoriesIsAHintThatLeavesTheFolderAsUsable) {
  ScratchDir dir;
  ASSERT_EQ(MakeDirectory(dir / "top"), kOk);
  const int rc = SpreadSubdirectories(dir / "top");
  if (rc == kOk) {
    // Where the file system takes the hint, the folder carries it.
    const int fd = ::open((dir / "top").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    EXPECT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    ::close(fd);
    EXPECT_NE(flags & FS_TOPDIR_FL, 0);
    EXPECT_EQ(SpreadSubdirectories(dir / "top"), kOk);   // asked again: nothing changes
  }
  EXPECT_EQ(MakeDirectory(dir / "top/00"), kOk);
  dir.Put("top/00/f", "x");
  EXPECT_EQ(dir.Get("top/00/f"), "x");
  EXPECT_NE(SpreadSubdirectories(dir / "missing"), kOk);
}

TEST(DirectoryTest, MakeAndRemove) {
  ScratchDir dir;
  EXPECT_EQ(MakeDirectory(dir / "A"), kOk);
  EXPECT_EQ(MakeDirectory(dir / "a"), kOk);   // already there, in another spelling
  EXPECT_TRUE(IsDirectory(dir / "A"));
  EXPECT_EQ(MakeDirectory(dir / "x/y"), kPathNotFound);
  dir.Put("file", "");
  EXPECT_EQ(MakeDirectory(dir / "file"), kFileExists);
  EXPECT_FALSE(IsDirectory(dir / "file"));

  EXPECT_EQ(MakeDirectories(dir / "a\\B\\c\\"), kOk);
  EXPECT_TRUE(IsDirectory(dir / "A/B/c"));
  EXPECT_EQ(MakeDirectories(dir / "A/B/c"), kOk);
  EXPECT_NE(MakeDirectories(dir / "file/sub"), kOk);

  dir.Put("A/B/c/f", "");
  EXPECT_EQ(RemoveDirectory(dir / "A/B/c"), kAccessDenied);
  ASSERT_EQ(Remove(dir / "A/B/c/f"), kOk);
  EXPECT_EQ(RemoveDirectory(dir / "A/B/C"), kOk);
  EXPECT_EQ(RemoveDirectory(dir / "A/B/C"), kFileNotFound);
  EXPECT_EQ(RemoveDirectory(dir / "nodir/C"), kPathNotFound);
}

TEST(DirectoryTest, FindNamesListsWhatFindFilesListsWithoutTimes) {
  ScratchDir dir;
  dir.Put("q/b.RCP", "12345");
  dir.Put("q/A.rcp", "1");
  dir.Put("q/c.dat", "");
  dir.Put("q/Sub.RCP/x", "");
  for (const char* pattern : {"*.RCP", "*", "c.*", "none"}) {
    int err = -1;
    const auto names = FindNames(dir / "Q", pattern, &err);
    EXPECT_EQ(err, kOk);
    const auto files = FindFiles(dir / "Q", pattern);
    ASSERT_EQ(Names(names), Names(files)) << pattern;
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(names[i].is_directory, files[i].is_directory) << names[i].name;
      EXPECT_EQ(names[i].size, 0) << names[i].name;
    }
  }
  int err = -1;
  EXPECT_TRUE(FindNames(dir / "nodir", "*", &err).empty());
  EXPECT_EQ(err, kPathNotFound);
}

TEST(DirectoryTest, FindFilesListsMatchesSorted) {
  ScratchDir dir;
  dir.Put("q/b.RCP", "12345");
  dir.Put("q/A.rcp", "1");
  dir.Put("q/c.dat", "");
  dir.Put("q/Sub.RCP/x", "");
  int err = -1;
  const auto entries = FindFiles(dir / "Q", "*.RCP", &err);
  EXPECT_EQ(err, kOk);
  ASSERT_EQ(Names(entries), (std::vector<std::string>{"A.rcp", "b.RCP", "Sub.RCP"}));
  EXPECT_EQ(entries[1].size, 5);
  EXPECT_FALSE(entries[1].is_directory);
  EXPECT_TRUE(entries[2].is_directory);
  ASSERT_EQ(SetFileTime(dir / "q/A.rcp", 1000000000), kOk);
  EXPECT_EQ(FindFiles(dir / "q", "a.*")[0].mtime, 1000000000);
  EXPECT_EQ(FindFiles(dir / "q", "*.*").size(), 4u);

  EXPECT_TRUE(FindFiles(dir / "nodir", "*.*", &err).empty());
  EXPECT_EQ(err, kPathNotFound);
  EXPECT_TRUE(FindFiles(dir / "q/c.dat", "*.*", &err).empty());
  EXPECT_EQ(err, kPathNotFound);
}

TEST(AttributeTest, ReadOnlySizeAndTime) {
  ScratchDir dir;
  dir.Put("f", "abc");
  bool ro = true;
  ASSERT_EQ(IsReadOnly(dir / "F", &ro), kOk);
  EXPECT_FALSE(ro);
  ASSERT_EQ(chmod((dir / "f").c_str(), 0644), 0);
  ASSERT_EQ(SetReadOnly(dir / "F", true), kOk);
  ASSERT_EQ(IsReadOnly(dir / "f", &ro), kOk);
  EXPECT_TRUE(ro);
  struct stat st;
  ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  ASSERT_EQ(SetReadOnly(dir / "f", false), kOk);
  ASSERT_EQ(IsReadOnly(dir / "f", &ro), kOk);
  EXPECT_FALSE(ro);
  ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_EQ(IsReadOnly(dir / "missing", &ro), kFileNotFound);
  EXPECT_EQ(SetReadOnly(dir / "nodir/x", true), kPathNotFound);

  std::int64_t size = 0, mtime = 0;
  ASSERT_EQ(GetFileSize(dir / "f", &size), kOk);
  EXPECT_EQ(size, 3);
  ASSERT_EQ(SetFileTime(dir / "f", 946684800), kOk);
  ASSERT_EQ(GetFileTime(dir / "f", &mtime), kOk);
  EXPECT_EQ(mtime, 946684800);
  EXPECT_EQ(GetFileTime(dir / "missing", &mtime), kFileNotFound);
  EXPECT_EQ(SetFileTime(dir / "missing", 0), kFileNotFound);

  std::uint64_t freeBytes = 0, total = 0;
  ASSERT_EQ(DiskFreeBytes(dir / "not/yet/there", &freeBytes, &total), kOk);
  EXPECT_GT(total, 0u);
  EXPECT_LE(freeBytes, total);
}

// The archive attribute, in each of its two stores.
class ArchiveTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    UseArchiveStampFiles(GetParam());
    if (!GetParam()) {
      // Where the file system takes no user attributes the second store is
      // used anyway; the xattr-specific checks then say so.
      dir_.Put("probe", "");
      xattrs_ = setxattr((dir_ / "probe").c_str(), "user.qor.probe", "1", 1, 0) == 0;
      unlink((dir_ / "probe").c_str());
    }
  }
  void TearDown() override { UseArchiveStampFiles(false); }
  bool Archive(const std::string& name) {
    bool a = false;
    EXPECT_EQ(IsArchive(name, &a), kOk);
    return a;
  }
  ScratchDir dir_;
  bool xattrs_ = false;
};

TEST_P(ArchiveTest, StampFollowsChanges) {
  dir_.Put("users/priv.db", "0123456789");
  const std::string f = dir_ / "USERS/PRIV.DB";
  EXPECT_TRUE(Archive(f));   // never cleared
  ASSERT_EQ(ClearArchive(f), kOk);
  EXPECT_FALSE(Archive(f));
  EXPECT_FALSE(Archive(f));

  // Rewritten in place with the same length: only the time tells.
  File w;
  ASSERT_EQ(Open(f, Access::kWrite, Share::kDenyNone, Disposition::kOpenExisting, &w), kOk);
  ASSERT_EQ(w.Write("ABCDEFGHIJ"), kOk);
  ASSERT_EQ(w.Close(), kOk);
  EXPECT_TRUE(Archive(f));

  ASSERT_EQ(ClearArchive(f), kOk);
  EXPECT_FALSE(Archive(f));
  ASSERT_EQ(SetArchive(f), kOk);
  EXPECT_TRUE(Archive(f));
  EXPECT_EQ(SetArchive(f), kOk);   // when already set

  // Cleared, then the size changes while the time is put back.
  ASSERT_EQ(SetFileTime(f, 946684800), kOk);
  ASSERT_EQ(ClearArchive(f), kOk);
  dir_.Put("users/priv.db", "longer contents");
  ASSERT_EQ(SetFileTime(f, 946684800), kOk);
  EXPECT_TRUE(Archive(f));

  bool a = false;
  EXPECT_EQ(IsArchive(dir_ / "users/missing", &a), kFileNotFound);
  EXPECT_EQ(ClearArchive(dir_ / "nodir/x"), kPathNotFound);
  EXPECT_EQ(SetArchive(dir_ / "users/missing"), kFileNotFound);
}

TEST_P(ArchiveTest, MovesReplacementsAndReadOnlyFiles) {
  dir_.Put("a/one", "1");
  dir_.Put("a/two", "2");
  ASSERT_EQ(ClearArchive(dir_ / "a/one"), kOk);
  ASSERT_EQ(ClearArchive(dir_ / "a/two"), kOk);
  // A moved file keeps its attribute.
  ASSERT_EQ(MakeDirectory(dir_ / "b"), kOk);
  ASSERT_EQ(RenameNoReplace(dir_ / "a/one", dir_ / "b/ONE"), kOk);
  EXPECT_FALSE(Archive(dir_ / "b/one"));
  // A file written anew under the name is a changed file.
  ASSERT_EQ(WriteFileAtomic(dir_ / "a/two", "2"), kOk);
  EXPECT_TRUE(Archive(dir_ / "a/two"));
  // A new file under the name of a removed cleared one starts out set.
  ASSERT_EQ(ClearArchive(dir_ / "a/two"), kOk);
  ASSERT_EQ(Remove(dir_ / "a/two"), kOk);
  dir_.Put("a/two", "2");
  EXPECT_TRUE(Archive(dir_ / "a/two"));
  // Read-only files carry the attribute too.
  ASSERT_EQ(SetReadOnly(dir_ / "b/one", true), kOk);
  ASSERT_EQ(SetArchive(dir_ / "b/one"), kOk);
  EXPECT_TRUE(Archive(dir_ / "b/one"));
  ASSERT_EQ(ClearArchive(dir_ / "b/one"), kOk);
  EXPECT_FALSE(Archive(dir_ / "b/one"));
}

TEST_P(ArchiveTest, StoreStaysOutOfSight) {
  dir_.Put("q/x.rcp", "x");
  ASSERT_EQ(ClearArchive(dir_ / "q/x.rcp"), kOk);
  struct stat st;
  const bool stampFolder = stat((dir_ / "q/.qor-attr").c_str(), &st) == 0;
  if (GetParam()) {
    EXPECT_TRUE(stampFolder);
  } else if (xattrs_) {
    EXPECT_FALSE(stampFolder);
    char buf[64];
    EXPECT_GT(getxattr((dir_ / "q/x.rcp").c_str(), "user.qor.archive", buf, sizeof buf), 0);
  }
  EXPECT_EQ(Names(FindFiles(dir_ / "q", "*.*")), std::vector<std::string>{"x.rcp"});
  EXPECT_EQ(Names(FindFiles(dir_ / "q", "*")), std::vector<std::string>{"x.rcp"});
  // A folder holding nothing but the store counts as empty.
  ASSERT_EQ(SetReadOnly(dir_ / "q/x.rcp", true), kOk);
  ASSERT_EQ(SetReadOnly(dir_ / "q/x.rcp", false), kOk);
  ASSERT_EQ(Remove(dir_ / "q/x.rcp"), kOk);
  dir_.Put("q/y", "");
  ASSERT_EQ(ClearArchive(dir_ / "q/y"), kOk);
  ASSERT_EQ(unlink((dir_ / "q/y").c_str()), 0);   // removed behind our back
  dir_.Put("q/.qor-tmp-y-0123456789", "left by a crash");
  EXPECT_TRUE(FindFiles(dir_ / "q", "*").empty());
  EXPECT_EQ(RemoveDirectory(dir_ / "q"), kOk);
  EXPECT_FALSE(Exists(dir_ / "q"));
}

INSTANTIATE_TEST_SUITE_P(Stores, ArchiveTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "StampFiles" : "ExtendedAttribute";
                         });

}  // namespace
}  // namespace qor::platform::fs
