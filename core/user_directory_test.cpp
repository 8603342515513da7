/*
 * Runs the user directory against real files in a scratch folder and compares the bytes on disk
 * with records built in the test. UserDirectoryTest supplies the state, the fixed clock and the
 * switch to memory mode; the fixtures derived from it add groups and users for counting, saved
 * file contents for backups and module folders for the reset. BothModes runs the same operations
 * on the files and on the memory copy. Tests of failure damage, lock or remove a file first, then
 * check that neither the files nor the copy changed.
 */
#include "core/user_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/address_resolution.h"
#include "core/file_utils.h"
#include "core/io_error.h"
#include "core/module_ini.h"
#include "core/settings_records.h"
#include "core/gateway_state.h"
#include "core/session_log.h"
#include "core/settings_text.h"
#include "core/testing/temp_dir.h"
#include "core/testing/test_ui.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace qor::core {
namespace {

namespace fs = platform::fs;
using testing::ReadText;
using testing::ScratchDir;
using testing::TestUi;
using testing::WriteText;

// The whole record as raw bytes, so that a comparison with a file covers every field, including
// those no test sets.
std::string Bytes(const UserRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.Data()), r.Size());
}
std::string Bytes(const AddressRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.Data()), r.Size());
}

// Without a last argument the user takes the gateway switch from its group; 0 or 1 sets the user's
// own value.
UserRecord NewUser(std::int32_t id, std::string_view first, std::int32_t groupNo = 0,
                   std::uint8_t gatewayActive = kGroupValue8) {
  UserRecord r;
  InitUserRecord(r, false);
  r.SetId(id);
  r.SetFirstName(first);
  r.SetLastName("Tester");
  r.SetGroupNo(groupNo);
  r.SetGatewayActive(gatewayActive);
  return r;
}

UserRecord NewGroup(std::int32_t id, std::string_view name, std::uint8_t gatewayActive) {
  UserRecord r;
  InitUserRecord(r, true);
  r.SetId(id);
  r.SetFirstName(name);
  r.SetGatewayActive(gatewayActive);
  return r;
}

// The record starts all zero, so the bytes after the text are known and can be compared with the
// file.
AddressRecord NewAddress(std::int32_t owner, std::string_view text) {
  AddressRecord a;
  a.SetOwner(owner);
  a.SetAddress(text);
  return a;
}

class UserDirectoryTest : public ::testing::Test {
 protected:
  GatewayState state_;
  void SetUp() override {
    // The clock stands still, so a default record built late in a test carries the same time as
    // the one written at its start.
    platform::clock::Install(&clock_);
    state_.GatewayDir = dir_.Path();
    state_.UserCacheOn = false;
    state_.Users.ReleaseCache();
  }
  void TearDown() override {
    state_.UserCacheOn = false;
    state_.Users.ReleaseCache();
    state_.GatewayDir.clear();
    // The clock must be uninstalled before clock_ is destroyed, or the platform layer would keep a
    // pointer to a dead object.
    platform::clock::Install(nullptr);
  }

  std::string Gates(std::string_view name) const { return dir_.Path() + "/GATES/" + std::string(name); }
  std::string FileBytes(std::string_view name) const { return ReadText(Gates(name)); }

  // Appends through a file variable of the layer, in whatever mode is on.
  template <typename File, typename Rec>
  void Append(File& file, const Rec& record) {
    // Reset must come before Size, since it opens the file or sets the position to 0. Size then
    // gives the number behind the last record. An ASSERT in this helper ends the helper alone, not
    // the test that called it.
    file.Assign();
    file.Reset();
    file.Seek(file.Size());
    ASSERT_EQ(file.Write(record), 0);
    file.Close();
  }

  void UseMemory() {
    // The files must exist by now, as the load reads all four; tests call CreateMissingDatabases
    // first.
    state_.UserCacheOn = true;
    LoadUserCacheAtStart(state_);
    ASSERT_TRUE(state_.Users.CacheLoaded());
  }

  platform::clock::ManualClock clock_{1798372800};   // 2026-12-27
  ScratchDir dir_;
  TestUi ui_;
};

// ---- the file layer in both modes --------------------------------------------

class BothModes : public UserDirectoryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BothModes, SameResultsOnTheSameOperations) {
  const bool memory = GetParam();
  CreateMissingDatabases(state_);
  if (memory) UseMemory();
  UserDirectory& d = state_.Users;

  // A new directory: only the system record, and a scan from 1 finds nothing.
  d.UserFile.Assign();
  d.UserFile.Reset();
  EXPECT_EQ(d.UserFile.Size(), 1);
  d.UserFile.Seek(1);
  // Filled with recognisable data beforehand, so that a failed read which touches the buffer shows
  // up.
  UserRecord buffer = NewUser(99, "untouched");
  const UserRecord before = buffer;
  int rc = d.UserFile.Read(buffer);
  // The code past the end differs by mode: memory mode promises kMemoryReadPastEnd, while for a
  // file any code but 0 will do.
  if (memory) {
    EXPECT_EQ(rc, kMemoryReadPastEnd);
  } else {
    EXPECT_NE(rc, 0);
  }
  EXPECT_TRUE(buffer == before);
  // The position stayed: a write there appends.
  ASSERT_EQ(d.UserFile.Write(NewUser(1, "Anna", 1, kGroupValue8)), 0);
  EXPECT_EQ(d.UserFile.Size(), 2);
  d.UserFile.Close();

