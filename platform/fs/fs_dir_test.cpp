/*
 * Runs the folder-level calls (rename, remove, make, list, attributes) against real files and
 * checks both the returned code and what is left on disk. Each test builds its own ScratchDir, so
 * no files are shared between tests. Paths are often asked for in another letter case than they
 * were created in, which makes case-blind lookup part of nearly every check. The archive tests run
 * twice, once per attribute store; the store is chosen by a process-wide switch that has to be put
 * back after each test.
 */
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

// Keeps the order of the entries, so comparing two results checks sorting as well as content.
std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  return names;
}

TEST(RenameTest, NoReplaceNeverOverwrites) {
  ScratchDir dir;
  dir.Write("in/A.RCP", "mine");
  dir.Write("out/a.rcp", "theirs");
  // The target exists only as a.rcp, yet A.RCP must count as taken; a case-sensitive check would
  // let both files stand side by side.
  EXPECT_EQ(RenameNoReplace(dir.File("IN/a.rcp"), dir.File("OUT/A.RCP")), kFileExists);
  EXPECT_EQ(dir.Read("in/A.RCP"), "mine");
  EXPECT_EQ(dir.Read("out/a.rcp"), "theirs");

  ASSERT_EQ(RenameNoReplace(dir.File("IN/a.rcp"), dir.File("OUT/B.RCP")), kOk);
  EXPECT_FALSE(Exists(dir.File("in/A.RCP")));
  EXPECT_EQ(dir.Read("out/B.RCP"), "mine");

  // The two codes are told apart by what is missing: the last name gives kFileNotFound, a folder
  // on the way gives kPathNotFound, whether on the source or the target side.
  EXPECT_EQ(RenameNoReplace(dir.File("in/missing"), dir.File("out/x")), kFileNotFound);
  EXPECT_EQ(RenameNoReplace(dir.File("nodir/missing"), dir.File("out/x")), kPathNotFound);
  EXPECT_EQ(RenameNoReplace(dir.File("out/B.RCP"), dir.File("nodir/x")), kPathNotFound);
  EXPECT_EQ(dir.Read("out/B.RCP"), "mine");
}

// The exact form resolves the folders case-blind but takes the new name as
// spelled; an existing file of that very spelling is still never replaced.
TEST(RenameTest, ExactTakesTheNewNameAsSpelled) {
  ScratchDir dir;
  dir.Write("out/m1.rcp", "envelope");
  dir.Write("out/M2.R01", "other");
  // The source is still found in any case: M1.RCP picks up m1.rcp. Only the target's last part is
  // taken literally.
  ASSERT_EQ(RenameNoReplaceExact(dir.File("OUT/M1.RCP"), dir.File("OUT/M1.R01")), kOk);
  EXPECT_EQ(dir.Read("out/M1.R01"), "envelope");
  EXPECT_FALSE(Exists(dir.File("out/m1.rcp")));
  dir.Write("out/m3.rcp", "x");
  EXPECT_EQ(RenameNoReplaceExact(dir.File("out/m3.rcp"), dir.File("OUT/M2.R01")), kFileExists);
  EXPECT_EQ(dir.Read("out/M2.R01"), "other");
  EXPECT_EQ(RenameNoReplaceExact(dir.File("out/m3.rcp"), dir.File("nodir/x")), kPathNotFound);
}

TEST(RenameTest, ReplaceOverwritesButNotReadOnly) {
  ScratchDir dir;
  dir.Write("new", "new");
  dir.Write("old", "old");
  dir.Write("ro", "ro");
  ASSERT_EQ(SetReadOnly(dir.File("ro"), true), kOk);
  // The kernel's rename looks at the permissions of the folder, not of the file being replaced, so
  // this refusal has to come from RenameReplace itself.
  EXPECT_EQ(RenameReplace(dir.File("new"), dir.File("ro")), kAccessDenied);
  EXPECT_EQ(dir.Read("ro"), "ro");
  // OLD must land on the existing old rather than create a second file, which the read of the
  // lower-case name proves.
  ASSERT_EQ(RenameReplace(dir.File("NEW"), dir.File("OLD")), kOk);
  EXPECT_EQ(dir.Read("old"), "new");
  EXPECT_FALSE(Exists(dir.File("new")));
  EXPECT_EQ(RenameReplace(dir.File("new"), dir.File("old")), kFileNotFound);
}

