/*
 * Exercises CheckFile and the mapping of file modes onto access and sharing, using real files in
 * scratch directories. Each expected box is announced to TestUi before the call that should raise
 * it. The waiting tests read LocalClock when the test itself holds the file, and steady_clock when
 * a second process does. The FileMode tests at the end cover the sharing rules on which the open
 * test depends.
 */
#include "core/check_file.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/file_mode.h"
#include "core/gateway_state.h"
#include "core/testing/file_holder.h"
#include "core/testing/local_clock.h"
#include "core/testing/temp_dir.h"
#include "core/testing/test_ui.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace qor::core {
namespace {

namespace fs = platform::fs;
namespace ui = platform::ui;
using testing::FileHolder;
using testing::ScratchDir;
using testing::TestUi;

TEST(CheckFileTest, MissingFilesAndDirectories) {
  GatewayState state;
  ScratchDir dir;
  testing::WriteText(dir.File("HERE.DB"), "x");
  fs::MakeDirectory(dir.File("SUB"));
  // The names go in with backslashes while the expected texts have a forward slash before the last
  // part, which shows that the boxes carry the resolved path.
  const std::string missing = dir.Path() + "\\NONE.DB";
  const std::string inMissingDir = dir.Path() + "\\X\\Y.DB";
  TestUi ui;
  // The boxes name the file as it is on disk.
  ui->Expect(dir.Path() + "/NONE.DB could not be found!", ui::kIdOk, "I/O error #2");
  EXPECT_EQ(CheckFile(state, missing, true, false), 2);
  // The capital E is deliberate in this check: the existence test titles its box "I/O Error", the
  // open test "I/O error".
  ui->Expect(dir.Path() + "/NONE.DB could not be found!", ui::kIdOk, "I/O Error #2");
  EXPECT_EQ(CheckFile(state, missing, true, true), 2);
  // The box of code 3 names the directory.
  ui->Expect(dir.Path() + "/X could not be found!", ui::kIdOk, "I/O error #3");
  EXPECT_EQ(CheckFile(state, inMissingDir, true, false), 3);
  EXPECT_EQ(CheckFile(state, inMissingDir, false, true), 3);
  // Without boxes nothing is shown; a directory is no file.
  EXPECT_EQ(CheckFile(state, missing, false, false), 2);
  EXPECT_EQ(CheckFile(state, dir.File("SUB"), false, true), 2);
  EXPECT_EQ(CheckFile(state, dir.File("HERE.DB"), true, false), 0);
  EXPECT_EQ(CheckFile(state, dir.File("here.db"), true, true), 0);   // names resolve case-blind
  // Two boxes for NONE.DB and one for X. The calls with showMessages false and those that returned
  // 0 added none.
  ASSERT_EQ(ui->Shown().size(), 3u);
  EXPECT_EQ(ui->Shown()[0].icon, ui::Icon::kStop);
}

TEST(CheckFileTest, MessagesByCode) {
  // Code 2 names the whole path and code 3 only its directory; 80 has no text of its own and
  // reaches the default branch.
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {2, "C:\\GATE\\X\\Y.DB could not be found!"},
      {3, "C:\\GATE\\X could not be found!"},
      {4, "Too many open files!"},
      {5, "File access denied!\r\nCan not access C:\\GATE\\X\\Y.DB"},
      {6, "Invalid file handle!"},
      {100, "Disk read error!"},
      {152, "Drive not ready!"},
      {158, "Sector not found!"},
      {162, "Hardware failure!"},
      {80, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckFileMessage("C:\\GATE\\X\\Y.DB", c.code), c.text) << c.code;
}

TEST(CheckFileTest, UserDirectoryInMemoryIsNotTested) {
  GatewayState state;
  ScratchDir dir;
  // The three results are collected while the flag is set and compared after it is cleared.
  state.UserCacheOn = true;
  int inMemory = CheckFile(state, dir.Path() + "\\GATES\\PRIV.DB", true, false);
  // GATES does not exist in the scratch directory, so a name that is really tested gives 3. The 0
  // for PRIV.DB can therefore come only from the early return.
  int other = CheckFile(state, dir.Path() + "\\GATES\\OTHER.DB", false, false);
  int lowerCase = CheckFile(state, dir.Path() + "\\GATES\\priv.db", false, false);
  state.UserCacheOn = false;
  EXPECT_EQ(inMemory, 0);
  EXPECT_EQ(other, 3);
  EXPECT_EQ(lowerCase, 3);   // the names are matched exactly
}

TEST(CheckFileTest, RefusedFileWaitsTenSecondsByTheClockWithoutSpinning) {
  GatewayState state;
  ScratchDir dir;
  const std::string file = dir.File("LOCKED.DB");
  testing::WriteText(file, "x");
  fs::File holder;
  // The holder lives in this same process. Sharing is decided per open handle, so CheckFile is
  // refused just as it would be by another program's handle.
  ASSERT_EQ(OpenWithMode(file, kModeExclusive, fs::Disposition::kOpenExisting, &holder), 0);

  testing::LocalClock clock;
  TestUi ui;
  ui->Expect("File access denied!\r\nCan not access " + file, ui::kIdOk, "I/O error #5");
  std::int64_t start = clock.Clock().MonotonicMillis();
  int code = CheckFile(state, file, true, false);
  std::int64_t waited = clock.Clock().MonotonicMillis() - start;

  EXPECT_EQ(code, 5);
  // The loop cannot give up before its deadline, so 10000 is a firm lower bound; the 100 ms above
  // it allow for the last sleep and attempt.
  EXPECT_GE(waited, 10000);
  EXPECT_LE(waited, 10100);
  // One pending message per attempt, an attempt about every 20 ms.
  EXPECT_GE(ui->PumpCount(), 400);
  // 10000 ms at 20 ms a sleep makes about 500 attempts. A loop that did not sleep would go far
  // beyond 600.
  EXPECT_LE(ui->PumpCount(), 600);
}

TEST(CheckFileTest, ModesThatLetOthersReadPassTheOpenTest) {
  GatewayState state;
  ScratchDir dir;
  const std::string file = dir.File("SHARED.DB");
  testing::WriteText(file, "x");
  testing::LocalClock clock;
  // Modes 0, 1 and 2 deny nothing and 32 denies only writing, so the read open of CheckFile gets
  // through beside each of them.
  for (int mode : {0, 1, 2, 32}) {
    fs::File holder;
    ASSERT_EQ(OpenWithMode(file, mode, fs::Disposition::kOpenExisting, &holder), 0) << mode;
    EXPECT_EQ(CheckFile(state, file, false, false), 0) << mode;
  }
}

// A second process holds the file exclusively.
TEST(CheckFileTest, ShortLockHeldByAnotherProcessIsWaitedOut) {
  GatewayState state;
  ScratchDir dir;
  const std::string file = dir.File("QOR3.INI");
  testing::WriteText(file, "[SMTP]\r\n");
  // The hold ends well inside the ten-second wait, so the call must come back with 0 and no box is
  // expected.
  FileHolder holder(file, kModeExclusive, 3000);
  ASSERT_TRUE(holder.Held()) << holder.Report();
  TestUi ui;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CheckFile(state, file, true, false), 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The lower bound shows that CheckFile did wait for the file, the upper one that it returned
  // before its own deadline ran out.
  EXPECT_GT(seconds, 1.5);
  EXPECT_LT(seconds, 9.5);
}

TEST(CheckFileTest, LongLockHeldByAnotherProcessGivesCode5AfterTenSeconds) {
  GatewayState state;
  ScratchDir dir;
  const std::string file = dir.File("QOR3.INI");
  testing::WriteText(file, "[SMTP]\r\n");
  // This hold outlasts the ten-second wait, so the last attempt is still refused.
  FileHolder holder(file, kModeExclusive, 60000);
  ASSERT_TRUE(holder.Held()) << holder.Report();
  TestUi ui;
  ui->Expect("File access denied!\r\nCan not access " + file, ui::kIdOk, "I/O error #5");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CheckFile(state, file, true, false), 5);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 9.9);
  // Returning within 30 seconds shows that CheckFile gave up by itself and did not wait for the
  // holder to let go.
  EXPECT_LT(seconds, 30);
}