  // The records are appended in the order of their Ids, so Id and record number agree; the
  // addresses and group numbers below rely on this.
  Append(d.UserFile, NewUser(2, "Bert", 0, 1));
  Append(d.UserFile, NewUser(3, "Carl", 2, kGroupValue8));
  Append(d.GroupFile, NewGroup(1, "Sales", 1));
  Append(d.GroupFile, NewGroup(2, "Stock", 0));
  // The addresses stand in another order than the users: slot 1 belongs to user 3. A lookup that
  // took the slot for the owner would fail here.
  Append(d.GatewayAddressFile, NewAddress(3, "CARL@PO1"));
  Append(d.GatewayAddressFile, NewAddress(1, "ANNA@PO1 {X}"));
  Append(d.InternetAddressFile, NewAddress(1, "anna@example.org"));

  // Overwrite in the middle.
  d.UserFile.Reset();
  d.UserFile.Seek(2);
  UserRecord bert;
  ASSERT_EQ(d.UserFile.Read(bert), 0);
  EXPECT_EQ(bert.FirstName(), "Bert");
  bert.SetFirstName("Berta");
  // The read moved the position on to 3; without a new Seek the write would land on Carl.
  d.UserFile.Seek(2);
  ASSERT_EQ(d.UserFile.Write(bert), 0);
  d.UserFile.Seek(2);
  UserRecord again;
  ASSERT_EQ(d.UserFile.Read(again), 0);
  EXPECT_TRUE(again == bert);
  EXPECT_EQ(d.UserFile.Size(), 4);
  d.UserFile.Close();

  // Carl is the third live user but takes 0 from group 2, which leaves 2 of 3 active.
  std::int32_t users = 0;
  EXPECT_EQ(CountUsers(state_, 0, users), 2);   // Anna by her active group, Berta herself
  EXPECT_EQ(users, 3);

  SettingRecords records;
  // Differs from the stored "CARL@PO1" in case and blanks; both sides must normalise to the same
  // text.
  records.AdminSettings.QORAdmin = "carl @ po1";
  std::string status;
  UserRecord user, group;
  EXPECT_EQ(FindAdministratorUser(state_, records, status, user, group), 2);
  EXPECT_EQ(status, "Inactive user");
  EXPECT_EQ(user.FirstName(), "Carl");
  EXPECT_EQ(group.FirstName(), "Stock");

  // The files hold exactly what was written, whichever mode wrote them.
  UserRecord system;
  InitUserRecord(system, false);
  EXPECT_EQ(FileBytes("PRIV.DB"), Bytes(system) + Bytes(NewUser(1, "Anna", 1, kGroupValue8)) +
                                      Bytes(bert) + Bytes(NewUser(3, "Carl", 2, kGroupValue8)));
  UserRecord defaultGroup;
  InitDefaultGroupRecord(defaultGroup);
  EXPECT_EQ(FileBytes("GROUP.DB"),
            Bytes(defaultGroup) + Bytes(NewGroup(1, "Sales", 1)) + Bytes(NewGroup(2, "Stock", 0)));
  EXPECT_EQ(FileBytes("PRIV.QOR"), std::string(256, '\0') + Bytes(NewAddress(3, "CARL@PO1")) +
                                       Bytes(NewAddress(1, "ANNA@PO1 {X}")));
}

// One run per value, false on the files and true on the memory copy. It also covers the
// parameterised test that follows below.
INSTANTIATE_TEST_SUITE_P(FileAndMemory, BothModes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return std::string(p.param ? "Memory" : "File");
                         });

// A file cut inside a record, or emptied, is never written: not over the
// partial record, not behind it.
TEST_P(BothModes, NothingIsWrittenToACutOrEmptyFile) {
  CreateMissingDatabases(state_);
  UserDirectory& d = state_.Users;
  Append(d.UserFile, NewUser(1, "Administrator"));
  Append(d.InternetAddressFile, NewAddress(1, "postmaster@example.test"));
  // The copy is loaded while the files are still whole. In memory mode it therefore knows two
  // records, and just the write to the file can notice the damage.
  if (GetParam()) UseMemory();
  struct Case {
    const char* file;
    std::size_t cut;
  } cases[] = {{"PRIV.DB", 2}, {"PRIV.INT", 52}, {"PRIV.DB", 2 * UserRecord::kSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" less ") + std::to_string(c.cut));
    std::string bytes = FileBytes(c.file);
    WriteText(Gates(c.file), bytes.substr(0, bytes.size() - c.cut));
    const std::string damaged = FileBytes(c.file);
    const bool users = std::string(c.file) == "PRIV.DB";
    // The cast gives both branches one type; Assign, Seek and Size belong to the base, while Write
    // needs the typed variable.
    RecordFileBase& file = users ? static_cast<RecordFileBase&>(d.UserFile) : d.InternetAddressFile;
    file.Assign();
    file.Reset();
    const std::int32_t at = file.Size();
    file.Seek(at);
    UserRecord u = NewUser(at, "New");
    AddressRecord a = NewAddress(1, "new@example.test");
    int rc = 0;
    // A refused write may come back as a code or as an IoError, depending on mode and file. Both
    // are brought to one rc.
    try {
      rc = users ? d.UserFile.Write(u) : d.InternetAddressFile.Write(a);
    } catch (const IoError& e) {
      rc = e.Code();
    }
    file.Close();
    EXPECT_NE(rc, 0);
    EXPECT_EQ(FileBytes(c.file), damaged);
    // Made whole again for the next case, so the damage does not add up.
    WriteText(Gates(c.file), bytes);
  }
}