TEST(RemoveTest, Codes) {
  ScratchDir dir;
  dir.Write("f", "");
  dir.Write("ro", "");
  dir.Write("sub/g", "");
  ASSERT_EQ(SetReadOnly(dir.File("ro"), true), kOk);
  // As with rename, unlinking does not depend on the file's own write bits, so Remove has to check
  // them.
  EXPECT_EQ(Remove(dir.File("ro")), kAccessDenied);
  EXPECT_TRUE(Exists(dir.File("ro")));
  // A folder is refused with the same code as a read-only file, not reported as missing.
  EXPECT_EQ(Remove(dir.File("sub")), kAccessDenied);
  EXPECT_EQ(Remove(dir.File("F")), kOk);
  EXPECT_FALSE(Exists(dir.File("f")));
  EXPECT_EQ(Remove(dir.File("f")), kFileNotFound);
  EXPECT_EQ(Remove(dir.File("nodir/f")), kPathNotFound);
  ASSERT_EQ(SetReadOnly(dir.File("ro"), false), kOk);
  EXPECT_EQ(Remove(dir.File("ro")), kOk);
}

TEST(DirectoryTest, SpreadSubdirectoriesIsAHintThatLeavesTheFolderAsUsable) {
  ScratchDir dir;
  ASSERT_EQ(MakeDirectory(dir.File("top")), kOk);
  // The result is kept rather than asserted because support differs between file systems; the
  // checks after the block must hold either way.
  const int rc = SpreadSubdirectories(dir.File("top"));
  if (rc == kOk) {
    // Where the file system takes the hint, the folder carries it.
    const int fd = ::open((dir.File("top")).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    EXPECT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    ::close(fd);
    EXPECT_NE(flags & FS_TOPDIR_FL, 0);
    EXPECT_EQ(SpreadSubdirectories(dir.File("top")), kOk);   // asked again: nothing changes
  }
  EXPECT_EQ(MakeDirectory(dir.File("top/00")), kOk);
  dir.Write("top/00/f", "x");
  EXPECT_EQ(dir.Read("top/00/f"), "x");
  // A missing folder is an error even where the hint is unsupported.
  EXPECT_NE(SpreadSubdirectories(dir.File("missing")), kOk);
}

TEST(DirectoryTest, MakeAndRemove) {
  ScratchDir dir;
  EXPECT_EQ(MakeDirectory(dir.File("A")), kOk);
  EXPECT_EQ(MakeDirectory(dir.File("a")), kOk);   // already there, in another spelling
  EXPECT_TRUE(IsDirectory(dir.File("A")));
  // Only one level is made: x does not exist, so y has no parent.
  EXPECT_EQ(MakeDirectory(dir.File("x/y")), kPathNotFound);
  dir.Write("file", "");
  // An existing folder counts as success, but a plain file in the way does not.
  EXPECT_EQ(MakeDirectory(dir.File("file")), kFileExists);
  EXPECT_FALSE(IsDirectory(dir.File("file")));

  // Backslashes separate folders, a trailing one adds nothing, and the leading a reuses the
  // existing A, so the result is A/B/c.
  EXPECT_EQ(MakeDirectories(dir.File("a\\B\\c\\")), kOk);
  EXPECT_TRUE(IsDirectory(dir.File("A/B/c")));
  EXPECT_EQ(MakeDirectories(dir.File("A/B/c")), kOk);
  EXPECT_NE(MakeDirectories(dir.File("file/sub")), kOk);

  dir.Write("A/B/c/f", "");
  // A folder that still holds a file is refused and keeps its contents.
  EXPECT_EQ(RemoveDirectory(dir.File("A/B/c")), kAccessDenied);
  ASSERT_EQ(Remove(dir.File("A/B/c/f")), kOk);
  EXPECT_EQ(RemoveDirectory(dir.File("A/B/C")), kOk);
  EXPECT_EQ(RemoveDirectory(dir.File("A/B/C")), kFileNotFound);
  EXPECT_EQ(RemoveDirectory(dir.File("nodir/C")), kPathNotFound);
}

TEST(DirectoryTest, FindNamesListsWhatFindFilesListsWithoutTimes) {
  ScratchDir dir;
  dir.Write("q/b.RCP", "12345");
  dir.Write("q/A.rcp", "1");
  dir.Write("q/c.dat", "");
  dir.Write("q/Sub.RCP/x", "");
  // The patterns cover several matches with a folder among them, everything, a single match, and
  // no match, which is still kOk with an empty list.
  for (const char* pattern : {"*.RCP", "*", "c.*", "none"}) {
    int err = -1;
    const auto names = FindNames(dir.File("Q"), pattern, &err);
    EXPECT_EQ(err, kOk);
    const auto files = FindFiles(dir.File("Q"), pattern);
    // This must stop the test on a mismatch, since the loop below indexes files by the length of
    // names.
    ASSERT_EQ(Names(names), Names(files)) << pattern;
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(names[i].is_directory, files[i].is_directory) << names[i].name;
      // b.RCP holds 5 bytes, so a size of 0 shows that FindNames leaves the field unfilled.
      EXPECT_EQ(names[i].size, 0) << names[i].name;
    }
  }
  int err = -1;
  EXPECT_TRUE(FindNames(dir.File("nodir"), "*", &err).empty());
  EXPECT_EQ(err, kPathNotFound);
}

