/*
 * Runs the file utilities on real files in scratch directories and checks what is left on disk:
 * contents, dates, modes and the list of names. That list matters after a failure as much as after
 * a success, because it would show a forgotten temporary file. Some tests map drive Q to the
 * scratch directory to try DOS names, and the disk-full case runs a helper program under a file
 * size limit. Message boxes are met by a TestUi that is told what to expect.
 */
#include "core/file_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "core/file_mode.h"
#include "core/gateway_state.h"
#include "core/testing/file_holder.h"
#include "core/testing/temp_dir.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::core {
namespace {

namespace fs = platform::fs;
namespace ui = platform::ui;
using testing::ReadText;
using testing::ScratchDir;
using testing::TestUi;
using testing::WriteText;

// The alphabet does not divide the block size (2048 % 26 = 20), so the first three blocks start
// with A, U and O. A block written twice or out of order therefore changes the text.
std::string Pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

// Lists directories as well as files. The comparisons below rely on the names coming in sorted
// order.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::FindFiles(dir, "*")) names.push_back(e.name);
  return names;
}

TEST(CopyFileBlocksTest, CopiesOverAReadOnlyTargetWithTheSourcesDate) {
  ScratchDir dir;
  const std::string src = dir.File("SRC.DAT"), dst = dir.File("DST.DAT");
  const std::string data = Pattern(2048 * 3 + 17);   // blocks and a short tail
  WriteText(src, data);
  WriteText(dst, "old");
  ASSERT_EQ(fs::SetReadOnly(dst, true), 0);
  ASSERT_EQ(fs::SetFileTime(src, 868111628), 0);   // 1997-07-05

  // The target starts out read-only and is writable afterwards: the flag is cleared to get write
  // access and is put back only when the copy fails.
  EXPECT_TRUE(CopyFileBlocks(src, dst));
  EXPECT_EQ(ReadText(dst), data);
  std::int64_t mtime = 0;
  fs::GetFileTime(dst, &mtime);
  EXPECT_EQ(mtime, 868111628);
  bool ro = true;
  fs::IsReadOnly(dst, &ro);
  EXPECT_FALSE(ro);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"DST.DAT", "SRC.DAT"}));

  // An empty source gives an empty target.
  WriteText(src, "");
  EXPECT_TRUE(CopyFileBlocks(src, dst));
  EXPECT_EQ(ReadText(dst), "");
}

TEST(CopyFileBlocksTest, RefusesToCopyAFileOntoItself) {
  GatewayState state;
  ScratchDir dir;
  fs::MakeDirectory(dir.File("SUB"));
  const std::string src = dir.File("SUB/TABLE.ICV");
  WriteText(src, "table");
  // Three spellings of one file: the same text, another case with backslashes and a "." part, and
  // a detour through "..". If one got past the name check, the move would go on to delete the only
  // copy.
  for (const std::string& same : {src, dir.Path() + "\\SUB\\.\\table.icv", dir.Path() + "/SUB/../SUB/TABLE.ICV"}) {
    EXPECT_FALSE(CopyFileBlocks(src, same)) << same;
    EXPECT_FALSE(MoveFileByCopy(state, src, same)) << same;
    EXPECT_EQ(ReadText(src), "table");
  }
}

TEST(CopyFileBlocksTest, FailuresLeaveTheTargetAlone) {
  GatewayState state;
  ScratchDir dir;
  const std::string src = dir.File("SRC.DAT"), dst = dir.File("DST.DAT");
  WriteText(src, "new");
  WriteText(dst, "old");
  // The first call fails on opening the source, the second on creating the temporary file in a
  // directory that does not exist.
  EXPECT_FALSE(CopyFileBlocks(dir.File("NONE.DAT"), dst));
  EXPECT_FALSE(CopyFileBlocks(src, dir.File("NODIR/DST.DAT")));
  {
    // Another program reads the target and denies writing.
    fs::File reader;
    // The reader lets others read only, so the probe's open for writing is refused before a
    // temporary file is made.
    ASSERT_EQ(OpenWithMode(dst, kModeDenyWrite, fs::Disposition::kOpenExisting, &reader), 0);
    EXPECT_FALSE(CopyFileBlocks(src, dst));
    EXPECT_FALSE(MoveFileByCopy(state, src, dst));
  }
  EXPECT_EQ(ReadText(dst), "old");
  EXPECT_EQ(ReadText(src), "new");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"DST.DAT", "SRC.DAT"}));
}