TEST_F(UserDirectoryTest, PrivDbIsCreatedAndWrittenOwnerOnly) {
  CreateMissingDatabases(state_);
  unsigned mode = 0;
  ASSERT_EQ(fs::GetPermissions(Gates("PRIV.DB"), &mode), 0);
  // 0077 masks the rights of group and others; none of these bits may be set.
  EXPECT_EQ(mode & 0077, 0u);
  const std::string bytes = FileBytes("PRIV.DB");
  ASSERT_EQ(fs::Remove(Gates("PRIV.DB")), 0);
  WriteText(Gates("PRIV.DB"), bytes);   // as another program left it
  ASSERT_EQ(fs::GetPermissions(Gates("PRIV.DB"), &mode), 0);
  // Makes sure that the rewritten file really is open to others; otherwise the last check would
  // pass without the write having changed anything.
  ASSERT_NE(mode & 0077, 0u);
  Append(state_.Users.UserFile, NewUser(1, "Administrator"));
  ASSERT_EQ(fs::GetPermissions(Gates("PRIV.DB"), &mode), 0);
  EXPECT_EQ(mode & 0077, 0u);
}

TEST_F(UserDirectoryTest, MemoryCopyGrowsPastItsSpareRoomAndStaysEqualToTheFile) {
  CreateMissingDatabases(state_);
  UseMemory();
  UserDirectory& d = state_.Users;
  std::string expectedUsers = FileBytes("PRIV.DB");
  std::string expectedAddresses = FileBytes("PRIV.INT");
  // Sixty appends on top of record 0 make 61 records, each written to the file and then stored in
  // the copy.
  for (int i = 1; i <= 60; ++i) {
    UserRecord u = NewUser(i, "User" + std::to_string(i));
    AddressRecord a = NewAddress(i, "user" + std::to_string(i) + "@example.org");
    Append(d.UserFile, u);
    Append(d.InternetAddressFile, a);
    expectedUsers += Bytes(u);
    expectedAddresses += Bytes(a);
  }
  EXPECT_EQ(FileBytes("PRIV.DB"), expectedUsers);
  EXPECT_EQ(FileBytes("PRIV.INT"), expectedAddresses);

  // The copy holds the same 61 records, read from memory.
  d.UserFile.Reset();
  ASSERT_EQ(d.UserFile.Size(), 61);
  std::string fromMemory;
  UserRecord r;
  while (d.UserFile.Read(r) == 0) fromMemory += Bytes(r);
  EXPECT_EQ(fromMemory, expectedUsers);
  d.UserFile.Close();
}

// The web server adds users too: a record another program appended after the
// load is neither written over nor lost when the administrator appends.
TEST_F(UserDirectoryTest, AppendInMemoryModeGoesBehindRecordsAnotherProgramAdded) {
  CreateMissingDatabases(state_);
  UseMemory();
  UserDirectory& d = state_.Users;

  // It has a user directory of its own, so its append reaches the file but not the copy held by
  // state_.
  GatewayState other;   // the other program, working on the files directly
  other.GatewayDir = dir_.Path();
  Append(other.Users.UserFile, NewUser(1, "Web"));

  // The administrator appends where its copy thinks the end is.
  d.UserFile.Assign();
  d.UserFile.Reset();
  // The copy knows one record and takes 1 for the end, but the file already holds two. The new
  // record has to land at 2.
  d.UserFile.Seek(1);
  ASSERT_EQ(d.UserFile.Write(NewUser(1, "Admin")), 0);
  d.UserFile.Close();

  // The record was handed over with Id 1 and landed at number 2, so 2 is the Id expected in the
  // file and in the copy.
  UserRecord web = NewUser(1, "Web"), admin = NewUser(2, "Admin");
  UserRecord system;
  InitUserRecord(system, false);
  EXPECT_EQ(FileBytes("PRIV.DB"), Bytes(system) + Bytes(web) + Bytes(admin));
  d.UserFile.Reset();
  d.UserFile.Seek(1);
  UserRecord r;
  ASSERT_EQ(d.UserFile.Read(r), 0);
  EXPECT_TRUE(r == web);
  ASSERT_EQ(d.UserFile.Read(r), 0);
  EXPECT_TRUE(r == admin);
  d.UserFile.Close();

  // The usual append, at Size(), goes behind the other program's records too.
  Append(other.Users.UserFile, NewUser(3, "Web2"));
  // The copy counts 3 records, the file 4 with Web2, so the append aimed at 3 lands at 4. The
  // record already carries Id 4 and is expected unchanged.
  Append(d.UserFile, NewUser(4, "Admin2"));
  EXPECT_EQ(FileBytes("PRIV.DB"), Bytes(system) + Bytes(web) + Bytes(admin) + Bytes(NewUser(3, "Web2")) +
                                      Bytes(NewUser(4, "Admin2")));
  d.UserFile.Reset();
  EXPECT_EQ(d.UserFile.Size(), 5);
  d.UserFile.Close();
}

