// The merge on lists placed in the MHS directory (MHS is not asked for a
// list, so each run merges what the test put there).
#include "admin/dirsync/merge.h"

#include <gtest/gtest.h>

#include "admin/dirsync/dirsync.h"
#include "admin/dirsync/testing/answers.h"
#include "admin/dirsync/testing/sync_gateway.h"
#include "core/user_record.h"
#include "platform/fs/fs.h"

namespace qor::admin::dirsync {
namespace {

namespace fs = platform::fs;
using testing::ListFor;
using testing::Person;
using testing::SyncGateway;

// An empty part is found in every text, so a check with "" as part would prove nothing.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The numbers run from from up to but not including from + count. People(0, 50) is thus the first
// half of People(0, 100), and merging it over the longer list means 50 deletions and no addition.
std::vector<Person> People(int from, int count) {
  std::vector<Person> out;
  for (int i = from; i < from + count; ++i) out.push_back({"P" + std::to_string(i), "Person", ""});
  return out;
}

// The "----" after each message lets a check pin the end of a message, as the mailed-report test
// does after its last heading.
std::string AllMessages(SyncGateway& gw) {
  std::string all;
  for (const auto& msg : gw.Messages()) {
    for (const auto& line : msg) all += line + "\n";
    all += "----\n";
  }
  return all;
}

// The pair holds how many of the 100 old users the new list still names, and whether the merge
// must be aborted for it.
class Guard : public ::testing::TestWithParam<std::pair<int, bool>> {};

// The limit is strict: 49 of 100 aborts, while 50 of 100, exactly half, goes through.
TEST_P(Guard, FiresBelowHalfOfTheOldList) {
  const auto [kept, fires] = GetParam();
  SyncGateway gw;
  const std::string old = ListFor(kMhs, People(0, 100));
  // The 100 old users exist here only as a list file. The test adds none of them to the user
  // directory, so the 100 in the expected texts is the number of entries in the old list.
  gw.Write("MHS/DIR_SYNC.TXT", old);
  gw.Write("MHS/DIR_SYNC.NEW", ListFor(kMhs, People(0, kept)));
  const std::string before = gw.DirectoryBytes();
  gw.Run(kMhs);
  const std::string log = gw.Log();
  const std::string all = AllMessages(gw);
  EXPECT_EQ(Has(log, "Dir sync aborted because of too big difference"), fires) << log;
  if (fires) {
    // An abort must leave the user directory and the old list byte for byte as they were, but it
    // does take the refused new list away.
    EXPECT_EQ(gw.DirectoryBytes(), before);
    EXPECT_EQ(gw.Read("MHS/DIR_SYNC.TXT"), old);
    EXPECT_FALSE(gw.Exists("MHS/DIR_SYNC.NEW"));
    // The 49 is written out because only one instance fires. A further aborting value in the
    // instantiation would need this text built from kept.
    EXPECT_TRUE(Has(all, "201 Admin@HQ\n301 Dir Sync aborted\n900 While doing directory sync of MHS:\n900 49 users "
                         "available compared to 100 users.\n900 That is too big of a difference.\n"))
        << all;
    // The other mail systems must not hear of deletions that were never made.
    EXPECT_FALSE(Has(all, "Directory update from")) << all;
    EXPECT_FALSE(Has(log, "completed"));
  } else {
    EXPECT_TRUE(Has(log, "Ratio New/Old: 50/100")) << log;
    EXPECT_EQ(gw.Read("MHS/DIR_SYNC.TXT"), ListFor(kMhs, People(0, 50)));
  }
}

// The two values lie on either side of the limit, so a change from "less than" to "at most" half
// makes one of them fail.
INSTANTIATE_TEST_SUITE_P(OfHundred, Guard,
                         ::testing::Values(std::pair<int, bool>{49, true}, std::pair<int, bool>{50, false}));

// From 100 synchronised users, a new list that a crashed writer cut short,
// or that carries a byte-order mark, a NUL or a stray CR: nobody is deleted
// or made from a part of a line.
TEST(Merge, ACutOrMarredListNeverDeletesOrInventsUsers) {
  const std::vector<Person> people = People(0, 100);
  const std::string whole = ListFor(kMhs, people);
  std::string nul = whole, cr = whole;
  // Offset 12 from the start of "FirstName: P7" is the digit, so the NUL replaces the 7 and the
  // length of the list stays the same.
  nul[whole.find("FirstName: P7") + 12] = '\0';
  // The CR goes between "P9" and the blank before "Person@", in the middle of the gateway address
  // and away from any line end.
  cr.insert(whole.find("P9 Person@") + 2, "\r");
  // The first three lists are refused whole. The cuts at 55% and 75% leave more than half of the
  // list, so the guard against big differences could not be relied on to stop them; the third
  // lacks only its last two bytes. The other three are merged, and a user whose own entry is
  // marred must not count as deleted.
  struct Case {
    const char* what;
    std::string list;
    bool merged;          // DIR_SYNC.TXT replaced
    std::size_t users;    // live users afterwards
    const char* logged;
  } cases[] = {
      {"cut at 55%", whole.substr(0, whole.size() * 55 / 100), false, 100, "DIR_SYNC.NEW is not complete"},
      {"cut at 75%", whole.substr(0, whole.size() * 75 / 100), false, 100, "DIR_SYNC.NEW is not complete"},
      {"cut after a line end", whole.substr(0, whole.size() - 2), false, 100, "not closed by an empty line"},
      {"a UTF-16 byte-order mark", "\xFF\xFE" + whole, true, 100, "no change"},
      {"a NUL in an entry", nul, true, 100, "passed over: a NUL or a stray CR in line"},
      {"a stray CR in an address", cr, true, 100, "passed over: a NUL or a stray CR in its address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own gateway and two runs: the first creates the 100 users from the whole
    // list, the second merges the marred one over it.
    SyncGateway gw;
    gw.Write("MHS/DIR_SYNC.NEW", whole);
    gw.Run(kMhs);
    const std::vector<std::string> synced = gw.Users();
    // Without this check a first run that created nobody would let the later comparison of users
    // pass with two empty lists.
    ASSERT_EQ(synced.size(), 100u);
    const std::string before = gw.DirectoryBytes();
    gw.Write("MHS/DIR_SYNC.NEW", c.list);
    gw.Run(kMhs);
    EXPECT_TRUE(Has(gw.Log(), c.logged)) << gw.Log();
    EXPECT_EQ(gw.Users(), synced);
    // A merged list is kept exactly as it came, with its byte-order mark, NUL or CR; a refused one
    // leaves the list of the first run.
    EXPECT_EQ(gw.Read("MHS/DIR_SYNC.TXT"), c.merged ? c.list : whole);
    if (!c.merged) {
      EXPECT_EQ(gw.DirectoryBytes(), before);
    }
    // The NUL is built as a string of length one because the literal "\0" would convert to an
    // empty string, which Has finds in every name.
    for (const std::string& u : gw.Users()) EXPECT_FALSE(Has(u, "\r") || Has(u, std::string(1, '\0'))) << u;
  }
}

TEST(Merge, AnEntryThatDoesNotParseIsReportedAndNeverBecomesAUser) {
  SyncGateway gw;
  // "P55" has no "@" and post office, so the entry gives no address. It stands first, which fixes
  // the line number in the log and shows that the two good entries after it are still read.
  gw.Write("MHS/DIR_SYNC.NEW", "QOR: P55\r\nFirstName: Junk\r\n\r\n" + ListFor(kMhs, People(0, 2)));
  gw.Run(kMhs);
  EXPECT_EQ(gw.Users().size(), 2u);
  EXPECT_TRUE(Has(gw.Log(), "Entry in line 1 passed over: no gateway address")) << gw.Log();
}

TEST(Merge, AFailedReplacementKeepsTheOldListAndTheNextRunAddsNobodyTwice) {
  SyncGateway gw;
  gw.AddUser("Jon", "Moe", "Jon Moe@MHSPO", "jon@acme.com");
  const std::string old = ListFor(kMhs, {{"Jon", "Moe", ""}});
  const std::string fresh = ListFor(kMhs, {{"Jon", "Moe", ""}, {"Eva", "Berg", ""}, {"Ann", "Lee", ""}});
  gw.Write("MHS/DIR_SYNC.TXT", old);
  gw.Write("MHS/DIR_SYNC.NEW", fresh);
  const std::vector<std::string> expected = {"Ann Lee <Ann Lee@MHSPO> a.lee@acme.com",
                                             "Eva Berg <Eva Berg@MHSPO> e.berg@acme.com",
                                             "Jon Moe <Jon Moe@MHSPO> jon@acme.com"};
  {
    // Another program reads the old list and denies writing it.
    fs::File reader;
    // Denying others write access makes the replacement of DIR_SYNC.TXT fail while the run can
    // still read it. The handle lives only in this block, since the second run needs the file
    // free.
    ASSERT_EQ(fs::Open(gw.File("MHS/DIR_SYNC.TXT"), fs::Access::kRead, fs::Share::kDenyWrite,
                       fs::Disposition::kOpenExisting, &reader),
              0);
    gw.Run(kMhs);
    EXPECT_TRUE(Has(gw.Log(), "DIR_SYNC.TXT could not be replaced")) << gw.Log();
  }
  EXPECT_EQ(gw.Read("MHS/DIR_SYNC.TXT"), old);
  // The additions stay although the list could not be replaced, so the directory is now ahead of
  // DIR_SYNC.TXT.
  EXPECT_EQ(gw.Users(), expected);

  // No list is written for this run; it works on the DIR_SYNC.NEW that the failed replacement
  // left. Against the old list Eva and Ann look new once more, and the merge has to find them in
  // the directory instead of adding them again.
  gw.Run(kMhs);
  EXPECT_EQ(gw.Users(), expected) << gw.Log();
  EXPECT_EQ(gw.Read("MHS/DIR_SYNC.TXT"), fresh);
  EXPECT_FALSE(gw.Exists("MHS/DIR_SYNC.NEW"));
}

TEST(Merge, AListWithoutPreviousListFindsUsersAlreadyThere) {
  SyncGateway gw;
  gw.AddUser("Eva", "Berg", "Eva Berg@MHSPO", "eva@acme.com");
  gw.Write("MHS/DIR_SYNC.NEW", ListFor(kMhs, {{"Eva", "Berg", ""}}));
  gw.Run(kMhs);
  EXPECT_EQ(gw.Users(), (std::vector<std::string>{"Eva Berg <Eva Berg@MHSPO> eva@acme.com"})) << gw.Log();
}

// The lists before and after, the users expected once the merge is done, and a line that the log
// must hold to show which path was taken.
struct AddressCase {
  const char* name;
  const char* previous;
  const char* fresh;
  std::vector<std::string> users;
  const char* logged;
};

class FurtherAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(FurtherAddresses, NeitherDuplicateNorLoseTheUser) {
  const AddressCase& c = GetParam();
  SyncGateway gw;
  gw.AddUser("Eva", "Berg", "eva @ MHSPO", "eva@acme.com");
  // Only the case whose old list names the second address needs it in the directory beforehand; in
  // the others the merge itself has to add it.
  if (Has(c.previous, "ACME.MHSPO")) {
    // The second address already belongs to her.
    std::string bytes = gw.Read("GATES/PRIV.QOR");
    core::AddressRecord r;
    // Eva is the first user added and so has record number 1; a different owner would leave the
    // address with somebody else.
    r.SetOwner(1);
    r.SetAddress("eva @ ACME.MHSPO");
    // The record is appended as raw bytes, so it must be exactly kSize long to keep the records
    // after one another in step.
    bytes.append(reinterpret_cast<const char*>(r.Data()), r.kSize);
    gw.Write("GATES/PRIV.QOR", bytes);
  }
  gw.Write("MHS/DIR_SYNC.TXT", c.previous);
  gw.Write("MHS/DIR_SYNC.NEW", c.fresh);
  gw.Run(kMhs);
  EXPECT_EQ(gw.Users(), c.users) << gw.Log();
  EXPECT_TRUE(Has(gw.Log(), c.logged)) << gw.Log();
}

// All three cases end with one Eva holding both addresses in the same order. Dropped does not take
// the address away that the new list leaves out, and in FirstChanged she is recognised by the
// second address of her entry, since the first one is new.
INSTANTIATE_TEST_SUITE_P(
    Cases, FurtherAddresses,
    ::testing::Values(
        AddressCase{"Added", "QOR: eva @ MHSPO\r\nFirstName: Eva\r\nLastName: Berg\r\n\r\n",
                    "QOR: eva @ MHSPO\r\nQOR: eva @ ACME.MHSPO\r\nFirstName: Eva\r\nLastName: Berg\r\n\r\n",
                    {"Eva Berg <eva @ MHSPO> <eva @ ACME.MHSPO> eva@acme.com"}, "    already present in Users/Groups"},
        AddressCase{"Dropped", "QOR: eva @ MHSPO\r\nQOR: eva @ ACME.MHSPO\r\nFirstName: Eva\r\nLastName: Berg\r\n\r\n",
                    "QOR: eva @ MHSPO\r\nFirstName: Eva\r\nLastName: Berg\r\n\r\n",
                    {"Eva Berg <eva @ MHSPO> <eva @ ACME.MHSPO> eva@acme.com"},
                    "    still listed under another address, user kept"},
        AddressCase{"FirstChanged", "QOR: eva @ MHSPO\r\nFirstName: Eva\r\nLastName: Berg\r\n\r\n",
                    "QOR: eva @ ACME.MHSPO\r\nQOR: eva @ MHSPO\r\nFirstName: Eva\r\nLastName: Berg\r\n\r\n",
                    {"Eva Berg <eva @ MHSPO> <eva @ ACME.MHSPO> eva@acme.com"}, "    already present in Users/Groups"}),
    [](const auto& p) { return std::string(p.param.name); });

struct NameCase {
  const char* rule;
  const char* first;
  const char* last;
  const char* expected;
};

class InternetNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(InternetNames, RuleGivesTheName) {
  const NameCase& c = GetParam();
  // The delimiter is passed by reference and a rule may change it: "_NAME" has to leave "_"
  // behind. The name must therefore be built before it is finished, with the same variable handed
  // on.
  char delimiter = '.';
  // The short name and the local part are the same for all cases; "SHORTNAME" gives the former and
  // "QOR" the latter, whatever first and last name the case holds.
  std::string name = BuildInternetName(c.rule, c.first, c.last, "eberg", "Eva Maria Berg", delimiter);
  EXPECT_EQ(FinishInternetName(name, delimiter, false, false), c.expected) << c.rule;
}

// "F(3)LASTNAME" takes three letters of Evelyn and then Berg, giving "eveberg"; "L(2)F" takes "Be"
// and "E", giving "bee". The bracketed "(Sales)" falls out, a blank inside a first name becomes
// the delimiter, and COMPACTNAME closes up "Berg-Lund".
INSTANTIATE_TEST_SUITE_P(Rules, InternetNames,
                         ::testing::Values(NameCase{"F.LASTNAME", "Eva", "Berg", "e.berg"},
                                           NameCase{"_NAME", "Eva", "Berg", "eva_berg"},
                                           NameCase{"QOR", "Eva", "Berg", "eva.maria.berg"},
                                           NameCase{"FIRSTNAME.LASTNAME", "Eva", "Berg (Sales)", "eva.berg"},
                                           NameCase{"F(3)LASTNAME", "Evelyn", "Berg", "eveberg"},
                                           NameCase{"L(2)F", "Eva", "Berg", "bee"},
                                           NameCase{"COMPACTNAME", "Eva", "Berg-Lund", "eva.berglund"},
                                           NameCase{"SHORTNAME", "Eva", "Berg", "eberg"},
                                           NameCase{"FIRSTNAME.LASTNAME", "Eva Maria", "Berg", "eva.maria.berg"}));

TEST(Merge, GateNameWithTwoDomainsGivesAnAddressInEachFirstPrimary) {
  SyncGateway gw;
  std::string settings = testing::SettingsText("SYNCADMIN=\r\n", "SECONDARYINTERNETNAME=_NAME\r\n");
  const std::string plain = "GATENAME=MHSPO {acme.com}\r\n";
  // If the GATENAME line were not found, replace would throw std::out_of_range, so a changed
  // default text cannot silently leave the test with one domain.
  settings.replace(settings.find(plain), plain.size(), "GATENAME=MHSPO {acme.com acme.org}\r\n");
  gw.Settings(settings);
  gw.Write("MHS/DIR_SYNC.NEW", ListFor(kMhs, {{"Eva", "Berg", ""}}));
  gw.Run(kMhs);
  // Two rules and two domains give four addresses, with both rules applied to acme.com before
  // acme.org. The order matters because the first address is the primary one.
  EXPECT_EQ(gw.Users(), (std::vector<std::string>{"Eva Berg <Eva Berg@MHSPO> e.berg@acme.com eva_berg@acme.com "
                                                  "e.berg@acme.org eva_berg@acme.org"}))
      << gw.Log();
  // SYNCADMIN is empty here, so the report stays on disk and can be read; with an administrator
  // set, the file is gone after the run.
  EXPECT_TRUE(Has(gw.Read("GATES/QORWSYNC.LOG"), "Eva Berg@MHSPO\r\n > e.berg@acme.com\r\n > eva_berg@acme.com\r\n"));
}

TEST(Merge, AnExistingUserKeepsEveryValueTheListDoesNotName) {
  SyncGateway gw;
  // The stored last name differs from the one in the list, so she can only be matched by her
  // gateway address.
  const std::int32_t n = gw.AddUser("Eva", "Smith", "Eva Berg@MHSPO", "eva@acme.com");
  std::string db = gw.Read("GATES/PRIV.DB");
  core::UserRecord u;
  // Record n starts at byte n * kSize of PRIV.DB. The test changes it in place because AddUser
  // does not take these fields.
  std::copy_n(db.data() + n * u.kSize, u.kSize, u.Data());
  // Each size and account gets a different value, so a field that is reset or swapped with another
  // shows up in the comparison below.
  u.SetLocalSize(5);
  u.SetInternetSize(6);
  u.SetMciMailSize(7);
  u.SetMciFaxSize(8);
  u.SetMciAccount(9);
  u.SetGatewayActive(0);
  u.SetWebPassword("$6$kept");
  std::copy_n(u.Data(), u.kSize, db.data() + n * u.kSize);
  gw.Write("GATES/PRIV.DB", db);
  gw.Write("MHS/DIR_SYNC.NEW", "QOR: Eva Berg@MHSPO\r\nFirstName: Eva\r\nLastName: Berg\r\nOrganization: Sales\r\n\r\n");
  gw.Run(kMhs);
  db = gw.Read("GATES/PRIV.DB");
  core::UserRecord after;
  std::copy_n(db.data() + n * u.kSize, u.kSize, after.Data());
  EXPECT_EQ(after.LastName(), "Berg");
  EXPECT_EQ(after.Organization(), "Sales");
  // u still holds the record as it was before the run. With the two values from the list put in,
  // comparing whole records proves that no other field moved, including those this test does not
  // set.
  u.SetLastName("Berg");
  u.SetOrganization("Sales");
  EXPECT_TRUE(after == u) << gw.Log();
}

class GroupCreation : public ::testing::TestWithParam<bool> {};

TEST_P(GroupCreation, AGroupNamedAfterThePostOfficeOnlyWhenSwitchedOn) {
  const bool on = GetParam();
  SyncGateway gw;
  gw.Settings(testing::SettingsText(on ? "SYNCADMIN=\r\nGROUPCREATE=ON\r\n" : "SYNCADMIN=\r\n"));
  const std::string groupsBefore = gw.Read("GATES/GROUP.DB");
  gw.Write("MHS/DIR_SYNC.NEW", ListFor(kMhs, {{"Eva", "Berg", ""}, {"Ann", "Lee", ""}}));
  gw.Run(kMhs);
  const std::string groups = gw.Read("GATES/GROUP.DB");
  const std::string db = gw.Read("GATES/PRIV.DB");
  core::UserRecord eva, ann, group;
  // The users are created in the order of the list: Eva is record 1 and Ann record 2.
  std::copy_n(db.data() + eva.kSize, eva.kSize, eva.Data());
  std::copy_n(db.data() + 2 * ann.kSize, ann.kSize, ann.Data());
  if (!on) {
    EXPECT_EQ(groups, groupsBefore);
    EXPECT_EQ(eva.GroupNo(), 0);
    // Without the switch there is no second group record, so the checks below would have nothing
    // to read.
    return;
  }
  // This must stop the test, not just fail it: the copy that follows reads the second record and
  // would run past the end of a shorter file.
  ASSERT_EQ(groups.size(), 2 * group.kSize);
  std::copy_n(groups.data() + group.kSize, group.kSize, group.Data());
  // A copy of the default group under its own name and number.
  core::UserRecord model;
  std::copy_n(groups.data(), model.kSize, model.Data());
  model.SetFirstName("MHSPO");
  model.SetId(1);
  EXPECT_TRUE(group == model);
  // The second user finds the group the first one made.
  EXPECT_EQ(eva.GroupNo(), 1);
  EXPECT_EQ(ann.GroupNo(), 1);
}

INSTANTIATE_TEST_SUITE_P(OnOff, GroupCreation, ::testing::Bool());

class Announcements : public ::testing::TestWithParam<bool> {};

TEST_P(Announcements, DeletionsAlwaysAdditionsOnlyWhenExported) {
  const bool exportUsers = GetParam();
  SyncGateway gw;
  // The default group exports its users.
  std::string groups = gw.Read("GATES/GROUP.DB");
  // The offset counts from the start of the file and so falls into record 0, the default group.
  groups[core::user_field::kUserExport] = 1;
  gw.Write("GATES/GROUP.DB", groups);
  // Old Man is in the directory and only in the old list, Eva only in the new one, so a single run
  // makes one deletion and one addition. Both lists have one entry, which keeps the ratio above
  // the limit for aborting.
  gw.AddUser("Old", "Man", "Old Man@MHSPO", "old@acme.com");
  gw.Write("MHS/DIR_SYNC.TXT", ListFor(kMhs, {{"Old", "Man", ""}}));
  gw.Write("MHS/DIR_SYNC.NEW", ListFor(kMhs, {{"Eva", "Berg", ""}}));
  gw.Run(kMhs, exportUsers);
  const std::string all = AllMessages(gw);
  EXPECT_TRUE(Has(all, "900 Delete: Old Man@MHSPO\n900 Int: old@acme.com\n900 \n")) << all;
  // The addition must be missing when users are not exported, while the deletion above is expected
  // in both instances.
  EXPECT_EQ(Has(all, "900 QOR: Eva Berg@MHSPO\n900 FirstName: Eva\n900 LastName: Berg\n900 Int: e.berg@acme.com\n900 \n"),
            exportUsers)
      << all;
}

INSTANTIATE_TEST_SUITE_P(ExportOnOff, Announcements, ::testing::Bool());

TEST(Merge, TheReportIsMailedToTheSyncAdministrator) {
  SyncGateway gw;
  gw.Settings(testing::SettingsText("SYNCADMIN=Sync Admin@HQ\r\n"));
  gw.Write("MHS/DIR_SYNC.NEW", ListFor(kMhs, {{"Eva", "Berg", ""}}));
  gw.Run(kMhs);
  const std::string all = AllMessages(gw);
  // The separator straight after "Deleted users:" shows that this part is empty and that the
  // message ends there.
  EXPECT_TRUE(Has(all, "101 Sync Admin@HQ\n201 Sync Admin@HQ\n301 Dir sync report MHS\n900 Directory sync of MHS\n"
                       "900 Added users:\n900 Eva Berg@MHSPO\n900  > e.berg@acme.com\n900 Deleted users:\n----"))
      << all;
  EXPECT_FALSE(gw.Exists("GATES/QORWSYNC.LOG"));
}

TEST(Merge, ALockedUserDirectoryStopsTheMergeAndKeepsTheOldList) {
  SyncGateway gw;
  // The old list is there but empty, so Eva is an addition that needs the locked file.
  gw.Write("MHS/DIR_SYNC.TXT", "");
  gw.Write("MHS/DIR_SYNC.NEW", ListFor(kMhs, {{"Eva", "Berg", ""}}));
  // Taken before the lock, because kDenyAll would keep the directory from being read.
  const std::string before = gw.DirectoryBytes();
  fs::File holder;
  ASSERT_EQ(fs::Open(gw.File("GATES/PRIV.DB"), fs::Access::kReadWrite, fs::Share::kDenyAll,
                     fs::Disposition::kOpenExisting, &holder),
            0);
  gw.Run(kMhs);
  // Released before the directory is read again for the comparison.
  holder.Close();
  EXPECT_TRUE(Has(gw.Log(), "DIR_SYNC.TXT keeps the previous list")) << gw.Log();
  EXPECT_EQ(gw.DirectoryBytes(), before);
  EXPECT_EQ(gw.Read("MHS/DIR_SYNC.TXT"), "");
  EXPECT_FALSE(Has(AllMessages(gw), "Directory update from"));
}

// ---- the Notes export --------------------------------------------------------

struct NotesCase {
  const char* name;
  const char* extra;      // lines of the [NOTES] section
  // An empty text means that no PO.MAP is written; every mail domain then stands for itself.
  const char* poMap;
  const char* exportOut;
  const char* expected;
};

class NotesExport : public ::testing::TestWithParam<NotesCase> {};

TEST_P(NotesExport, ConvertsTheEntriesOfTheGatewaysPostOffices) {
  const NotesCase& c = GetParam();
  SyncGateway gw;
  gw.Settings(testing::SettingsText("SYNCADMIN=\r\n", c.extra));
  if (*c.poMap) gw.Write("NOTES/PO.MAP", c.poMap);
  gw.Write("NOTES/EXPORT.OUT", c.exportOut);
  // The conversion is called directly, without Run. It reads the GATENAME lines from the settings
  // itself but takes fullName and dirAll from the module, so the test has to set these to match
  // the extra lines.
  DirectorySync& sync = gw.Sync();
  sync.kind = kNotes;
  sync.module.dir = "NOTES";
  sync.module.fullName = Has(c.extra, "FULLNAME=ON");
  // Entries marked "DirSync: 0" are taken too unless the case switches that off.
  sync.module.dirAll = !Has(c.extra, "DIRALL=OFF");
  sync.ConvertNotesExport();
  EXPECT_EQ(gw.Read("NOTES/DIR_SYNC.NEW"), c.expected);
}

// LNVIMLNK writes every attribute, a DirSync line included; LNVIM32 leaves
// out a DirSync it could not read and puts Int before Department.
constexpr const char* kPadded =
    "Names: NAMES.NSF\r\n\r\n"
    "MailDomain: NOTESPO\r\nFullName: CN=Eva Berg/OU=Sales/O=Acme\r\nDirSync: 1\r\nFirstName: Eva\r\n"
    "MiddleInitial: K\r\nLastName: Berg\r\nShortName: eberg\r\nDepartment: Sales\r\nInt: eva@acme.com\r\n\r\n"
    "MailDomain: NOTESPO\r\nFullName: CN=Jon Moe/O=Acme\r\nDirSync: 0\r\nFirstName: Jon\r\n"
    "MiddleInitial: \r\nLastName: Moe\r\nShortName: \r\nDepartment: \r\nInt: \r\n\r\n"
    "MailDomain: OTHER\r\nFullName: CN=Ann Lee/O=Acme\r\nDirSync: 1\r\nFirstName: Ann\r\n"
    "MiddleInitial: \r\nLastName: Lee\r\nShortName: \r\nDepartment: \r\nInt: \r\n\r\n";
// With no DirSync line, FirstName follows FullName at once and must be copied, not skipped as the
// flag. Int stands before Department here, and the list keeps that order.
constexpr const char* kPlain =
    "MailDomain: NOTESPO\r\nFullName: CN=Eva Berg/OU=Sales/O=Acme\r\nFirstName: Eva\r\n"
    "MiddleInitial: K\r\nLastName: Berg\r\nShortName: eberg\r\nInt: eva@acme.com\r\nDepartment: Sales\r\n\r\n";

// Ann's domain OTHER is no post office of the gateway, so both padded cases leave her out; Jon has
// "DirSync: 0" and appears only while DIRALL is not off. In MappedDomain "Other" matches "other "
// without regard to case and blanks, and the text after "=" is used as it stands, which gives "@
// NotesPO" with its blank.
INSTANTIATE_TEST_SUITE_P(
    Forms, NotesExport,
    ::testing::Values(
        NotesCase{"Padded", "", "", kPadded,
                  "QOR: Eva Berg@NOTESPO\r\nFirstName: Eva\r\nMiddleInitial: K\r\nLastName: Berg\r\nShortName: eberg\r\n"
                  "Department: Sales\r\nInt: eva@acme.com\r\n\r\n"
                  "QOR: Jon Moe@NOTESPO\r\nFirstName: Jon\r\nMiddleInitial: \r\nLastName: Moe\r\nShortName: \r\n"
                  "Department: \r\nInt: \r\n\r\n"},
        NotesCase{"PaddedDirSyncOnly", "DIRALL=OFF\r\n", "", kPadded,
                  "QOR: Eva Berg@NOTESPO\r\nFirstName: Eva\r\nMiddleInitial: K\r\nLastName: Berg\r\nShortName: eberg\r\n"
                  "Department: Sales\r\nInt: eva@acme.com\r\n\r\n"},
        NotesCase{"Plain", "", "", kPlain,
                  "QOR: Eva Berg@NOTESPO\r\nFirstName: Eva\r\nMiddleInitial: K\r\nLastName: Berg\r\nShortName: eberg\r\n"
                  "Int: eva@acme.com\r\nDepartment: Sales\r\n\r\n"},
        NotesCase{"FullName", "FULLNAME=ON\r\n", "", kPlain,
                  "QOR: Eva Berg/Sales/Acme@NOTESPO\r\nFirstName: Eva\r\nMiddleInitial: K\r\nLastName: Berg\r\n"
                  "ShortName: eberg\r\nInt: eva@acme.com\r\nDepartment: Sales\r\n\r\n"},
        NotesCase{"MappedDomain", "", "other = NotesPO\r\n",
                  "MailDomain: Other\r\nFullName: CN=Ann Lee/O=Acme\r\nFirstName: Ann\r\nLastName: Lee\r\n\r\n",
                  "QOR: Ann Lee@ NotesPO\r\nFirstName: Ann\r\nLastName: Lee\r\n\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qor::admin::dirsync