TEST(DirectoryTest, FindFilesListsMatchesSorted) {
  ScratchDir dir;
  dir.Write("q/b.RCP", "12345");
  dir.Write("q/A.rcp", "1");
  dir.Write("q/c.dat", "");
  dir.Write("q/Sub.RCP/x", "");
  int err = -1;
  const auto entries = FindFiles(dir.File("Q"), "*.RCP", &err);
  EXPECT_EQ(err, kOk);
  // Sorting ignores case and mixes folders with files: by byte value Sub.RCP would come before
  // b.RCP.
  ASSERT_EQ(Names(entries), (std::vector<std::string>{"A.rcp", "b.RCP", "Sub.RCP"}));
  EXPECT_EQ(entries[1].size, 5);
  EXPECT_FALSE(entries[1].is_directory);
  EXPECT_TRUE(entries[2].is_directory);
  ASSERT_EQ(SetFileTime(dir.File("q/A.rcp"), 1000000000), kOk);
  EXPECT_EQ(FindFiles(dir.File("q"), "a.*")[0].mtime, 1000000000);
  // The four are A.rcp, b.RCP, c.dat and Sub.RCP; x inside the subfolder is not counted, so the
  // listing does not descend.
  EXPECT_EQ(FindFiles(dir.File("q"), "*.*").size(), 4u);

  EXPECT_TRUE(FindFiles(dir.File("nodir"), "*.*", &err).empty());
  EXPECT_EQ(err, kPathNotFound);
  // A plain file given as the folder is reported like a missing folder.
  EXPECT_TRUE(FindFiles(dir.File("q/c.dat"), "*.*", &err).empty());
  EXPECT_EQ(err, kPathNotFound);
}