TEST_F(UserDirectoryTest, WriteThroughThatFailsLeavesTheMemoryCopyAlone) {
  CreateMissingDatabases(state_);
  struct Case {
    const char* file;
    bool lockInsteadOfRemove;
  };
  for (const Case& c : {Case{"PRIV.DB", true}, Case{"GROUP.DB", true}, Case{"PRIV.DB", false},
                        Case{"GROUP.DB", false}}) {
    SCOPED_TRACE(std::string(c.file) + (c.lockInsteadOfRemove ? " locked" : " removed"));
    state_.UserCacheOn = true;
    // A new load for each case, so that no case starts from a copy that an earlier one has
    // changed.
    LoadUserCacheAtStart(state_);
    UserDirectory& d = state_.Users;
    const bool group = std::string(c.file) == "GROUP.DB";
    UserRecordFile& file = group ? d.GroupFile : d.UserFile;
    const std::string saved = FileBytes(c.file);

    fs::File holder;
    if (c.lockInsteadOfRemove) {
      // Another program reads the file and lets nobody write.
      ASSERT_EQ(fs::Open(Gates(c.file), fs::Access::kRead, fs::Share::kDenyWrite,
                         fs::Disposition::kOpenExisting, &holder),
                0);
    } else {
      ASSERT_EQ(fs::Remove(Gates(c.file)), 0);
    }
    file.Assign();
    file.Reset();
    UserRecord changed = NewUser(1, "Changed");
    // The file has one record: number 0 is an overwrite, number 1 an append.
    for (std::int32_t at : {0, 1}) {   // overwrite and append
      file.Seek(at);
      // Follows WriteReturnsCode of the table: GROUP.DB answers with a code, PRIV.DB throws.
      if (group) {
        EXPECT_NE(file.Write(changed), 0);
      } else {
        EXPECT_THROW(file.Write(changed), IoError);
      }
    }
    // Still one record, so the refused append did not reach the copy; the read below shows the
    // same for the overwrite.
    EXPECT_EQ(file.Size(), 1);
    file.Seek(0);
    UserRecord r;
    ASSERT_EQ(file.Read(r), 0);
    EXPECT_EQ(Bytes(r), saved);
    file.Close();

    // Must come before the file is read again. In the cases with a removed file the handle was not
    // opened and the result does not matter.
    holder.Close();
    if (!c.lockInsteadOfRemove) WriteText(Gates(c.file), saved);
    EXPECT_EQ(FileBytes(c.file), saved);
  }
}

TEST_F(UserDirectoryTest, RefreshSeesOtherProgramsAndAFailedLoadKeepsTheOldCopy) {
  CreateMissingDatabases(state_);
  EXPECT_FALSE(RefreshUserCache(state_));   // the mode is off: nothing done
  UseMemory();
  UserDirectory& d = state_.Users;

  // Another program appends; the copy sees it only after a refresh.
  WriteText(Gates("PRIV.DB"), FileBytes("PRIV.DB") + Bytes(NewUser(1, "Web")));
  d.UserFile.Reset();
  EXPECT_EQ(d.UserFile.Size(), 1);
  EXPECT_TRUE(RefreshUserCache(state_));
  d.UserFile.Reset();
  EXPECT_EQ(d.UserFile.Size(), 2);

  // A load that cannot finish replaces nothing.
  std::string addresses = FileBytes("PRIV.QOR");
  // PRIV.QOR is the last of the four files to be loaded. By the time its absence stops the load,
  // the longer PRIV.DB has been read.
  ASSERT_EQ(fs::Remove(Gates("PRIV.QOR")), 0);
  WriteText(Gates("PRIV.DB"), FileBytes("PRIV.DB") + Bytes(NewUser(2, "Lost")));
  EXPECT_THROW(RefreshUserCache(state_), IoError);
  EXPECT_TRUE(d.CacheLoaded());
  d.UserFile.Reset();
  // Still 2 and not 3: the user "Lost" was read from the file but did not get into the copy in
  // use.
  EXPECT_EQ(d.UserFile.Size(), 2);
  d.UserFile.Close();
}