// A short write (the file size limit stands in for a full disk) fails the
// copy; the move keeps its source and the target keeps its contents.
TEST(CopyFileBlocksTest, ShortWriteIsAFailure) {
  // The limit of 4096 bytes lets two blocks of 2048 through, so the third write of the 20000 bytes
  // fails with the temporary file half filled.
  ScratchDir dir;
  const std::string src = dir.File("BIG.DAT"), dst = dir.File("DST.DAT");
  const std::string data = Pattern(20000);
  WriteText(src, data);
  WriteText(dst, "old");
  const std::string tool = testing::BuildProgram("fileops");
  // The limit is set for a child process, which keeps it off the test itself. Ignoring XFSZ is
  // needed because that signal would otherwise kill the tool; an ignored signal stays ignored
  // across exec, so the write returns an error instead. After the -c script, sh takes the tool as
  // $0 and the two files as $1 and $2.
  auto limited = [&](const std::string& op) {
    return platform::kernel::RunProcess(
        {"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=4096 \"$0\" " + op + " \"$1\" \"$2\"", tool,
         src, dst},
        30000);
  };
  auto copy = limited("copy");
  ASSERT_TRUE(copy.started);
  // Exit code 1 means the tool ran to its end and reported the failure.
  EXPECT_EQ(copy.exitCode, 1);
  auto move = limited("move");
  EXPECT_EQ(move.exitCode, 1);
  EXPECT_EQ(ReadText(src), data);
  EXPECT_EQ(ReadText(dst), "old");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"BIG.DAT", "DST.DAT"}));
  // Without the limit the same move goes through.
  auto unlimited = platform::kernel::RunProcess({tool, "move", src, dst}, 30000);
  // Shows that the failures above came from the limit and not from the tool or its arguments.
  EXPECT_EQ(unlimited.exitCode, 0);
  EXPECT_FALSE(fs::Exists(src));
  EXPECT_EQ(ReadText(dst), data);
}

// The source is read-only, so its deletion depends on the flag being cleared first. The last move
// fails because the first has already taken the source away.
TEST(FileUtilsTest, MoveFileByCopyDeletesTheSource) {
  GatewayState state;
  ScratchDir dir;
  WriteText(dir.File("A.RCP"), "rcp");
  fs::SetReadOnly(dir.File("A.RCP"), true);
  EXPECT_TRUE(MoveFileByCopy(state, dir.File("A.RCP"), dir.File("B.RCP")));
  EXPECT_FALSE(fs::Exists(dir.File("A.RCP")));
  EXPECT_EQ(ReadText(dir.File("B.RCP")), "rcp");
  EXPECT_FALSE(MoveFileByCopy(state, dir.File("A.RCP"), dir.File("C.RCP")));
}

// The new-channel chooser sets the POP3 accounts aside and back by moving
// READER.PWD and READER.BAK: the passwords must not become readable by others.
TEST(FileUtilsTest, ACopyKeepsItsSourcesModeAndNeverWidensATarget) {
  // Each row gives the source mode, the mode of an existing target and the mode expected of the
  // copy. The 0640 row shows that group access is carried over and not reset to a default.
  GatewayState state;
  ScratchDir dir;
  const std::string pwd = dir.File("READER.PWD"), bak = dir.File("READER.BAK");
  unsigned mode = 0;
  struct ModeCase {
    unsigned source;
    int target;   // -1: no target yet
    unsigned copy;
  } cases[] = {
      {0600, -1, 0600}, {0640, -1, 0640}, {0644, -1, 0644},
      {0644, 0600, 0600},   // an owner-only target stays so
      {0444, -1, 0644},     // a read-only source gives a writable copy
  };
  for (const ModeCase& c : cases) {
    WriteText(pwd, "10.0.0.5 ann@x.test ann pw1 Ann One\r\n");
    // Set after the text is written, since a mode of 0444 could refuse the writing.
    ASSERT_EQ(fs::SetPermissions(pwd, c.source), 0);
    // The copy of the row before is still there and its mode would limit this one; rows with -1
    // need no target at all.
    fs::Remove(bak);
    if (c.target >= 0) {
      WriteText(bak, "old");
      ASSERT_EQ(fs::SetPermissions(bak, static_cast<unsigned>(c.target)), 0);
    }
    ASSERT_TRUE(MoveFileByCopy(state, pwd, bak)) << std::oct << c.source;
    ASSERT_EQ(fs::GetPermissions(bak, &mode), 0);
    EXPECT_EQ(mode, c.copy) << std::oct << c.source << " over " << c.target;
    EXPECT_FALSE(fs::Exists(pwd));
  }
}

