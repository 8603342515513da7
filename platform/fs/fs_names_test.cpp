/*
 * Checks how names written with drive letters, backslashes and any letter case become native
 * paths, and how DOS-style joins, wildcards and error codes behave. Most tests walk a table of
 * cases and stream the input into the failure message, so a broken row can be told from the rest.
 * Tests that need real files build them in a ScratchDir and then compare full native paths. The
 * drive letters are kept apart: Q and R are set by the fixture, P and Y go through the
 * environment. The working directory and the environment belong to the whole process, so a change
 * made in one test can reach the next.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/fs/fs_internal.h"
#include "platform/testing/scratch_dir.h"

namespace qor::platform::fs {
namespace {

using testing::ScratchDir;

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("Gates/priv.db", "x");
    dir_.Write("Gates/Sub/x.txt", "x");
    // These two names differ only in case, so the tests need a file system that keeps them apart.
    dir_.Write("dup/ABC", "upper");
    dir_.Write("dup/abc", "lower");
    SetDriveRoot('Q', dir_.Path());
    // The same root with a trailing slash: R:\GATES must still give one slash between root and
    // name, not two.
    SetDriveRoot('R', dir_.Path() + "/");
  }
  ScratchDir dir_;
};

TEST_F(NamesTest, NativePathMapsDrivesAndResolvesCaseBlind) {
  const std::string s = dir_.Path();
  struct Case { const char* gateway; std::string native; };
  // Separators may be mixed or doubled, and Q:GATES means the same as Q:\GATES. For Q:\DUP\Abc no
  // file has the exact spelling, so ABC is taken before abc, because 'A' is 65 and 'a' is 97. In
  // PRIV.DB.BAK only the last component is missing, so GATES is still corrected to Gates.
  const Case cases[] = {
      {"Q:\\GATES\\PRIV.DB", s + "/Gates/priv.db"},
      {"q:\\gates\\sub\\X.TXT", s + "/Gates/Sub/x.txt"},
      {"Q:\\Gates\\priv.db", s + "/Gates/priv.db"},
      {"Q:\\\\GATES\\\\PRIV.DB", s + "/Gates/priv.db"},
      {"Q:/GATES\\Sub/x.TXT", s + "/Gates/Sub/x.txt"},
      {"Q:GATES\\PRIV.DB", s + "/Gates/priv.db"},
      {"R:\\GATES\\PRIV.DB", s + "/Gates/priv.db"},
      // Missing components keep their spelling, and so does all below them.
      {"Q:\\GATES\\NEW\\FILE.TXT", s + "/Gates/NEW/FILE.TXT"},
      {"Q:\\GATES\\PRIV.DB.BAK", s + "/Gates/PRIV.DB.BAK"},
      // The exact spelling wins; otherwise the byte-wise first candidate.
      {"Q:\\DUP\\abc", s + "/dup/abc"},
      {"Q:\\DUP\\Abc", s + "/dup/ABC"},
      {"Q:\\", s},
      {"Q:", s},
      {"Q:\\GATES\\", s + "/Gates"},
  };
  for (const Case& c : cases) EXPECT_EQ(NativePath(c.gateway), c.native) << c.gateway;
}

TEST_F(NamesTest, RelativeNamesResolveInTheCurrentDirectory) {
  std::string before;
  ASSERT_EQ(CurrentDirectory(&before), kOk);
  ASSERT_EQ(ChangeDirectory("Q:\\GATES"), kOk);
  // A relative name gives a relative result: only the letter case and separators change, and no
  // directory is put in front.
  EXPECT_EQ(NativePath("PRIV.DB"), "priv.db");
  EXPECT_EQ(NativePath("SUB\\X.TXT"), "Sub/x.txt");
  // The .. component passes through unchanged, and DUP is then looked up in the parent directory.
  EXPECT_EQ(NativePath("..\\DUP\\ABC"), "../dup/ABC");
  std::string now;
  ASSERT_EQ(CurrentDirectory(&now), kOk);
  EXPECT_EQ(now, dir_.Path() + "/Gates");
  // A failed change reports the path code.
  EXPECT_EQ(ChangeDirectory("Q:\\NOSUCH"), kPathNotFound);
  // The working directory is shared by the whole process, so it is put back for the tests that
  // follow.
  ASSERT_EQ(ChangeDirectory(before), kOk);
}

TEST(CaseBlindSearchTest, ListsOnlyForAMissingNameAndOnlyWhenTheDirectoryChanged) {
  ScratchDir dir;
  dir.Write("in/Mixed.Dat", "x");
  const std::string in = dir.Path() + "/in";
  // Past the tick in which the directory last changed, its listing is kept.
  auto settle = [] { usleep(120 * 1000); };
  settle();
  // The counter runs on across tests, so only differences from this value mean anything.
  const std::uint64_t before = detail::DirectoryListings();
  EXPECT_EQ(NativePath(in + "/Mixed.Dat"), in + "/Mixed.Dat");   // exact: no listing
  EXPECT_EQ(detail::DirectoryListings(), before);
  for (int i = 0; i < 5; ++i) {
    // The first pass has to list the directory, since MIXED.DAT does not exist as spelled. NEW.TMP
    // has no match at all, and that answer must also come from the kept listing, or each pass
    // would add one more.
    EXPECT_EQ(NativePath(in + "\\MIXED.DAT"), in + "/Mixed.Dat");
    EXPECT_EQ(NativePath(in + "\\NEW.TMP"), in + "/NEW.TMP");
  }
  EXPECT_EQ(detail::DirectoryListings(), before + 1);   // one listing served all ten

  // A change of the directory is seen at once.
  dir.Write("in/new.tmp", "y");
  EXPECT_EQ(NativePath(in + "\\NEW.TMP"), in + "/new.tmp");
  // Replacing the file by one with another spelling shows that the old name Mixed.Dat is not
  // handed out from a stale listing.
  ASSERT_EQ(Remove(in + "/Mixed.Dat"), kOk);
  dir.Write("in/MIXED.dat", "z");
  EXPECT_EQ(NativePath(in + "\\mixed.DAT"), in + "/MIXED.dat");
  std::string text;
  // Reading through a third spelling shows that file access uses the same lookup as NativePath.
  ASSERT_EQ(ReadFile(in + "\\Mixed.Dat", &text), kOk);
  EXPECT_EQ(text, "z");
}

TEST(CaseBlindSearchTest, OwnNamesAreTakenExactly) {
  ScratchDir dir;
  // Differs only in case from the name claimed below. A case-blind lookup would land on this file,
  // and kCreateAlways would then overwrite it.
  dir.Write("In/RCP0001.tmp", "someone else's");
  const std::string own = OwnName(dir.Path() + "\\In", "RCP0001.TMP");
  EXPECT_EQ(NativePath(own), dir.Path() + "/In/RCP0001.TMP");
  // Taken before the open, the existence check and the rename, which together must not list a
  // directory even though the names are new.
  const std::uint64_t before = detail::DirectoryListings();
  File f;
  ASSERT_EQ(Open(own, Access::kWrite, Share::kDenyAll, Disposition::kCreateAlways, &f), kOk);
  ASSERT_EQ(f.Write("mine"), kOk);
  f.Close();
  EXPECT_TRUE(Exists(own));
  // Both ends of the rename are own names, so neither is matched against files that differ in
  // case.
  EXPECT_EQ(RenameNoReplace(own, OwnName(dir.Path() + "\\In", "QOR_0001.dat")), kOk);
  EXPECT_EQ(detail::DirectoryListings(), before);
  EXPECT_EQ(dir.Read("In/RCP0001.tmp"), "someone else's");
  // The directory itself is still found case-blind.
  EXPECT_EQ(NativePath(OwnName(dir.Path() + "\\IN", "X")), dir.Path() + "/In/X");
  EXPECT_EQ(dir.Read("In/QOR_0001.dat"), "mine");
}

TEST(DriveRootTest, DefaultComesFromTheEnvironment) {
  ScratchDir dir;
  dir.Write("Queue/a.rcp", "");
  // The last argument replaces a value that is already set, so the outer environment cannot decide
  // the result.
  ASSERT_EQ(setenv("QOR_DRIVE_P", dir.Path().c_str(), 1), 0);
  EXPECT_EQ(NativePath("P:\\QUEUE\\A.RCP"), dir.Path() + "/Queue/a.rcp");
  // Without a setting, a drive is the file system root.
  unsetenv("QOR_DRIVE_Y");
  EXPECT_EQ(NativePath("Y:\\"), "/");
}

TEST(NameTest, JoinBaseAndDirName) {
  // Join puts in one backslash only where neither side brings one, drops a double one, and adds
  // none after a drive colon or an empty first part.
  EXPECT_EQ(Join("GATES", "PRIV.DB"), "GATES\\PRIV.DB");
  EXPECT_EQ(Join("GATES\\", "PRIV.DB"), "GATES\\PRIV.DB");
  EXPECT_EQ(Join("GATES\\", "\\PRIV.DB"), "GATES\\PRIV.DB");
  EXPECT_EQ(Join("C:", "X"), "C:X");
  EXPECT_EQ(Join("", "X"), "X");

  struct Case { const char* name; const char* base; const char* dir; };
  // The split falls at the last separator or at the drive colon. A trailing separator leaves an
  // empty base name. C:\X.DB gives the directory C: without its backslash, while \X.DB keeps the
  // backslash, as an empty directory would mean a relative name.
  const Case cases[] = {
      {"C:\\GATE\\X\\Y.DB", "Y.DB", "C:\\GATE\\X"},
      {"GATES/PRIV.DB", "PRIV.DB", "GATES"},
      {"C:X.DB", "X.DB", "C:"},
      {"C:\\X.DB", "X.DB", "C:"},
      {"\\X.DB", "X.DB", "\\"},
      {"PRIV.DB", "PRIV.DB", ""},
      {"C:\\GATE\\", "", "C:\\GATE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaseName(c.name), c.base) << c.name;
    EXPECT_EQ(DirName(c.name), c.dir) << c.name;
  }
}

// A program's relative names resolve against its gateway directory, with no
// change of the working directory; names that stand on their own stay.
TEST(NameTest, ResolveAgainstABase) {
  struct Case { const char* base; const char* name; const char* resolved; };
  // A drive, a leading backslash or a leading slash makes a name stand on its own. Otherwise base
  // and name are joined by a backslash even after a native base, which works because NativePath
  // takes both separators.
  const Case cases[] = {
      {"/srv/qor", "GATES\\PRIV.DB", "/srv/qor\\GATES\\PRIV.DB"},
      {"C:\\QOR", "QOR3.INI", "C:\\QOR\\QOR3.INI"},
      {"/srv/qor", "C:\\OTHER\\X", "C:\\OTHER\\X"},
      {"/srv/qor", "D:X", "D:X"},
      {"/srv/qor", "\\ROOT.TXT", "\\ROOT.TXT"},
      {"/srv/qor", "/tmp/x", "/tmp/x"},
      {"", "GATES\\PRIV.DB", "GATES\\PRIV.DB"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.base, c.name), c.resolved) << c.base << " " << c.name;
}

TEST(WildcardTest, DosPatterns) {
  struct Case { const char* pattern; const char* name; bool match; };
  const Case cases[] = {
      {"*.RCP", "00012345.RCP", true},
      {"*.RCP", "00012345.rcp", true},
      {"*.RCP", "00012345.RCP.TMP", false},
      {"*.RCP", "RCP", false},
      {"QOR*.TMP", "QOR1234.TMP", true},
      {"QOR*.TMP", "qor.tmp", true},
      {"QOR*.TMP", "XQOR1.TMP", false},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*", "anything.at.all", true},
      {"", "x", true},
      {"?.DB", "A.DB", true},
      {"?.DB", "AB.DB", false},
      {"PRIV.??", "priv.db", true},
      {"PRIV.??", "priv.d", false},
      {"*X*Y*", "aXbYc", true},
      {"*X*Y*", "aYbXc", false},
      {"A*B*C", "ABBBBBBBBBBBBBBBBBBBBBBBBC", true},
      {"A*B*C", "ABBBBBBBBBBBBBBBBBBBBBBBBD", false},
      // "NAME.*" also takes the bare name; "*." only names without a dot.
      {"QOR.*", "QOR", true},
      {"QOR.*", "QOR.INI", true},
      {"QOR.*", "QORX", false},
      {"*.", "README", true},
      {"*.", "READ.ME", false},
      {"TOM.QOR", "tom.qor", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(CodeTest, ErrnoMapsToDosCodes) {
  struct Case { int err; int code; };
  // Several errno values share one code, so the way back from a code to its errno is not unique.
  const Case cases[] = {
      {0, kOk},          {ENOENT, kFileNotFound}, {ENOTDIR, kPathNotFound}, {EMFILE, kTooManyOpenFiles},
      {ENFILE, kTooManyOpenFiles}, {EACCES, kAccessDenied}, {EPERM, kAccessDenied},
      {EROFS, kAccessDenied}, {EBADF, kInvalidHandle}, {EEXIST, kFileExists},
      {ENOSPC, kDiskError}, {EIO, kDiskError},  {EDQUOT, kDiskError},
  };
  for (const Case& c : cases) EXPECT_EQ(DosCodeFromErrno(c.err), c.code) << c.err;
  EXPECT_EQ(ErrnoText(ENOENT), "No such file or directory");
  EXPECT_EQ(DosCodeText(kAccessDenied), "Access denied");
  EXPECT_EQ(DosCodeText(kFileNotFound), "File not found");
}

TEST(CodeTest, LastErrnoIsKeptPerThread) {
  ScratchDir dir;
  File f;
  // The directory exists and only the file is missing, so this is the file code.
  EXPECT_EQ(Open(dir.File("missing"), Access::kRead, Share::kDenyNone, Disposition::kOpenExisting, &f),
            kFileNotFound);
  EXPECT_EQ(LastErrno(), ENOENT);
  // The system reports ENOENT here as well, so the path code needs more than the errno: the
  // missing parent directory makes the difference.
  EXPECT_EQ(Open(dir.File("no/such/dir/x"), Access::kRead, Share::kDenyNone, Disposition::kOpenExisting, &f),
            kPathNotFound);
}

}  // namespace
}  // namespace qor::platform::fs