TEST_F(UserDirectoryTest, ReadUsersChoosesTheModeAndTheFullReadHasTheLastWord) {
  testing::CurrentDirGuard cwd;
  // The settings file QOR3.INI is written to this folder, so it has to be the current one when the
  // mode is chosen.
  ASSERT_EQ(ChangeToDirectory(state_, dir_.Path()), 0);
  CreateMissingDatabases(state_);
  struct Case {
    const char* line;
    bool loaded;      // the start-up loads the copy
    bool cacheAfter;  // the mode for the rest of the run
  };
  // The start-up compares the text as written with "OFF", so "off" and " OFF" load the copy; the
  // full read then takes both for off. In these two cases the copy is loaded but the mode ends up
  // off.
  for (const Case& c : {Case{"", true, true}, Case{"ReadUsers=ON", true, true},
                        Case{"ReadUsers=OFF", false, false},
                        Case{"ReadUsers=off", true, false},   // as written it is not "OFF"
                        Case{"ReadUsers= OFF", true, false}}) {
    SCOPED_TRACE(c.line);
    state_.Users.ReleaseCache();
    WriteText(dir_.File("QOR3.INI"), std::string("[Administrator]\r\n") + c.line + "\r\n");
    EXPECT_EQ(StartUserDirectoryMode(state_), c.loaded);
    EXPECT_EQ(state_.Users.CacheLoaded(), c.loaded);
    EXPECT_EQ(state_.UserCacheOn, c.loaded);
    ASSERT_EQ(LoadSettingRecords(state_, kDefaultIniFile), 0);
    EXPECT_EQ(state_.UserCacheOn, c.cacheAfter);
  }
  state_.ModuleStartup = nullptr;
}

// ---- creation, counting, the administrator ------------------------------------

TEST_F(UserDirectoryTest, CreateMissingDatabasesMakesTheDefaultsAndKeepsSurvivingFiles) {
  CreateMissingDatabases(state_);
  EXPECT_TRUE(fs::IsDirectory(dir_.Path() + "/GATES/FILES"));
  std::string group = FileBytes("GROUP.DB");
  ASSERT_EQ(group.size(), UserRecord::kSize);
  UserRecord g;
  std::memcpy(g.Data(), group.data(), g.Size());
  EXPECT_EQ(g.FirstName(), " Default Group");
  EXPECT_EQ(g.GatewayActive(), 0);
  // Equal to the second because the installed clock does not advance.
  EXPECT_EQ(g.StatisticsStart(), DosNow());
  UserRecord system;
  InitUserRecord(system, false);
  EXPECT_EQ(FileBytes("PRIV.DB"), Bytes(system));
  EXPECT_EQ(FileBytes("PRIV.INT"), std::string(256, '\0'));
  EXPECT_EQ(FileBytes("PRIV.QOR"), std::string(256, '\0'));

  // PRIV.DB lost, addresses still there: their owners are gone, so new
  // address files take their place and the old ones are kept as backups of
  // one free number, PRIV_INT.nnn and PRIV_QOR.nnn.
  std::string addresses = std::string(256, '\0') + Bytes(NewAddress(1, "ANNA@PO1"));
  WriteText(Gates("PRIV.QOR"), addresses);
  // Takes number 001 for the whole set, so the old PRIV.QOR must get 002 although PRIV_QOR.001 is
  // free.
  WriteText(Gates("PRIV_DB.001"), "an older backup");
  ASSERT_EQ(fs::Remove(Gates("PRIV.DB")), 0);
  // With PRIV.INT gone there is one address file to keep; the list at the end therefore has no
  // PRIV_INT backup.
  ASSERT_EQ(fs::Remove(Gates("PRIV.INT")), 0);
  CreateMissingDatabases(state_);
  EXPECT_EQ(FileBytes("PRIV.DB"), Bytes(system));
  EXPECT_EQ(FileBytes("PRIV.QOR"), std::string(256, '\0'));
  EXPECT_EQ(FileBytes("PRIV_QOR.002"), addresses);
  EXPECT_EQ(FileBytes("PRIV.INT"), std::string(256, '\0'));
  EXPECT_EQ(FileBytes("GROUP.DB"), group);
  // Nothing is left behind under a temporary name.
  std::vector<std::string> names;
  // Lists the whole folder, so a temporary file that was not cleared away would show up as an
  // extra name.
  for (const fs::DirEntry& e : fs::FindFiles(dir_.Path() + "/GATES", "*")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"FILES", "GROUP.DB", "PRIV.DB", "PRIV.INT", "PRIV.QOR",
                                             "PRIV_DB.001", "PRIV_QOR.002"}));
}