TEST(FileModeTest, ModesMapOntoAccessAndShare) {
  // A mode is the sum of an access part (0 read, 1 write, 2 both) and a sharing part: 18 is 16 +
  // 2, and 32 is 32 + 0.
  struct Case {
    int mode;
    fs::Access access;
    fs::Share share;
  } cases[] = {
      {0, fs::Access::kRead, fs::Share::kDenyNone},
      {1, fs::Access::kWrite, fs::Share::kDenyNone},
      {2, fs::Access::kReadWrite, fs::Share::kDenyNone},
      {18, fs::Access::kReadWrite, fs::Share::kDenyAll},
      {32, fs::Access::kRead, fs::Share::kDenyWrite},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AccessOfMode(c.mode), c.access) << c.mode;
    EXPECT_EQ(ShareOfMode(c.mode), c.share) << c.mode;
  }
  EXPECT_EQ(FileMode(), kModeReadWrite);
  {
    // The scope changes the current mode only for its lifetime; the check after the block shows
    // that the earlier mode comes back.
    FileModeScope scope(kModeDenyWrite);
    EXPECT_EQ(FileMode(), kModeDenyWrite);
  }
  EXPECT_EQ(FileMode(), kModeReadWrite);
}

TEST(FileModeTest, ReaderThatDeniesWritingKeepsWritersOut) {
  ScratchDir dir;
  const std::string file = dir.File("PRIV.DB");
  testing::WriteText(file, "x");
  fs::File reader, other;
  ASSERT_EQ(OpenWithMode(file, kModeDenyWrite, fs::Disposition::kOpenExisting, &reader), 0);
  EXPECT_EQ(OpenWithMode(file, kModeRead, fs::Disposition::kOpenExisting, &other), 0);
  // The handle is released here because the same variable serves the next opens.
  other.Close();
  EXPECT_EQ(OpenWithMode(file, kModeWrite, fs::Disposition::kOpenExisting, &other), 5);
  EXPECT_EQ(OpenWithMode(file, kModeReadWrite, fs::Disposition::kOpenExisting, &other), 5);
  reader.Close();
  // The exclusive open needs the first reader gone. Once it holds the file even a plain read gets
  // 5, where the deny-write reader had let one in.
  ASSERT_EQ(OpenWithMode(file, kModeExclusive, fs::Disposition::kOpenExisting, &reader), 0);
  EXPECT_EQ(OpenWithMode(file, kModeRead, fs::Disposition::kOpenExisting, &other), 5);
}

}  // namespace
}  // namespace qor::core
