// The maintenance commands on small user directories written for the test
// and on a copy of the gateway fixture: the compress's order, numbers and
// report, its failures leaving the live files byte for byte as they were, the
// duplicate search, and emptying the queues.
#include "admin/console/maintenance.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/file_mode.h"
#include "core/testing/core_gateway.h"
#include "core/testing/file_holder.h"
#include "core/testing/local_clock.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"

namespace qor::admin {
namespace {

using core::AddressRecord;
using core::UserRecord;
using core::testing::MakeUser;
using testing::AdminGateway;
namespace ui = platform::ui;

using Addresses = std::vector<std::pair<std::int32_t, std::string>>;

UserRecord Named(std::int32_t id, const std::string& last, std::int32_t internet, std::int32_t gateway) {
  UserRecord u = MakeUser(id, internet, gateway);
  u.SetLastName(last);
  return u;
}

std::string UserBytes(const std::vector<UserRecord>& users) {
  std::string b;
  for (const UserRecord& u : users) b.append(reinterpret_cast<const char*>(u.Data()), u.Size());
  return b;
}

// Record 0 all zero, then the pairs.
std::string AddressBytes(const Addresses& records) {
  std::string b(AddressRecord::kSize, '\0');
  for (const auto& [owner, text] : records) {
    AddressRecord a;
    a.SetOwner(owner);
    a.SetAddress(text);
    b.append(reinterpret_cast<const char*>(a.Data()), a.Size());
  }
  return b;
}

// The live pairs of an address file, record 1 on ("-" for a zero slot).
Addresses ReadAddresses(const std::string& bytes) {
  Addresses out;
  for (std::size_t at = AddressRecord::kSize; at + AddressRecord::kSize <= bytes.size(); at += AddressRecord::kSize) {
    AddressRecord a;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
              bytes.begin() + static_cast<std::ptrdiff_t>(at + AddressRecord::kSize), a.Data());
    if (a == AddressRecord{}) out.push_back({0, "-"});
    else out.push_back({a.Owner(), a.Address()});
  }
  return out;
}

std::vector<UserRecord> ReadUsers(const std::string& bytes) {
  std::vector<UserRecord> out;
  for (std::size_t at = 0; at + UserRecord::Size() <= bytes.size(); at += UserRecord::Size()) {
    UserRecord u;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
              bytes.begin() + static_cast<std::ptrdiff_t>(at + UserRecord::Size()), u.Data());
    out.push_back(u);
  }
  return out;
}

// A small directory in file mode: the administrator state bound to it.
struct SmallDirectory {
  AdminGateway gw{false};
  core::testing::TestUi boxes;
  core::testing::LocalClock clock;   // the open test's waits pass at once
  AdminState state;
  UpgradeProgress progress;

  SmallDirectory(const std::vector<UserRecord>& users, const Addresses& internet, const Addresses& gateway) {
    state.gateway.GatewayDir = gw.Path();
    platform::fs::MakeDirectories(gw.File("GATES"));
    gw.Write("GATES/PRIV.DB", UserBytes(users));
    gw.Write("GATES/PRIV.INT", AddressBytes(internet));
    gw.Write("GATES/PRIV.QOR", AddressBytes(gateway));
    std::vector<UserRecord> groups = {core::testing::MakeGroup(0, 1), core::testing::MakeGroup(1, 0)};
    gw.Write("GATES/GROUP.DB", UserBytes(groups));
  }
  std::string Live(const char* name) const { return gw.Read(std::string("GATES/") + name); }
  void ExpectBackupQuestion() {
    boxes->Expect("Backup Files has been named:\rPRIV_DB.001\rPRIV_QOR.001\rPRIV_INT.001\r\rContinue?", ui::kIdYes,
                 "Compress Database");
  }
};