// An address file that outlived its user file names an owner 1 who no longer
// exists: its address must not reach the next user who gets number 1.
TEST_F(UserDirectoryTest, StaleAddressFileWithoutItsUserFileIsKeptAsABackup) {
  // The log is bound to a file so that the message about the kept address file can be read at the
  // end.
  state_.SessionLog.Bind(dir_.Path() + "/SYNC.LOG");
  ASSERT_TRUE(OpenSessionLog(state_));
  // The folder is made by hand, as the old PRIV.INT must lie there before CreateMissingDatabases
  // runs.
  fs::MakeDirectories(dir_.Path() + "/GATES");
  const std::string stale = std::string(256, '\0') + Bytes(NewAddress(1, "old@x.test"));
  WriteText(Gates("PRIV.INT"), stale);
  CreateMissingDatabases(state_);
  CloseSessionLog(state_);

  std::string address = "old@x.test", gateway;
  UserRecord user;
  std::int32_t position = 0;
  // The old address must no longer lead to record 1, which the next new user would get.
  EXPECT_EQ(FindUserByInternetAddress(state_, address, 255, user, "", position, gateway, 255), kLookupNotFound);
  EXPECT_EQ(FileBytes("PRIV_INT.001"), stale);
  EXPECT_EQ(FileBytes("PRIV.INT"), std::string(256, '\0'));
  EXPECT_NE(ReadText(dir_.Path() + "/SYNC.LOG").find("PRIV.INT had no PRIV.DB: kept as PRIV_INT.001"),
            std::string::npos);
}

class CountingTest : public UserDirectoryTest {
 protected:
  // Builds one user for each way a switch can be decided: by an active group, by an inactive
  // group, by its own value, deleted, and with a group that is missing. The tests below share this
  // set.
  void SetUp() override {
    UserDirectoryTest::SetUp();
    CreateMissingDatabases(state_);
    UserDirectory& d = state_.Users;
    Append(d.GroupFile, NewGroup(1, "On", 1));
    UserRecord off = NewGroup(2, "Off", 0);
    // Inactive for the gateway but active for the translator, so the two applications must give
    // different counts for the same members.
    off.SetTranslatorActive(1);
    Append(d.GroupFile, off);

    UserRecord byActiveGroup = NewUser(1, "A", 1);
    UserRecord byInactiveGroup = NewUser(2, "B", 2);     // translator from group: on
    UserRecord self = NewUser(3, "C", 2, 1);
    self.SetTranslatorActive(0);
    self.SetEncryptionActive(1);
    // Id 0 marks the record as deleted, though it still fills slot 4 and has its own switch on.
    // Counting it would give one active user too many.
    UserRecord deleted = NewUser(0, "D", 1, 1);
    UserRecord missingGroup = NewUser(5, "E", 9);        // group 9 does not exist
    missingGroup.SetPagehandActive(1);
    for (const UserRecord* u : {&byActiveGroup, &byInactiveGroup, &self, &deleted, &missingGroup})
      Append(d.UserFile, *u);
  }
};

TEST_F(CountingTest, GroupMarkersTakeTheGroupsValue) {
  struct Case {
    std::int32_t application;
    std::int32_t active;
  };
  // Gateway: A by its group and C itself make 2, while B gets 0 and E has no group. Translator: B
  // alone, through group 2. Encryption: C alone. Web-page add-on: E by its own value, which needs
  // no group. 4 and -1 match no application.
  for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 0}, Case{-1, 0}}) {
    // Preset to -1, a count that cannot occur, to show that the function sets it on each call.
    std::int32_t users = -1;
    EXPECT_EQ(CountUsers(state_, c.application, users), c.active) << "application " << c.application;
    EXPECT_EQ(users, 4) << "application " << c.application;
  }
}

TEST_F(CountingTest, SameCountsFromMemory) {
  UseMemory();
  std::int32_t users = 0;
  EXPECT_EQ(CountUsers(state_, 0, users), 2);
  EXPECT_EQ(users, 4);
}

