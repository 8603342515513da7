/*
 * Runs DirectorySave against small directories built by CoreGateway and then reads the raw files
 * back, so the checks rest on what reached the disk rather than on what the save reports.
 * SmallDirectory gives the usual starting point, SaveNewUser performs one complete save, and
 * OwnedBy and LiveUsers decode the result. The crash tests repeat a save in a new directory,
 * letting writes fail one step later each round until the save goes through. CheckUserDirectory
 * then judges whether the files still agree with each other.
 */
#include "core/directory_save.h"

#include <gtest/gtest.h>

#include "core/directory_check.h"
#include "core/testing/core_gateway.h"
#include "platform/fs/fs.h"

namespace qor::core {
namespace {

namespace fs = platform::fs;
using testing::CoreGateway;
using testing::MakeUser;

// Same order as DirectoryDamage reports in, and the order of the strings in a Snapshot.
constexpr const char* kFiles[] = {"GATES/GROUP.DB", "GATES/PRIV.DB", "GATES/PRIV.INT", "GATES/PRIV.QOR"};

// Defaults record, an administrator (user 1) and Support's user (user 2) in
// group 1, each with a gateway and an Internet address.
void SmallDirectory(CoreGateway& gw) {
  // MakeUser takes the Id, the primary Internet address and the primary gateway address, in that
  // order. User 1 therefore points at record 1 of both address files and user 2 at record 2, which
  // must match the owners listed below.
  UserRecord admin = MakeUser(1, 1, 1);
  admin.SetFirstName("Administrator");
  UserRecord anna = MakeUser(2, 2, 2);
  anna.SetFirstName("Anna");
  anna.SetGroupNo(1);
  gw.Users({MakeUser(0, 0, 0), admin, anna});
  gw.Groups({testing::MakeGroup(0, 1), testing::MakeGroup(1, 1)});
  // Two addresses make a file of three records, because record 0 comes before them: 3 x 256 = 768
  // bytes. The lengths in the damage messages further down are worked out from this, so adding a
  // user, group or address here changes them.
  gw.GatewayAddresses({{1, "Administrator Gate @ HQ"}, {2, "Anna @ SUPPORT"}});
  gw.InternetAddresses({{1, "postmaster@example.test"}, {2, "anna@example.test"}});
}

std::vector<std::string> Snapshot(const CoreGateway& gw) {
  std::vector<std::string> out;
  for (const char* f : kFiles) out.push_back(gw.Read(f));
  return out;
}

AddressRecord Address(std::int32_t owner, std::string_view text) {
  AddressRecord a;
  a.SetOwner(owner);
  a.SetAddress(text);
  return a;
}

// A new user with one address of each kind, saved the way every writer does.
std::int32_t SaveNewUser(const DirectoryPaths& paths, std::string_view name, std::string_view gateway,
                         std::string_view internet) {
  DirectorySave save(paths);
  // The claim comes first because AppendAddress accepts only an owner that exists or is claimed.
  // PutUser comes last because the record needs the numbers that the two appends return. In
  // SmallDirectory the user and both of his addresses get number 3.
  const std::int32_t n = save.ClaimUser();
  UserRecord r = MakeUser(n, 0, 0);
  r.SetFirstName(name);
  r.SetPrimaryGatewayAddress(save.AppendAddress(DirectoryFileKind::kGatewayAddress, Address(n, gateway)));
  r.SetPrimaryInternetAddress(save.AppendAddress(DirectoryFileKind::kInternetAddress, Address(n, internet)));
  save.PutUser(n, r);
  save.Commit();
  return n;
}

// The texts of every address a user record's number owns.
std::vector<std::string> OwnedBy(const CoreGateway& gw, std::int32_t owner) {
  std::vector<std::string> out;
  for (const char* f : {"GATES/PRIV.QOR", "GATES/PRIV.INT"}) {
    const std::string bytes = gw.Read(f);
    // Starts at 1 to pass over record 0. Gateway addresses are collected before Internet ones, so
    // expected lists must name them in that order.
    for (std::size_t i = 1; i < bytes.size() / AddressRecord::kSize; ++i) {
      AddressRecord a;
      std::copy_n(bytes.data() + i * AddressRecord::kSize, AddressRecord::kSize, a.Data());
      if (a.Owner() == owner) out.push_back(a.Address());
    }
  }
  return out;
}

// Live users by first name.
std::vector<std::pair<std::int32_t, std::string>> LiveUsers(const CoreGateway& gw) {
  const std::string bytes = gw.Read("GATES/PRIV.DB");
  std::vector<std::pair<std::int32_t, std::string>> out;
  for (std::size_t i = 1; i < bytes.size() / UserRecord::kSize; ++i) {
    UserRecord r;
    std::copy_n(bytes.data() + i * UserRecord::kSize, UserRecord::kSize, r.Data());
    // Id 0 marks a deleted user or a slot that was claimed but not filled, so neither counts as
    // live. The Id stored in the record is returned, not its position.
    if (r.Id() != 0) out.emplace_back(r.Id(), r.FirstName());
  }
  return out;
}

TEST(DirectoryDamage, MessageNamesTheFileItsLengthAndTheRecordSize) {
  // 96 records take 122,976 bytes and 97 take 124,257, so 123,454 falls between them. The 2,562
  // bytes of the last case are exactly two records and give an empty message. Length 0 would also
  // divide evenly, which is why it has a wording of its own.
  EXPECT_EQ(DamageMessage(DirectoryFileKind::kUser, 123454),
            "PRIV.DB is damaged: 123,454 bytes is not a whole number of 1,281-byte records");
  EXPECT_EQ(DamageMessage(DirectoryFileKind::kGatewayAddress, 716),
            "PRIV.QOR is damaged: 716 bytes is not a whole number of 256-byte records");
  EXPECT_EQ(DamageMessage(DirectoryFileKind::kUser, 0),
            "PRIV.DB is damaged: it is empty, where 1,281-byte records are expected");
  EXPECT_EQ(DamageMessage(DirectoryFileKind::kGroup, 2562), "");
}

// A cut or empty file refuses every save before anything is written, and
// says why; the directory stays byte for byte as it was.
TEST(DirectoryDamage, ACutOrEmptyFileRefusesTheSaveAndNothingIsWritten) {
  struct Case {
    const char* file;
    std::int64_t cut;   // bytes taken off the end; -1 empties the file
    const char* message;
  } cases[] = {
      {"GATES/PRIV.DB", 2, "PRIV.DB is damaged: 3,841 bytes is not a whole number of 1,281-byte records"},
      {"GATES/GROUP.DB", 5, "GROUP.DB is damaged: 2,557 bytes is not a whole number of 1,281-byte records"},
      {"GATES/PRIV.QOR", 52, "PRIV.QOR is damaged: 716 bytes is not a whole number of 256-byte records"},
      {"GATES/PRIV.INT", 1, "PRIV.INT is damaged: 767 bytes is not a whole number of 256-byte records"},
      {"GATES/PRIV.DB", -1, "PRIV.DB is damaged: it is empty, where 1,281-byte records are expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CoreGateway gw;
    SmallDirectory(gw);
    std::string bytes = gw.Read(c.file);
    // Each cut leaves a partial last record. For PRIV.DB, 3 x 1,281 = 3,843 bytes less 2 gives the
    // 3,841 in the message; for PRIV.QOR, 768 less 52 gives 716.
    gw.Write(c.file, c.cut < 0 ? std::string() : bytes.substr(0, bytes.size() - std::size_t(c.cut)));
    const std::vector<std::string> before = Snapshot(gw);
    const DirectoryPaths paths = DirectoryPaths::Of(gw.State());

    EXPECT_EQ(DirectoryWriteRefusal(paths), c.message);
    try {
      // The constructor already checks the files, so the exception is expected before a user is
      // claimed. Reaching the next line means that the save was accepted.
      SaveNewUser(paths, "New User", "New User @ HQ", "new@example.test");
      ADD_FAILURE() << "saved into a damaged directory";
    } catch (const DirectorySaveError& e) {
      EXPECT_TRUE(e.Damaged());
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(Snapshot(gw), before);
    // The directory check has to report the damage too, as its first line and in the same words as
    // the refusal.
    const std::vector<std::string> faults = CheckUserDirectory(paths);
    ASSERT_FALSE(faults.empty());
    EXPECT_EQ(faults[0], c.message);
  }
}

TEST(DirectorySave, ANewUserGetsTheNextNumberHisAddressesAndRecordZeroStays) {
  CoreGateway gw;
  SmallDirectory(gw);
  const DirectoryPaths paths = DirectoryPaths::Of(gw.State());
  const std::string recordZero = gw.Read("GATES/PRIV.DB").substr(0, UserRecord::kSize);
  EXPECT_EQ(SaveNewUser(paths, "Sophie", "Sophie @ HQ", "sophie@example.test"), 3);
  EXPECT_EQ(OwnedBy(gw, 3), (std::vector<std::string>{"Sophie @ HQ", "sophie@example.test"}));
  EXPECT_EQ(gw.Read("GATES/PRIV.DB").substr(0, UserRecord::kSize), recordZero);
  EXPECT_EQ(CheckUserDirectory(paths), std::vector<std::string>{});

  DirectorySave save(paths);
  // Number 0 is refused whatever Id the record carries, since the defaults have their own method.
  EXPECT_THROW(save.PutUser(0, MakeUser(5, 0, 0)), DirectorySaveError);
  // Sophie took number 3, so the file holds records 0 to 3 and owner 4 neither exists nor is
  // claimed. This save ends without Commit and leaves no trace.
  EXPECT_THROW(save.AppendAddress(DirectoryFileKind::kGatewayAddress, Address(4, "Nobody @ HQ")), DirectorySaveError);
}

// A crash at each write of a save in turn: no address ever belongs to a user
// who did not ask for it, the half-saved user is whole or absent, and the
// next new user gets only his own addresses.
TEST(DirectorySave, ACrashAtAnyWriteLeavesASoundDirectory) {
  bool finished = false;
  // Every round starts from a new directory, so failures do not add up. The loop ends with the
  // first round in which the save needs fewer writes than crashAt. The bound of 40 only stops a
  // save that never succeeds, and the check after the loop reports that case.
  for (long crashAt = 1; !finished && crashAt < 40; ++crashAt) {
    SCOPED_TRACE("crash at write " + std::to_string(crashAt));
    CoreGateway gw;
    SmallDirectory(gw);
    const DirectoryPaths paths = DirectoryPaths::Of(gw.State());
    fs::FailWritesFrom(crashAt);
    try {
      SaveNewUser(paths, "Victim", "Victim @ HQ", "victim@x.test");
      finished = true;
    } catch (const DirectorySaveError&) {
    }
    // Writes must work again before the newcomer is saved below, and the setting must not carry
    // over into later tests.
    fs::FailWritesFrom(0);
    EXPECT_EQ(CheckUserDirectory(paths), std::vector<std::string>{});
    auto live = LiveUsers(gw);
    const bool whole = live.size() == 3 && live[2] == std::pair<std::int32_t, std::string>(3, "Victim");
    EXPECT_TRUE(whole || live.size() == 2);
    // Ties the report to the disk in both directions: a save that threw must not have left the
    // victim live, and one that returned must have.
    EXPECT_EQ(finished, whole);
    if (whole) {
      EXPECT_EQ(OwnedBy(gw, 3), (std::vector<std::string>{"Victim @ HQ", "victim@x.test"}));
    }

    // Addresses left over from the stopped save may still name slot 3. If that slot was already
    // appended, the newcomer must get 4, or he would inherit them; if the crash came before the
    // append, 3 is still free.
    const std::int32_t next = SaveNewUser(paths, "Innocent Newcomer", "Newcomer @ HQ", "newcomer@x.test");
    EXPECT_EQ(OwnedBy(gw, next), (std::vector<std::string>{"Newcomer @ HQ", "newcomer@x.test"}));
    EXPECT_EQ(CheckUserDirectory(paths), std::vector<std::string>{});
  }
  EXPECT_TRUE(finished);
}

// An edit that moves the primary address to a new one and frees the old:
// stopped at any write, the user's primary is always one of his.
TEST(DirectorySave, ACrashDuringAnEditNeverLeavesAPrimaryThatIsNotHis) {
  bool finished = false;
  for (long crashAt = 1; !finished && crashAt < 40; ++crashAt) {
    SCOPED_TRACE("crash at write " + std::to_string(crashAt));
    CoreGateway gw;
    SmallDirectory(gw);
    const DirectoryPaths paths = DirectoryPaths::Of(gw.State());
    fs::FailWritesFrom(crashAt);
    try {
      DirectorySave save(paths);
      UserRecord anna = save.User(2);
      // Address records 0 to 2 exist, so the new one becomes record 3 and Anna's primary moves
      // from 2 to 3.
      anna.SetPrimaryGatewayAddress(save.AppendAddress(DirectoryFileKind::kGatewayAddress, Address(2, "Anna B @ HQ")));
      save.PutUser(2, anna);
      // An empty record has no owner, which frees address 2. The calls only queue changes; Commit
      // must write the user record before this one, or a crash between the two would leave her
      // primary on a freed address.
      save.PutAddress(DirectoryFileKind::kGatewayAddress, 2, AddressRecord());
      save.Commit();
      finished = true;
    } catch (const DirectorySaveError&) {
    }
    fs::FailWritesFrom(0);
    EXPECT_EQ(CheckUserDirectory(paths), std::vector<std::string>{});
    if (finished) {
      EXPECT_EQ(OwnedBy(gw, 2), (std::vector<std::string>{"Anna B @ HQ", "anna@example.test"}));
    }
  }
  EXPECT_TRUE(finished);
}

// One writer at a time: a second save waits (here: gives up at once), while
// readers go on reading.
TEST(DirectorySave, HoldsTheWriteLockForTheWholeSaveAndLetsReadersRead) {
  CoreGateway gw;
  SmallDirectory(gw);
  const DirectoryPaths paths = DirectoryPaths::Of(gw.State());
  DirectorySave first(paths);
  const std::int32_t n = first.ClaimUser();
  try {
    // A wait of 0 makes the second save give up at once instead of after the default 15 seconds.
    // The failure must be told apart from damage, hence the checks on both Damaged and the code.
    DirectorySave second(paths, 0);
    ADD_FAILURE() << "two writers at once";
  } catch (const DirectorySaveError& e) {
    EXPECT_FALSE(e.Damaged());
    EXPECT_EQ(e.Code(), fs::kAccessDenied);
  }
  std::string bytes;
  EXPECT_EQ(fs::ReadFile(paths[DirectoryFileKind::kUser], &bytes), fs::kOk);
  UserRecord r = MakeUser(n, 0, 0);
  first.PutUser(n, r);
  first.Commit();
  DirectorySave third(paths, 0);   // the lock went with the commit
  // Records 0 to 2 plus the user just saved.
  EXPECT_EQ(third.Count(DirectoryFileKind::kUser), 4);
}

TEST(DirectorySave, LeavesPrivDbReadableByItsOwnerOnly) {
  CoreGateway gw;
  SmallDirectory(gw);
  const DirectoryPaths paths = DirectoryPaths::Of(gw.State());
  unsigned mode = 0;
  ASSERT_EQ(fs::GetPermissions(paths[DirectoryFileKind::kUser], &mode), fs::kOk);
  // The mask 0077 covers the group and other bits. Some of them must be set beforehand, or the
  // final check would pass without the save having changed anything.
  ASSERT_NE(mode & 0077, 0u) << "the fixture starts world-readable";
  SaveNewUser(paths, "Sophie", "Sophie @ HQ", "sophie@example.test");
  ASSERT_EQ(fs::GetPermissions(paths[DirectoryFileKind::kUser], &mode), fs::kOk);
  EXPECT_EQ(mode & 0077, 0u);
}

TEST(DirectorySave, ReadUserRecordOnDiskSeesWhatAnotherWriterSaved) {
  CoreGateway gw;
  SmallDirectory(gw);
  const DirectoryPaths paths = DirectoryPaths::Of(gw.State());
  UserRecord opened;
  ASSERT_EQ(ReadUserRecordOnDisk(paths, 2, &opened), 0);
  {
    DirectorySave save(paths);
    UserRecord r = save.User(2);
    r.SetFirstName("Sophie2");
    save.PutUser(2, r);
    save.Commit();
  }
  UserRecord now;
  ASSERT_EQ(ReadUserRecordOnDisk(paths, 2, &now), 0);
  EXPECT_FALSE(now == opened);
  EXPECT_EQ(now.FirstName(), "Sophie2");
  // Only records 0 to 2 exist, so number 3 is the first one past the end.
  EXPECT_EQ(ReadUserRecordOnDisk(paths, 3, &now), kReadPastEnd);
}

TEST(DirectoryCheck, OneLinePerFault) {
  CoreGateway gw;
  UserRecord crossed = MakeUser(9, 2, 0);      // record 2 carries another's Id
  UserRecord pointsAway = MakeUser(3, 1, 5);   // primary Internet is user 1's, gateway beyond the file
  pointsAway.SetGroupNo(4);
  // The position in this list is the record number. The last entry is a deleted user in slot 4.
  gw.Users({MakeUser(0, 0, 0), MakeUser(1, 1, 1), crossed, pointsAway, MakeUser(0, 0, 0)});
  gw.Groups({testing::MakeGroup(0, 1)});
  // Record 3 belongs to the deleted user 4 and is deliberately absent from the expected faults: a
  // save stopped after writing addresses leaves just such records. Owner 7 in record 4 is a fault
  // because PRIV.DB ends at record 4.
  gw.InternetAddresses({{1, "a@x.test"}, {2, "b@x.test"}, {4, "gone@x.test"}, {7, "next@x.test"}});
  gw.GatewayAddresses({{1, "A @ HQ"}});
  EXPECT_EQ(CheckUserDirectory(DirectoryPaths::Of(gw.State())),
            (std::vector<std::string>{
                "PRIV.DB record 2: Id is 9",
                "PRIV.DB record 3: group 4 does not exist",
                "PRIV.DB record 3: primary gateway address 5 is not a record of PRIV.QOR",
                "PRIV.DB record 3: primary Internet address 1 belongs to user 1",
                "PRIV.INT record 2: owner 2 is a record whose Id is 9",
                "PRIV.INT record 4: owner 7 does not exist",
            }));
}

}  // namespace
}  // namespace qor::core