TEST(FileUtilsTest, ForceDirectory) {
  ScratchDir dir;
  fs::SetDriveRoot('Q', dir.Path());
  EXPECT_TRUE(ForceDirectory("Q:\\A\\B\\", false));
  EXPECT_TRUE(fs::IsDirectory(dir.File("A/B")));
  EXPECT_TRUE(ForceDirectory("Q:\\A\\B", true));
  WriteText(dir.File("FILE"), "x");
  // FILE is a plain file, so no directory can be made below it. One message is expected, with the
  // path as it is on disk and not the Q: name; the last call fails as well but must show nothing.
  TestUi ui;
  ui->Expect(dir.Path() + "/FILE/SUB could not be created.", ui::kIdOk, "I/O error #3");
  EXPECT_FALSE(ForceDirectory("Q:\\FILE\\SUB\\", true));
  EXPECT_FALSE(ForceDirectory("Q:\\FILE\\SUB", false));
}

TEST(FileUtilsTest, MakeQueueDirectoriesStaysInsideTheGateway) {
  ScratchDir dir;
  GatewayState state;
  state.GatewayDir = dir.Path();
  MakeQueueDirectories(state, "GATES\\SMTP");
  EXPECT_TRUE(fs::IsDirectory(dir.File("GATES/SMTP/IN")));
  EXPECT_TRUE(fs::IsDirectory(dir.File("GATES/SMTP/OUT")));
  // A module without a directory has no queues to make; "\\IN" would be the
  // root of the file system.
  if (fs::Exists("/IN") || fs::Exists("/OUT")) GTEST_SKIP() << "/IN or /OUT exists already";
  MakeQueueDirectories(state, "");
  // The result is kept before the two directories are removed, so a failing run also cleans up
  // after itself. The skip above makes sure that directories which were there before are not
  // removed.
  const bool made = fs::Exists("/IN") || fs::Exists("/OUT");
  fs::RemoveDirectory("/IN");
  fs::RemoveDirectory("/OUT");
  EXPECT_FALSE(made);
}

TEST(FileUtilsTest, CheckDirectoryAccess) {
  GatewayState state;
  ScratchDir dir;
  // The old text proves that a successful check empties the message and does not just leave it
  // alone.
  std::string message = "stale";
  EXPECT_EQ(CheckDirectoryAccess(state, dir.Path() + "\\", message), 0);
  EXPECT_EQ(message, "");
  EXPECT_TRUE(Names(dir.Path()).empty());   // the probe file is gone

  EXPECT_NE(CheckDirectoryAccess(state, dir.Path() + "\\NONE", message), 0);
  EXPECT_EQ(message, "No write access in " + dir.Path() + "/NONE");

  state.CheckAccessOn = false;
  // The directory is missing, yet the result is 0 and the message empty, because the switch ends
  // the check before the disk is touched.
  EXPECT_EQ(CheckDirectoryAccess(state, dir.Path() + "\\NONE", message), 0);
  state.CheckAccessOn = true;
  EXPECT_EQ(message, "");
}