TEST_F(CountingTest, FindAdministratorUser) {
  UserDirectory& d = state_.Users;
  // A freed slot, an address whose owner was deleted (Id 0), then the live one.
  Append(d.GatewayAddressFile, NewAddress(0, "ADMIN@PO1"));
  Append(d.GatewayAddressFile, NewAddress(4, "ADMIN@PO1"));
  Append(d.GatewayAddressFile, NewAddress(1, "Admin@PO1"));
  Append(d.GatewayAddressFile, NewAddress(3, "SELF@PO1"));

  // C is active by its own value although group 2 is off; the group record is returned all the
  // same. An empty address must not match an empty slot.
  struct Case {
    const char* admin;
    std::int32_t result;
    const char* status;
    const char* user;
    const char* group;
  };
  const Case cases[] = {
      {"admin@po1", 1, "Active user", "A", "On"},
      {"SELF @ PO1", 1, "Active user", "C", "Off"},
      {"nobody@po1", 0, "Could not be found", "", ""},
      {"", 0, "Could not be found", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.admin);
    SettingRecords records;
    records.AdminSettings.QORAdmin = c.admin;
    // The status and both records start with old content, so the cases that find nobody also prove
    // that it is cleared.
    std::string status = "stale";
    UserRecord user = NewUser(7, "stale"), group = NewGroup(7, "stale", 1);
    EXPECT_EQ(FindAdministratorUser(state_, records, status, user, group), c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(user.FirstName(), c.user);
    EXPECT_EQ(group.FirstName(), c.group);
    if (c.result == 0) {
      EXPECT_TRUE(user == UserRecord{});
      EXPECT_TRUE(group == UserRecord{});
    }
  }
}

// ---- numbered backups and the reset --------------------------------------------

class BackupTest : public UserDirectoryTest {
 protected:
  void SetUp() override {
    UserDirectoryTest::SetUp();
    CreateMissingDatabases(state_);
    UserDirectory& d = state_.Users;
    Append(d.UserFile, NewUser(1, "Anna"));
    Append(d.GatewayAddressFile, NewAddress(1, "ANNA@PO1"));
    Append(d.InternetAddressFile, NewAddress(1, "anna@example.org"));
    Append(d.GroupFile, NewGroup(1, "Sales", 1));
    // GROUP.DB is saved too, to show that backups leave it alone. The contents are taken after the
    // appends and so hold more than the defaults.
    for (const char* f : {"PRIV.DB", "PRIV.QOR", "PRIV.INT", "GROUP.DB"}) saved_[f] = FileBytes(f);
  }
  void ExpectLiveFilesAsSaved() {
    // Compares every saved file, so a test that removes one for good has to check the others
    // itself.
    for (const auto& [name, bytes] : saved_) {
      ASSERT_TRUE(fs::Exists(Gates(name))) << name << " missing";
      EXPECT_EQ(FileBytes(name), bytes) << name;
    }
  }
  std::map<std::string, std::string> saved_;
};

TEST_F(BackupTest, NumberComesFromThePrivDbBackupsAlone) {
  // With 001 and 002 in use the next free number is 003; PRIV_QOR and PRIV_INT have no backups yet
  // and still get 003.
  WriteText(Gates("PRIV_DB.001"), "old");
  WriteText(Gates("PRIV_DB.002"), "old");
  EXPECT_EQ(BackupUserDatabase(state_, false), "003");
  ExpectLiveFilesAsSaved();
  EXPECT_EQ(FileBytes("PRIV_DB.003"), saved_["PRIV.DB"]);
  EXPECT_EQ(FileBytes("PRIV_QOR.003"), saved_["PRIV.QOR"]);
  EXPECT_EQ(FileBytes("PRIV_INT.003"), saved_["PRIV.INT"]);
  EXPECT_FALSE(fs::Exists(Gates("GROUP_DB.003")));

  // The first call left PRIV_DB.003 behind, so this one gets 004. With true the live files are
  // gone afterwards.
  EXPECT_EQ(BackupUserDatabase(state_, true), "004");
  for (const char* f : {"PRIV.DB", "PRIV.QOR", "PRIV.INT"}) EXPECT_FALSE(fs::Exists(Gates(f))) << f;
  EXPECT_EQ(FileBytes("PRIV_DB.004"), saved_["PRIV.DB"]);
  EXPECT_EQ(FileBytes("GROUP.DB"), saved_["GROUP.DB"]);
}

TEST_F(BackupTest, AllNumbersTakenStopsBeforeAnyMove) {
  // The PRIV_DB names are enough to use up all numbers, because they alone decide.
  for (int i = 1; i <= 999; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "PRIV_DB.%03d", i);
    WriteText(Gates(name), "");
  }
  EXPECT_THROW(BackupUserDatabase(state_, true), IoError);
  // The number is chosen before the first rename, so the error comes while the files are still
  // untouched.
  ExpectLiveFilesAsSaved();
}

TEST_F(BackupTest, FailingStepLeavesEveryFileInPlace) {
  struct Case {
    const char* what;
    const char* blocker;   // a file that makes one rename fail
    const char* missing;   // a live file that is not there
  };
  // The first blocker stops the second rename with one to undo, the other stops the third with two
  // to undo. The missing PRIV.INT fails at the third as well, for want of a source.
  for (const Case& c : {Case{"stale PRIV_QOR.001", "PRIV_QOR.001", nullptr},
                        Case{"stale PRIV_INT.001", "PRIV_INT.001", nullptr},
                        Case{"PRIV.INT missing", nullptr, "PRIV.INT"}}) {
    SCOPED_TRACE(c.what);
    if (c.blocker) WriteText(Gates(c.blocker), "stale");
    if (c.missing) {
      ASSERT_EQ(fs::Remove(Gates(c.missing)), 0);
    }
    EXPECT_THROW(BackupUserDatabase(state_, false), IoError);
    // The second call finds number 001 free again only if the first put PRIV_DB.001 back under its
    // own name.
    EXPECT_THROW(BackupUserDatabase(state_, true), IoError);
    for (const auto& [name, bytes] : saved_) {
      if (c.missing && name == c.missing) continue;
      ASSERT_TRUE(fs::Exists(Gates(name))) << name << " went missing";
      EXPECT_EQ(FileBytes(name), bytes) << name;
    }
    EXPECT_FALSE(fs::Exists(Gates("PRIV_DB.001")));
    if (c.blocker) {
      // The old backup in the way must be neither replaced nor removed by the undo.
      EXPECT_EQ(FileBytes(c.blocker), "stale");
      ASSERT_EQ(fs::Remove(Gates(c.blocker)), 0);
    }
    if (c.missing) WriteText(Gates(c.missing), saved_[c.missing]);
  }
}