TEST(AttributeTest, ReadOnlySizeAndTime) {
  ScratchDir dir;
  dir.Write("f", "abc");
  // Starts as true so that the false expected below can only come from the call.
  bool ro = true;
  ASSERT_EQ(IsReadOnly(dir.File("F"), &ro), kOk);
  EXPECT_FALSE(ro);
  // Fixes the mode whatever the umask was, so that dropping the write bits gives exactly 0444.
  ASSERT_EQ(chmod((dir.File("f")).c_str(), 0644), 0);
  ASSERT_EQ(SetReadOnly(dir.File("F"), true), kOk);
  ASSERT_EQ(IsReadOnly(dir.File("f"), &ro), kOk);
  EXPECT_TRUE(ro);
  struct stat st;
  ASSERT_EQ(stat((dir.File("f")).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  ASSERT_EQ(SetReadOnly(dir.File("f"), false), kOk);
  ASSERT_EQ(IsReadOnly(dir.File("f"), &ro), kOk);
  EXPECT_FALSE(ro);
  ASSERT_EQ(stat((dir.File("f")).c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_EQ(IsReadOnly(dir.File("missing"), &ro), kFileNotFound);
  EXPECT_EQ(SetReadOnly(dir.File("nodir/x"), true), kPathNotFound);

  std::int64_t size = 0, mtime = 0;
  ASSERT_EQ(GetFileSize(dir.File("f"), &size), kOk);
  EXPECT_EQ(size, 3);
  ASSERT_EQ(SetFileTime(dir.File("f"), 946684800), kOk);
  ASSERT_EQ(GetFileTime(dir.File("f"), &mtime), kOk);
  EXPECT_EQ(mtime, 946684800);
  EXPECT_EQ(GetFileTime(dir.File("missing"), &mtime), kFileNotFound);
  EXPECT_EQ(SetFileTime(dir.File("missing"), 0), kFileNotFound);

  std::uint64_t freeBytes = 0, total = 0;
  // None of these folders exist, yet the call must still answer for the file system they would be
  // on.
  ASSERT_EQ(DiskFreeBytes(dir.File("not/yet/there"), &freeBytes, &total), kOk);
  EXPECT_GT(total, 0u);
  EXPECT_LE(freeBytes, total);
}

// The archive attribute, in each of its two stores.
class ArchiveTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Set before any file is touched, as the switch decides where every later archive call keeps
    // its state.
    UseArchiveStampFiles(GetParam());
    if (!GetParam()) {
      // Where the file system takes no user attributes the second store is
      // used anyway; the xattr-specific checks then say so.
      dir_.Write("probe", "");
      // Stays false in the stamp-file run, where no probe is made.
      xattrs_ = setxattr((dir_.File("probe")).c_str(), "user.qor.probe", "1", 1, 0) == 0;
      unlink((dir_.File("probe")).c_str());
    }
  }
  // The switch outlives the fixture, so it is reset to keep the choice from reaching later tests.
  void TearDown() override { UseArchiveStampFiles(false); }
  bool Archive(const std::string& name) {
    bool a = false;
    // EXPECT is used because ASSERT cannot return from a function with a result; on failure the
    // helper yields false.
    EXPECT_EQ(IsArchive(name, &a), kOk);
    return a;
  }
  ScratchDir dir_;
  bool xattrs_ = false;
};

TEST_P(ArchiveTest, StampFollowsChanges) {
  dir_.Write("users/priv.db", "0123456789");
  const std::string f = dir_.File("USERS/PRIV.DB");
  EXPECT_TRUE(Archive(f));   // never cleared
  ASSERT_EQ(ClearArchive(f), kOk);
  EXPECT_FALSE(Archive(f));
  // Asked twice, because reading the attribute must not change it.
  EXPECT_FALSE(Archive(f));

  // Rewritten in place with the same length: only the time tells.
  File w;
  // kOpenExisting does not truncate, so ten bytes over ten leave the size at 10.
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
  // The time is set before clearing so that the recorded state holds it. Putting the same time
  // back afterwards leaves the size, 10 against 15 bytes, to show the change.
  ASSERT_EQ(ClearArchive(f), kOk);
  dir_.Write("users/priv.db", "longer contents");
  ASSERT_EQ(SetFileTime(f, 946684800), kOk);
  EXPECT_TRUE(Archive(f));

  bool a = false;
  EXPECT_EQ(IsArchive(dir_.File("users/missing"), &a), kFileNotFound);
  EXPECT_EQ(ClearArchive(dir_.File("nodir/x")), kPathNotFound);
  EXPECT_EQ(SetArchive(dir_.File("users/missing")), kFileNotFound);
}

TEST_P(ArchiveTest, MovesReplacementsAndReadOnlyFiles) {
  dir_.Write("a/one", "1");
  dir_.Write("a/two", "2");
  ASSERT_EQ(ClearArchive(dir_.File("a/one")), kOk);
  ASSERT_EQ(ClearArchive(dir_.File("a/two")), kOk);
  // A moved file keeps its attribute.
  ASSERT_EQ(MakeDirectory(dir_.File("b")), kOk);
  // Stamp files live in a folder beside the file, so the rename has to carry the stamp from a to
  // b, and under a new spelling.
  ASSERT_EQ(RenameNoReplace(dir_.File("a/one"), dir_.File("b/ONE")), kOk);
  EXPECT_FALSE(Archive(dir_.File("b/one")));
  // A file written anew under the name is a changed file.
  ASSERT_EQ(WriteFileAtomic(dir_.File("a/two"), "2"), kOk);
  // The content is the same single byte; the attribute is set because WriteFileAtomic renames a
  // new file into place and then drops the old stamp.
  EXPECT_TRUE(Archive(dir_.File("a/two")));
  // A new file under the name of a removed cleared one starts out set.
  ASSERT_EQ(ClearArchive(dir_.File("a/two")), kOk);
  ASSERT_EQ(Remove(dir_.File("a/two")), kOk);
  dir_.Write("a/two", "2");
  EXPECT_TRUE(Archive(dir_.File("a/two")));
  // Read-only files carry the attribute too.
  ASSERT_EQ(SetReadOnly(dir_.File("b/one"), true), kOk);
  // The kernel wants write permission on the file to change a user attribute, so a read-only file
  // needs special handling in both calls.
  ASSERT_EQ(SetArchive(dir_.File("b/one")), kOk);
  EXPECT_TRUE(Archive(dir_.File("b/one")));
  ASSERT_EQ(ClearArchive(dir_.File("b/one")), kOk);
  EXPECT_FALSE(Archive(dir_.File("b/one")));
}

TEST_P(ArchiveTest, StoreStaysOutOfSight) {
  dir_.Write("q/x.rcp", "x");
  ASSERT_EQ(ClearArchive(dir_.File("q/x.rcp")), kOk);
  struct stat st;
  // Plain stat is used because the listing calls hide this folder.
  const bool stampFolder = stat((dir_.File("q/.qor-attr")).c_str(), &st) == 0;
  if (GetParam()) {
    EXPECT_TRUE(stampFolder);
  } else if (xattrs_) {
    // When the file system takes no user attributes, neither branch runs and only the visible
    // behaviour below is checked.
    EXPECT_FALSE(stampFolder);
    char buf[64];
    EXPECT_GT(getxattr((dir_.File("q/x.rcp")).c_str(), "user.qor.archive", buf, sizeof buf), 0);
  }
  EXPECT_EQ(Names(FindFiles(dir_.File("q"), "*.*")), std::vector<std::string>{"x.rcp"});
  EXPECT_EQ(Names(FindFiles(dir_.File("q"), "*")), std::vector<std::string>{"x.rcp"});
  // A folder holding nothing but the store counts as empty.
  ASSERT_EQ(SetReadOnly(dir_.File("q/x.rcp"), true), kOk);
  ASSERT_EQ(SetReadOnly(dir_.File("q/x.rcp"), false), kOk);
  ASSERT_EQ(Remove(dir_.File("q/x.rcp")), kOk);
  dir_.Write("q/y", "");
  ASSERT_EQ(ClearArchive(dir_.File("q/y")), kOk);
  // Going round Remove leaves whatever the store keeps beside the file without an owner.
  ASSERT_EQ(unlink((dir_.File("q/y")).c_str()), 0);   // removed behind our back
  // Shaped like the names TempNameFor builds: the prefix, tmp-, the target name y, a dash and ten
  // characters.
  dir_.Write("q/.qor-tmp-y-0123456789", "left by a crash");
  EXPECT_TRUE(FindFiles(dir_.File("q"), "*").empty());
  // The kernel refuses to remove a folder that has entries, so RemoveDirectory must first delete
  // these hidden leftovers.
  EXPECT_EQ(RemoveDirectory(dir_.File("q")), kOk);
  EXPECT_FALSE(Exists(dir_.File("q")));
}

// The returned text becomes the suffix of each test name, as in
// Stores/ArchiveTest.StampFollowsChanges/StampFiles, and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Stores, ArchiveTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "StampFiles" : "ExtendedAttribute";
                         });

}  // namespace
}  // namespace qor::platform::fs