// Ann holds two Internet addresses, the second her primary; user 2 is
// deleted; Cid has an address without an at sign; a free slot and a
// deleted user's addresses sit between them.
SmallDirectory Sample() {
  UserRecord system = MakeUser(0, 0, 0);
  system.SetLastName("SYSTEM");
  return SmallDirectory({system, Named(1, "Ann", 3, 1), Named(0, "Gone", 4, 2), Named(3, "Cid", 5, 3)},
                        {{1, "ann@other.test"}, {0, "free@example.test"}, {1, "ann@example.test"},
                         {2, "gone@example.test"}, {3, "cid@example.test"}, {3, "cid-without-at-sign"}},
                        {{1, "Ann @ HQ"}, {2, "Gone @ HQ"}, {3, "Cid @ HQ"}});
}

TEST(Compress, DropsDeletedUsersRenumbersAndPutsPrimariesFirst) {
  SmallDirectory d = Sample();
  const std::string oldDb = d.Live("PRIV.DB"), oldInt = d.Live("PRIV.INT"), oldQor = d.Live("PRIV.QOR");
  d.ExpectBackupQuestion();
  d.boxes->Expect("Old Database Records: 3\rNew Database Records: 2\rDeleted Records: 1", ui::kIdOk,
                 "The database has been compressed!");
  std::string report;
  ASSERT_EQ(CompressUserDatabase(d.state, d.progress, &report), CompressOutcome::kDone);

  std::vector<UserRecord> users = ReadUsers(d.Live("PRIV.DB"));
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].LastName(), "SYSTEM");
  EXPECT_EQ(users[1].LastName(), "Ann");
  EXPECT_EQ(users[1].Id(), 1);
  EXPECT_EQ(users[1].PrimaryInternetAddress(), 1);
  EXPECT_EQ(users[1].PrimaryGatewayAddress(), 1);
  EXPECT_EQ(users[2].LastName(), "Cid");
  EXPECT_EQ(users[2].Id(), 2);
  EXPECT_EQ(users[2].PrimaryInternetAddress(), 3);
  EXPECT_EQ(users[2].PrimaryGatewayAddress(), 2);
  EXPECT_EQ(ReadAddresses(d.Live("PRIV.INT")),
            (Addresses{{1, "ann@example.test"}, {1, "ann@other.test"}, {2, "cid@example.test"}, {0, "-"}}));
  EXPECT_EQ(ReadAddresses(d.Live("PRIV.QOR")), (Addresses{{1, "Ann @ HQ"}, {2, "Cid @ HQ"}}));
  // The backup holds the state before; no work file is left.
  EXPECT_EQ(d.Live("PRIV_DB.001"), oldDb);
  EXPECT_EQ(d.Live("PRIV_INT.001"), oldInt);
  EXPECT_EQ(d.Live("PRIV_QOR.001"), oldQor);
  for (const char* work : {"GATES/PRIVDB.$$$", "GATES/PRIVQOR.$$$", "GATES/PRIVINT.$$$"})
    EXPECT_FALSE(platform::fs::Exists(d.gw.File(work))) << work;
  // The web passwords of PRIV.DB and of its backup stay their owner's.
  for (const char* secret : {"GATES/PRIV.DB", "GATES/PRIV_DB.001"}) {
    unsigned mode = 0;
    ASSERT_EQ(platform::fs::GetPermissions(d.gw.File(secret), &mode), 0);
    EXPECT_EQ(mode & 0077, 0u) << secret;
  }
}

TEST(Compress, WithoutDeletedUsersOnlyThePrimariesMove) {
  SmallDirectory d({MakeUser(0, 0, 0), Named(1, "Ann", 2, 1), Named(2, "Bob", 3, 2)},
                   {{1, "ann@a.test"}, {1, "ann@b.test"}, {2, "bob@a.test"}}, {{1, "Ann @ HQ"}, {2, "Bob @ HQ"}});
  d.ExpectBackupQuestion();
  d.boxes->Expect("Old Database Records: 2\rNew Database Records: 2\rDeleted Records: 0", ui::kIdOk);
  ASSERT_EQ(CompressUserDatabase(d.state, d.progress), CompressOutcome::kDone);
  EXPECT_EQ(ReadAddresses(d.Live("PRIV.INT")), (Addresses{{1, "ann@b.test"}, {1, "ann@a.test"}, {2, "bob@a.test"}}));
  std::vector<UserRecord> users = ReadUsers(d.Live("PRIV.DB"));
  EXPECT_EQ(users[1].PrimaryInternetAddress(), 1);
  EXPECT_EQ(users[2].PrimaryInternetAddress(), 3);
}