class ResetTest : public BackupTest {
 protected:
  // Gives two modules a folder: Notes with a file to be deleted, MS Mail with one to be renamed.
  // The other folders stay empty and must be skipped.
  void SetUp() override {
    BackupTest::SetUp();
    ASSERT_EQ(fs::MakeDirectories(dir_.Path() + "/notes"), 0);
    ASSERT_EQ(fs::MakeDirectories(dir_.Path() + "/msmail"), 0);
    WriteText(dir_.Path() + "/notes/DIR_SYNC.TXT", "pending");
    WriteText(dir_.Path() + "/msmail/QOR.ADR", "addresses");
    records_.NotesSettings.Dir = dir_.Path() + "/notes";
    records_.MsMailSettings.Dir = dir_.Path() + "/msmail";
  }
  SettingRecords records_;
};

TEST_F(ResetTest, InteractiveResetEmptiesTheUsersAndKeepsTheGroups) {
  // Memory mode is switched on so that the test can see it restored after the reset has turned it
  // off for its own checks.
  UseMemory();
  // The boxes are announced in the order the reset shows them; both questions must be answered
  // with OK for it to go on.
  ui_->Expect("All QOR users will be deleted. Continue?", platform::ui::kIdOk, "Reset Dir-Sync");
  ui_->Expect("Are you really sure you want to delete the QOR users? Continue?",
              platform::ui::kIdOk, "THE LAST WARNING");
  ui_->Expect("The directory synchronization has been reset.");
  EXPECT_TRUE(ResetDirectorySync(state_, records_, true));
  EXPECT_TRUE(state_.UserCacheOn);   // back as it was

  UserRecord system;
  InitUserRecord(system, false);
  EXPECT_EQ(FileBytes("PRIV.DB"), Bytes(system));
  EXPECT_EQ(FileBytes("PRIV.QOR"), std::string(256, '\0'));
  EXPECT_EQ(FileBytes("GROUP.DB"), saved_["GROUP.DB"]);
  EXPECT_EQ(FileBytes("PRIV_DB.001"), saved_["PRIV.DB"]);
  EXPECT_EQ(FileBytes("PRIV_INT.001"), saved_["PRIV.INT"]);
  EXPECT_FALSE(fs::Exists(dir_.Path() + "/notes/DIR_SYNC.TXT"));
  EXPECT_FALSE(fs::Exists(dir_.Path() + "/msmail/QOR.ADR"));
  // Ends in 001 like PRIV_DB.001, since the reset passes on the number of its backup.
  EXPECT_EQ(ReadText(dir_.Path() + "/msmail/QORADR.001"), "addresses");
}

TEST_F(ResetTest, CancelChangesNothing) {
  for (int cancelAt : {1, 2}) {
    SCOPED_TRACE(cancelAt);
    // At cancelAt 1 this is the sole box; at 2 it is confirmed and the second question is refused.
    // Both must end before the backup.
    ui_->Expect("All QOR users will be deleted.",
                cancelAt == 1 ? platform::ui::kIdCancel : platform::ui::kIdOk);
    if (cancelAt == 2) ui_->Expect("Are you really sure", platform::ui::kIdCancel);
    EXPECT_FALSE(ResetDirectorySync(state_, records_, true));
    ExpectLiveFilesAsSaved();
    EXPECT_FALSE(fs::Exists(Gates("PRIV_DB.001")));
    EXPECT_TRUE(fs::Exists(dir_.Path() + "/notes/DIR_SYNC.TXT"));
  }
}

TEST_F(ResetTest, FailedBackupEndsTheResetWithEverythingInPlace) {
  UseMemory();
  // Blocks the third rename, so two files have already been moved when the backup fails and must
  // come back.
  WriteText(Gates("PRIV_INT.001"), "stale");
  EXPECT_THROW(ResetDirectorySync(state_, records_, false), IoError);
  // The exception passes through the reset, yet the mode is restored by the guard's destructor.
  EXPECT_TRUE(state_.UserCacheOn);
  ExpectLiveFilesAsSaved();
  EXPECT_TRUE(fs::Exists(dir_.Path() + "/notes/DIR_SYNC.TXT"));
  EXPECT_TRUE(fs::Exists(dir_.Path() + "/msmail/QOR.ADR"));
}

TEST_F(ResetTest, QuietResetShowsNoBox) {
  // No box is announced to ui_, as the quiet run goes past the questions and the closing message.
  EXPECT_TRUE(ResetDirectorySync(state_, records_, false));
  EXPECT_EQ(FileBytes("GROUP.DB"), saved_["GROUP.DB"]);
  // One reset makes one backup of PRIV.DB, with or without questions.
  EXPECT_EQ(fs::FindFiles(dir_.Path() + "/GATES", "PRIV_DB.*").size(), 1u);
}

}  // namespace
}  // namespace qor::core