TEST(FileUtilsTest, DeleteMatchingFiles) {
  GatewayState state;
  ScratchDir dir;
  const std::string d = dir.Path();
  // Every file of an empty directory: the marker is written and deleted.
  EXPECT_EQ(DeleteMatchingFiles(state, d + "\\*.*"), 0);
  EXPECT_TRUE(Names(d).empty());

  // The names cover a read-only file, a lower-case one that *.RCP must still match, and one
  // without a dot that *.* must match as in DOS. X.RCP fits both masks but is a directory and
  // stays.
  for (const char* n : {"A.RCP", "b.rcp", "C.TXT", "NODOT"}) WriteText(dir.File(n), n);
  fs::SetReadOnly(dir.File("A.RCP"), true);
  fs::MakeDirectory(dir.File("X.RCP"));
  EXPECT_EQ(DeleteMatchingFiles(state, d + "\\*.RCP"), 0);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"C.TXT", "NODOT", "X.RCP"}));
  EXPECT_EQ(DeleteMatchingFiles(state, d + "\\*.ZZZ"), 0);
  EXPECT_EQ(DeleteMatchingFiles(state, d + "\\*.*"), 0);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"X.RCP"}));
}

TEST(FileUtilsTest, DeleteMatchingFilesAtTheRootOfADrive) {
  GatewayState state;
  ScratchDir dir;
  fs::SetDriveRoot('Q', dir.Path());
  for (const char* n : {"A.RCP", "B.RCP", "C.TXT"}) WriteText(dir.File(n), n);
  // Without a backslash after the colon the name still has to lead to the root of the drive, and
  // only the one file may go.
  EXPECT_EQ(DeleteMatchingFiles(state, "Q:A.RCP"), 0);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"B.RCP", "C.TXT"}));
  EXPECT_EQ(DeleteMatchingFiles(state, "Q:\\*.RCP"), 0);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"C.TXT"});
}

// The gateway directory of the state moves; the process's working directory,
// shared by every thread, stays where it was.
TEST(FileUtilsTest, ChangeToDirectoryOfABareDriveMeansItsRoot) {
  GatewayState state;
  ScratchDir dir;
  std::string before;
  fs::CurrentDirectory(&before);
  fs::MakeDirectory(dir.File("GATE"));
  fs::SetDriveRoot('Q', dir.Path());
  EXPECT_EQ(ChangeToDirectory(state, "Q:\\GATE"), 0);
  EXPECT_EQ(state.GatewayDir, "Q:\\GATE");
  EXPECT_EQ(ChangeToDirectory(state, "Q:"), 0);
  EXPECT_EQ(state.GatewayDir, "Q:\\");
  // An empty name gives the base directory itself, so the marker's place on disk shows that "Q:\\"
  // really is the scratch directory.
  WriteDirectoryMarker(state.Path(""));
  EXPECT_EQ(ReadText(dir.File("TOM.QOR")), "@");
  // A relative name moves on from where the state is.
  EXPECT_EQ(ChangeToDirectory(state, "GATE"), 0);
  // Joining to a root that already ends in a backslash must not double it.
  EXPECT_EQ(state.GatewayDir, "Q:\\GATE");
  EXPECT_NE(ChangeToDirectory(state, "Q:\\NONE"), 0);
  EXPECT_EQ(state.GatewayDir, "Q:\\GATE");
  std::string after;
  fs::CurrentDirectory(&after);
  EXPECT_EQ(after, before);
}

TEST(FileUtilsTest, FileDates) {
  ScratchDir dir;
  const std::string f = dir.File("X.DB");
  WriteText(f, "x");
  // 2046 - 1980 = 66 sets the top bit, so a date passed through a signed 32-bit value would turn
  // negative and fail the comparisons. The even 10 seconds survive the two-second steps.
  DateTimeParts p{2046, 5, 17, 8, 9, 10};   // past 2043 on purpose
  DosDateTime v = PackDosDateTime(p);
  EXPECT_EQ(SetFileDateOf(f, v), 0);
  EXPECT_EQ(FileDateOf(f), static_cast<std::int64_t>(v));
  EXPECT_EQ(FindFileTime(f), v);
  // Comes after SetFileDateOf, which needs to open the file for writing; looking up the date does
  // not.
  fs::SetReadOnly(f, true);
  EXPECT_EQ(FindFileTime(f), v);
  EXPECT_EQ(FileDateOf(dir.File("NONE")), -1);
  EXPECT_EQ(FindFileTime(dir.File("NONE")), 0u);
  EXPECT_NE(SetFileDateOf(dir.File("NONE"), v), 0);
}

}  // namespace
}  // namespace qor::core