// Starts a second program holding a file when the compress reports that it
// begins (after the backup, which moves the live files, and the question).
class HoldWhenCompressing : public UpgradeProgress {
 public:
  std::function<void()> atStart;
  void Status(const std::string& text) override {
    if (text == "Compressing User Database..." && atStart) atStart();
  }
};

// Every way the compress can stop before its renames leaves PRIV.DB,
// PRIV.QOR and PRIV.INT as they were (the old command had already zeroed the
// primary gateway addresses of the live PRIV.QOR by then).
TEST(Compress, AStopAtAnyStepLeavesTheLiveFilesAsTheyWere) {
  struct Case {
    const char* what;
    const char* held;   // a file another program holds, relative to GATES
    int mode;
    bool fromTheStart;  // else from step 3 on
    int answer;         // to the backup question
    CompressOutcome outcome;
    const char* box;    // the failure box, by a piece of its text
  } cases[] = {
      {"No to the question", nullptr, 0, false, ui::kIdNo, CompressOutcome::kCancelled, nullptr},
      {"a live file locked at the open test", "PRIV.QOR", core::kModeExclusive, false, ui::kIdYes,
       CompressOutcome::kRefused, "PRIV.QOR"},
      {"the third work file held by another program", "PRIVINT.$$$", core::kModeExclusive, true, ui::kIdYes,
       CompressOutcome::kFailed, "PRIVINT.$$$"},
      {"a reader that keeps PRIV.INT from being replaced", "PRIV.INT", core::kModeDenyWrite, false, ui::kIdYes,
       CompressOutcome::kFailed, "PRIV.INT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmallDirectory d = Sample();
    const std::string before[] = {d.Live("PRIV.DB"), d.Live("PRIV.QOR"), d.Live("PRIV.INT")};
    std::unique_ptr<core::testing::FileHolder> holder;
    auto hold = [&] {
      holder = std::make_unique<core::testing::FileHolder>(d.gw.File(std::string("GATES/") + c.held), c.mode, 60000);
      EXPECT_TRUE(holder->Held()) << holder->Report();
    };
    HoldWhenCompressing progress;
    if (c.held && c.fromTheStart) hold();
    else if (c.held) progress.atStart = hold;
    d.boxes->Expect("Backup Files has been named:", c.answer, "Compress Database");
    if (c.box) d.boxes->Expect(c.box, ui::kIdOk);
    EXPECT_EQ(CompressUserDatabase(d.state, progress), c.outcome);
    if (holder) holder->Release();
    EXPECT_EQ(d.Live("PRIV.DB"), before[0]);
    EXPECT_EQ(d.Live("PRIV.QOR"), before[1]);
    EXPECT_EQ(d.Live("PRIV.INT"), before[2]);
    EXPECT_EQ(d.Live("PRIV_DB.001"), before[0]) << "the backup stays";
    // Our own work files are gone; one another program made is not ours.
    for (const char* work : {"PRIVDB.$$$", "PRIVQOR.$$$", "PRIVINT.$$$"})
      EXPECT_EQ(platform::fs::Exists(d.gw.File(std::string("GATES/") + work)),
                c.held != nullptr && std::string(c.held) == work)
          << work;
  }
}

// The fixture keeps the directory in memory: the compress reads that copy
// and loads the new files into it afterwards.
TEST(Compress, TheMemoryCopyFollowsTheNewNumbers) {
  AdminGateway gw(true);
  std::vector<UserRecord> users = ReadUsers(gw.Read("GATES/PRIV.DB"));
  ASSERT_GT(users.size(), 10u);
  const std::string sixth = users[6].LastName() + "," + users[6].FirstName();
  users[5].SetId(0);   // deleted
  gw.Write("GATES/PRIV.DB", UserBytes(users));

  core::testing::TestUi boxes;
  AdminState state;
  gw.Prepare(state);
  testing::NoPasswordHost host;
  ASSERT_EQ(RunStartup(host, state), StartupOutcome::kRun);
  ASSERT_TRUE(state.gateway.UserCacheOn);
  boxes->Expect("Backup Files has been named:", ui::kIdYes);
  boxes->Expect("Deleted Records: 1", ui::kIdOk);
  UpgradeProgress progress;
  ASSERT_EQ(CompressUserDatabase(state, progress), CompressOutcome::kDone);

  core::DirectoryTable& table = state.gateway.Users.Table(core::DirectoryFileKind::kUser);
  ASSERT_EQ(table.Count(), static_cast<std::int32_t>(users.size()) - 1);
  UserRecord now;
  std::copy(table.Slot(5), table.Slot(5) + UserRecord::Size(), now.Data());
  EXPECT_EQ(now.LastName() + "," + now.FirstName(), sixth);
  EXPECT_EQ(now.Id(), 5);
  EXPECT_EQ(ReadUsers(gw.Read("GATES/PRIV.DB"))[5].Id(), 5);
}

TEST(DuplicateSearch, ListsEveryLiveRecordOfASharedAddressWhateverItsCase) {
  UserRecord inactive = Named(6, "Eve", 7, 0);
  inactive.SetGatewayActive(core::kGroupValue8);
  inactive.SetGroupNo(1);   // an inactive group
  SmallDirectory d({MakeUser(0, 0, 0), Named(1, "Ann", 1, 0), Named(2, "Bea", 2, 0), Named(3, "Cid", 3, 0),
                    Named(0, "Gone", 5, 0), Named(5, "Dan", 6, 0), inactive, Named(7, "Fay", 8, 0)},
                   {{1, "Ann@Example.test"},
                    {2, "ann@example.TEST"},
                    {3, "cid@example.test"},
                    {3, "cid@example.test"},
                    {4, "dan@example.test"},
                    {5, "dan@example.test"},
                    {6, "eve@example.test"},
                    {0, "eve@example.test"},
                    {7, "fay@example.test"},
                    {6, "FAY@example.test"}},
                   {});
  UserListData found;
  ASSERT_TRUE(FindDuplicateAddresses(d.state.gateway, d.progress, found));
  std::vector<std::string> rows;
  for (const UserListRow& r : found.rows)
    rows.push_back(r.text + " #" + std::to_string(r.number) + (r.active ? "" : " inactive"));
  // The deleted user 4 still counts for the address, but is not listed; a
  // free slot counts for nothing.
  EXPECT_EQ(rows, (std::vector<std::string>{"Ann@Example.test==Ann==User1== #1", "ann@example.TEST==Bea==User2== #2",
                                            "cid@example.test==Cid==User3== #3", "cid@example.test==Cid==User3== #3",
                                            "dan@example.test==Dan==User5== #5",
                                            "FAY@example.test==Eve==User6== #6 inactive",
                                            "fay@example.test==Fay==User7== #7"}));
  EXPECT_EQ(DuplicateStatus(found), "3 duplicate(s) found.");
  EXPECT_EQ(found.rows[0].primaryInternet, 1);
}

TEST(DuplicateSearch, NoDuplicatesAndAFileThatCannotBeOpened) {
  SmallDirectory d({MakeUser(0, 0, 0), Named(1, "Ann", 1, 0)}, {{1, "ann@example.test"}}, {});
  UserListData found;
  ASSERT_TRUE(FindDuplicateAddresses(d.state.gateway, d.progress, found));
  EXPECT_TRUE(found.rows.empty());

  core::testing::FileHolder holder(d.gw.File("GATES/PRIV.INT"), core::kModeExclusive, 60000);
  ASSERT_TRUE(holder.Held()) << holder.Report();
  d.boxes->Expect("PRIV.INT", ui::kIdOk);
  EXPECT_FALSE(FindDuplicateAddresses(d.state.gateway, d.progress, found));
  EXPECT_TRUE(found.rows.empty());
}

// A gateway with two module directories, one gone, and a GroupWise API
// directory; files that are no queue stay.
struct Queues {
  AdminGateway gw{true};
  core::testing::TestUi boxes;
  core::testing::LocalClock clock;
  AdminState state;
  const std::vector<std::string> queued = {
      "GATES/FILES/QORABCDE.MSG", "SMTP/IN/A.DAT",          "SMTP/OUT/B.RCP",        "SMTP/QUEUE.IDX",
      "LISTSERV/OUT/C.TXT",       "GATES/MAILBACK/IN/D.TXT", "GW/API_OUT/E.API",      "GW/ATT_OUT/F.ATT",
      "GW/API_IN/G.API",          "GW/ATT_IN/H.ATT"};
  const std::vector<std::string> kept = {"SMTP/SMTP.INI", "SMTP/IN/SUB/KEEP.DAT", "GW/GW.INI", "GW/OTHER/I.API",
                                         "GATES/PRIV.DB"};
  Queues() {
    state.gateway.GatewayDir = gw.Path();
    std::string ini = gw.Read("QOR3.INI");
    // The module of a directory that no longer exists, and an empty one.
    gw.Write("QOR3.INI", ini + "\r\n[GroupWise]\r\nDir=GONE\r\nAPIDir=GW\r\n\r\n[Exchange]\r\nDir=\r\n");
    for (const std::string& f : queued) Put(f);
    for (const std::string& f : kept) Put(f);
    Put("ROOT.IDX");   // in the gateway directory itself
  }
  void Put(const std::string& f) {
    platform::fs::MakeDirectories(platform::fs::DirName(gw.File(f)));
    if (!platform::fs::Exists(gw.File(f))) gw.Write(f, "x");
  }
  bool There(const std::string& f) const { return platform::fs::Exists(gw.File(f)); }
};

TEST(EmptyQueues, DeletesEveryQueueAndNothingElse) {
  Queues q;
  q.boxes->Expect("All files in the QOR queue will be deleted. Continue?", ui::kIdOk, "Empty Queue");
  q.boxes->Expect("All files in the QOR queue has been deleted!", ui::kIdOk, "QOR Administrator");
  EXPECT_TRUE(EmptyQueues(q.state));
  for (const std::string& f : q.queued) EXPECT_FALSE(q.There(f)) << f;
  for (const std::string& f : q.kept) EXPECT_TRUE(q.There(f)) << f;
  EXPECT_TRUE(q.There("ROOT.IDX")) << "an empty Dir= names no directory";
}

TEST(EmptyQueues, CancelAndALockedSettingsFile) {
  Queues q;
  q.boxes->Expect("will be deleted", ui::kIdCancel);
  EXPECT_FALSE(EmptyQueues(q.state));
  for (const std::string& f : q.queued) EXPECT_TRUE(q.There(f)) << f;

  core::testing::FileHolder holder(q.gw.File("QOR3.INI"), core::kModeExclusive, 60000);
  ASSERT_TRUE(holder.Held()) << holder.Report();
  q.boxes->Expect("will be deleted", ui::kIdOk);
  q.boxes->Expect("QOR3.INI", ui::kIdOk);
  q.boxes->Expect("All files has not been deleted!", ui::kIdOk, "Queue is not empty");
  EXPECT_FALSE(EmptyQueues(q.state));
  holder.Release();
  // The internal queue went first; the modules' queues stay.
  EXPECT_FALSE(q.There("GATES/FILES/QORABCDE.MSG"));
  EXPECT_TRUE(q.There("SMTP/IN/A.DAT"));
}

}  // namespace
}  // namespace qor::admin
