/*
 * Drives the web server's user directory against real files in a scratch folder and checks results
 * both through its own calls and in the raw bytes on disk. The fixture has a command line tool
 * generate a gateway with five users, then points the directory object at it. Changes to addresses
 * run inside one save that is committed and released before the test looks at the files. Failures
 * are compared by the kind of fault thrown. Expected record numbers follow from the generated
 * state: positions 0 to 5 are taken, so a first added user or record lands at 6.
 */
#include "sitedesk/user_access.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/scratch_dir.h"
#include "sitedesk/settings.h"
#include "sitedesk/testing/gateway.h"
#include "sitedesk/web_log.h"

namespace qor::sitedesk {
namespace {

namespace fs = platform::fs;
using core::AddressRecord;
using core::UserRecord;
using testing::RunTool;

// Gives each test its own freshly generated gateway, so record numbers can be written into the
// tests as constants.
class UserAccessTest : public ::testing::Test {
 protected:
  // Five users plus record 0 make six records, so the next user number is 6. A failed ASSERT here
  // makes the test framework skip the test body, which would otherwise use an empty web_.
  void SetUp() override {
    gw_ = dir_.File("gw");
    ASSERT_EQ(RunTool("qorusers", {"gen", gw_, "--users", "5"}), 0);
    web_.emplace(gw_);
  }
  // A user with gateway addresses (blanks around "@") and Internet ones.
  void AddUser(const std::string& first, const std::vector<std::string>& addresses) {
    // The first user added after SetUp becomes number 6, a second one 7. The tests rely on this
    // instead of asking the tool for the number.
    std::vector<std::string> args = {"add", gw_, "--first", first, "--last", "Test"};
    for (const std::string& a : addresses) {
      args.push_back("--address");
      args.push_back(a);
    }
    ASSERT_EQ(RunTool("qorusers", args), 0);
  }
  // Reads the file past web_, so a test sees what was really stored. The index in the result is
  // the record number, and the division drops a partial record at the end.
  std::vector<AddressRecord> Records(const char* file) {
    std::string bytes = dir_.Read("gw/GATES/" + std::string(file));
    std::vector<AddressRecord> out(bytes.size() / AddressRecord::kSize);
    for (std::size_t i = 0; i < out.size(); ++i)
      std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()) + i * 256, 256, out[i].Data());
    return out;
  }
  std::int64_t SizeOf(const char* file) {
    // Starts at a value no file can have, so a size that was not filled in fails the comparison.
    std::int64_t size = -1;
    fs::GetFileSize(gw_ + "/GATES/" + file, &size);
    return size;
  }
  // One save around f(hold), committed.
  template <typename F>
  auto InSave(F f) {
    // The hold is local, so its lock is gone when InSave returns and the files can be read again.
    // If f throws, Commit is skipped and nothing of the save is written. The result is kept in a
    // variable, so f has to return a value.
    WebUserDirectory::UserFileHold hold = web_->HoldUserFile();
    auto result = f(hold);
    hold.Commit();
    return result;
  }
  // Catches DirectoryFault and nothing else; another exception goes on to the test framework. The
  // value returned after ADD_FAILURE merely satisfies the return type, as the test has failed by
  // then.
  DirectoryFault::Kind FaultOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const DirectoryFault& e) {
      return e.GetKind();
    }
    ADD_FAILURE() << "no fault";
    return DirectoryFault::kReadError;
  }

  // Declared first and so destroyed last, after the objects that work on its files.
  platform::fs::testing::ScratchDir dir_;
  std::string gw_;
  SettingsStore store_;   // outlives web_, which may point at it
  // Optional because the directory object is built in SetUp, once the gateway's path is known and
  // its files exist.
  std::optional<WebUserDirectory> web_;
};

TEST_F(UserAccessTest, ReadsRecordNByItsPosition) {
  UserRecord r = web_->WebReadUserRecord(3);
  EXPECT_EQ(r.Id(), 3);
  EXPECT_EQ(web_->WebNextUserNumber(), 6);
  // Positions 0 to 5 exist, so 6 is the first one past the end and -1 lies before the start.
  for (std::int32_t n : {6, 7, -1})
    EXPECT_EQ(FaultOf([&] { web_->WebReadUserRecord(n); }), DirectoryFault::kNoSuchUser) << n;
  // Writing at 6 would append. Number 7 would leave a gap behind the last record and is refused.
  EXPECT_EQ(FaultOf([&] { web_->HttpWriteUserRecord(7, r); }), DirectoryFault::kNoSuchUser);
}

// Half a record at the end (another writer died, the disk filled): the file
// is damaged. Reading goes on; nothing is written over or behind the part.
TEST_F(UserAccessTest, ADamagedFileRefusesEverySaveAndKeepsItsBytes) {
  // Damage in the address file must stop a change of PRIV.DB too, though PRIV.DB itself is whole
  // in that round.
  for (const char* file : {"PRIV.DB", "PRIV.QOR"}) {
    SCOPED_TRACE(file);
    const std::string path = gw_ + "/GATES/" + file;
    const std::string whole = dir_.Read("gw/GATES/" + std::string(file));
    fs::File f;
    ASSERT_EQ(fs::Open(path, fs::Access::kReadWrite, fs::Share::kDenyNone, fs::Disposition::kOpenExisting, &f), 0);
    f.SeekEnd();
    // For the 256-byte address records, 600 bytes are two whole records and 88 bytes over, so the
    // file no longer ends on a record boundary.
    f.Write(std::string(600, 'x'));
    f.Close();
    const std::string damaged = dir_.Read("gw/GATES/" + std::string(file));
    EXPECT_EQ(web_->WebReadUserRecord(2).Id(), 2);

    UserRecord two = web_->WebReadUserRecord(2);
    two.SetLastName("Changed");
    try {
      web_->HttpWriteUserRecord(2, two);
      ADD_FAILURE() << "saved into a damaged directory";
    } catch (const DirectoryFault& e) {
      EXPECT_EQ(e.GetKind(), DirectoryFault::kDamaged);
      EXPECT_EQ(e.File(), file);
      // Searching backwards from position 0 can match at the very start alone, which makes this a
      // test for the prefix.
      EXPECT_EQ(e.Message().rfind(std::string(file) + " is damaged: ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(FaultOf([&] { web_->UpdateUserRecord(2, [](UserRecord& r) { r.SetWebPassword("x"); }); }),
              DirectoryFault::kDamaged);
    EXPECT_EQ(dir_.Read("gw/GATES/" + std::string(file)), damaged);
    EXPECT_EQ(web_->WebReadUserRecord(2).LastName(), UserRecord(web_->WebReadUserRecord(2)).LastName());
    // Puts the whole file back, so the next round has one damaged file and not two.
    dir_.Write("gw/GATES/" + std::string(file), whole);
  }
}

// Record 0 holds the defaults of new users and a deleted user (Id 0) is no
// user: no save of the web server writes either.
TEST_F(UserAccessTest, NeitherRecordZeroNorADeletedUserIsWritten) {
  // Deletes user 4 by storing Id 0 in his record. The write is still accepted because the slot is
  // chosen by position, not by the Id. The snapshot follows this write, so the byte comparison at
  // the end covers the refused calls alone.
  UserRecord gone = web_->WebReadUserRecord(4);
  gone.SetId(0);
  web_->HttpWriteUserRecord(4, gone);
  const std::string before = dir_.Read("gw/GATES/PRIV.DB");
  EXPECT_EQ(FaultOf([&] { web_->UpdateUserRecord(0, [](UserRecord& r) { r.SetSignatureFile("sign\\X.TXT"); }); }),
            DirectoryFault::kNoSuchUser);
  EXPECT_EQ(FaultOf([&] { web_->UpdateUserRecord(4, [](UserRecord& r) { r.SetSignatureFile("sign\\X.TXT"); }); }),
            DirectoryFault::kNoSuchUser);
  EXPECT_EQ(FaultOf([&] { web_->HttpWriteUserRecord(0, web_->WebReadUserRecord(0)); }), DirectoryFault::kNoSuchUser);
  EXPECT_EQ(dir_.Read("gw/GATES/PRIV.DB"), before);
}

TEST_F(UserAccessTest, UpdateRecordReadsAfreshUnderTheHold) {
  UserRecord out = web_->UpdateUserRecord(4, [](UserRecord& r) { r.SetWebPassword("pw"); });
  EXPECT_EQ(out.Id(), 4);
  EXPECT_EQ(web_->WebReadUserRecord(4).WebPassword(), "pw");
  EXPECT_EQ(FaultOf([&] { web_->UpdateUserRecord(9, [](UserRecord&) {}); }), DirectoryFault::kNoSuchUser);
  // While the hold lasts nobody else gets the file, not even a reader.
  WebUserDirectory::UserFileHold hold = web_->HoldUserFile();
  // The save already counts the whole records while the lock is held. The read after it uses up
  // its retries, because the hold lives until the test ends.
  EXPECT_EQ(hold.Count(), 6);
  EXPECT_EQ(FaultOf([&] { web_->WebReadUserRecord(1); }), DirectoryFault::kReadError);
}

// Ann gets four gateway addresses for three slots, so A4 is left out of the list although its
// record exists.
TEST_F(UserAccessTest, AddressListsPrimaryFirst) {
  AddUser("Ann", {"A1 @ PO", "A2 @ PO", "A3 @ PO", "A4 @ PO", "ann@x.test", "ann2@x.test"});
  UserRecord ann = web_->WebReadUserRecord(6);
  std::vector<AddressEntry> gw = web_->WebReadUserGatewayAddresses(6, ann.PrimaryGatewayAddress());
  ASSERT_EQ(gw.size(), 3u);
  EXPECT_EQ(gw[0].text, "A1 @ PO");
  EXPECT_EQ(gw[2].text, "A3 @ PO");
  // Another record as the primary comes first, the rest keep file order.
  std::vector<AddressEntry> moved = web_->WebReadUserGatewayAddresses(6, gw[2].number);
  // With A3 as the primary the order is A3, A1, A2: one entry moves to the front and the others
  // keep their places.
  EXPECT_EQ(moved[0].text, "A3 @ PO");
  EXPECT_EQ(moved[1].text, "A1 @ PO");
  std::vector<AddressEntry> inet = web_->WebReadUserInternetAddresses(6, ann.PrimaryInternetAddress());
  ASSERT_EQ(inet.size(), 2u);
  EXPECT_EQ(inet[0].text, "ann@x.test");
  // A primary number that is not the user's own is not shown.
  EXPECT_EQ(web_->WebReadUserInternetAddresses(6, 1).size(), 2u);
  // Cleared records are all zero, and so is their owner. A request for user 0 must not collect
  // them.
  EXPECT_EQ(web_->WebReadUserInternetAddresses(0, 0).size(), 0u);
}

TEST_F(UserAccessTest, EmptyingTheFirstGatewayAddressMovesThePrimary) {
  AddUser("Ann", {"A1 @ PO", "A2 @ PO"});
  std::int32_t p = web_->WebReadUserRecord(6).PrimaryGatewayAddress();
  // The second address is passed unchanged so that its record stays. The first is emptied, and the
  // returned number is the new primary, which the caller has to store in the user's record.
  std::int32_t next = InSave([&](auto& hold) { return web_->WebUpdateGatewayAddresses(hold, 6, p, "", "A2 @ PO", "", ""); });
  EXPECT_EQ(next, p + 1);
  std::vector<AddressRecord> qor = Records("PRIV.QOR");
  EXPECT_EQ(qor[p], AddressRecord());   // cleared to all zero
  EXPECT_EQ(qor[p + 1].Address(), "A2 @ PO");
}

TEST_F(UserAccessTest, WithoutFurtherRecordTheAppendedOneBecomesPrimary) {
  AddUser("Ann", {"A1 @ PO"});
  std::int32_t p = web_->WebReadUserRecord(6).PrimaryGatewayAddress();
  // The number of records before the save is the position the first appended one will take.
  std::int32_t end = std::int32_t(Records("PRIV.QOR").size());
  // Ann owns one record. Emptying it leaves nothing to move to, so B goes to position end and C to
  // end + 1, and B's record becomes the primary.
  std::int32_t next = InSave([&](auto& hold) { return web_->WebUpdateGatewayAddresses(hold, 6, p, "", "B @ PO", "C @ PO", ""); });
  EXPECT_EQ(next, end);
  std::vector<AddressRecord> qor = Records("PRIV.QOR");
  ASSERT_EQ(qor.size(), std::size_t(end + 2));
  EXPECT_EQ(qor[end].Address(), "B @ PO");
  EXPECT_EQ(qor[end].Owner(), 6);
  EXPECT_EQ(qor[end + 1].Address(), "C @ PO");
}

TEST_F(UserAccessTest, FourthAndFifthRecordsStayAndForwardIsStored) {
  AddUser("Ann", {"A1 @ PO", "A2 @ PO", "A3 @ PO", "A4 @ PO", "A5 @ PO"});
  // Both channels are switched on here, and the stored address shows that the SMTP gate name wins.
  // The differing case of "on" makes no difference.
  dir_.Write("gw/QOR3.INI", "[SMTP]\r\nActive=on\r\nGateName=INET\r\n[UUCP]\r\nActive=ON\r\nGateName=UU\r\n");
  WebLogger log(gw_, false);
  store_.Replace(ReadSettingsSnapshot(gw_, log));
  web_->UseSettings(&store_);
  std::int32_t p = web_->WebReadUserRecord(6).PrimaryGatewayAddress();
  std::int32_t end = std::int32_t(Records("PRIV.QOR").size());
  // Slot one is unchanged, slot two gets new text and slot three is emptied. The forwarding
  // address is appended and becomes the primary even though A1 is still there.
  std::int32_t next = InSave([&](auto& hold) { return web_->WebUpdateGatewayAddresses(hold, 6, p, "A1 @ PO", "X2 @ PO", "", "UNIX:ann@far.test"); });
  EXPECT_EQ(next, end);
  std::vector<AddressRecord> qor = Records("PRIV.QOR");
  EXPECT_EQ(qor[p + 1].Address(), "X2 @ PO");
  EXPECT_EQ(qor[p + 2], AddressRecord());   // the third slot emptied
  EXPECT_EQ(qor[p + 3].Address(), "A4 @ PO");
  EXPECT_EQ(qor[p + 4].Address(), "A5 @ PO");
  EXPECT_EQ(qor[end].Address(), "UNIX@INET{ann@far.test}");
}

TEST_F(UserAccessTest, ForwardGateNameByActiveChannel) {
  struct Case {
    const char* ini;
    const char* forward;
    const char* record;
  } cases[] = {
      {"[SMTP]\r\nActive=OFF\r\nGateName=INET\r\n[UUCP]\r\nActive=ON\r\nGateName=UU\r\n", "a@b.test",
       "MIME@UU{a@b.test}"},
      {"[SMTP]\r\nGateName=INET\r\n", "a@b.test", "MIME@{a@b.test}"},
      {"", "PC:a:b@c.test", "PC@{a:b@c.test}"},
  };
  WebLogger log(gw_, false);
  web_->UseSettings(&store_);
  for (const Case& c : cases) {
    dir_.Write("gw/QOR3.INI", c.ini);
    store_.Replace(ReadSettingsSnapshot(gw_, log));
    // The returned primary is the number of the forwarding record, so the check finds it however
    // many records earlier rounds have added.
    std::int32_t n = InSave([&](auto& hold) { return web_->WebUpdateGatewayAddresses(hold, 1, 1, "Hansen Paul @ HQ", "", "", c.forward); });
    EXPECT_EQ(Records("PRIV.QOR")[n].Address(), c.record) << c.ini;
  }
}

// The settings are read when the server starts or is told to read them
// again; a change of the file in between reaches no request.
TEST_F(UserAccessTest, TheForwardGateComesFromTheSettingsLastRead) {
  WebLogger log(gw_, false);
  // The directory keeps a pointer to the store, so a later Replace takes effect without calling
  // this again.
  web_->UseSettings(&store_);
  dir_.Write("gw/QOR3.INI", "[UUCP]\r\nActive=ON\r\nGateName=UU\r\n");
  store_.Replace(ReadSettingsSnapshot(gw_, log));
  dir_.Write("gw/QOR3.INI", "[SMTP]\r\nActive=ON\r\nGateName=INET\r\n");
  // The file already says INET at this point. UU shows that the name comes from the store and not
  // from disk.
  EXPECT_EQ(web_->ForwardGateName(), "UU");
  store_.Replace(ReadSettingsSnapshot(gw_, log));
  EXPECT_EQ(web_->ForwardGateName(), "INET");
}

TEST_F(UserAccessTest, InternetPrimaryMovesToTheNextRecord) {
  AddUser("Ann", {"a@x.test", "b@x.test", "c@x.test"});
  std::int32_t p = web_->WebReadUserRecord(6).PrimaryInternetAddress();
  EXPECT_EQ(InSave([&](auto& hold) { return web_->WebUpdateInternetAddresses(hold, 6, p, "", "c@x.test"); }), p + 1);
  EXPECT_EQ(Records("PRIV.INT")[p], AddressRecord());
  // Changing the primary's text keeps its number.
  EXPECT_EQ(InSave([&](auto& hold) { return web_->WebUpdateInternetAddresses(hold, 6, p + 1, "new@x.test", ""); }), p + 1);
  EXPECT_EQ(Records("PRIV.INT")[p + 1].Address(), "new@x.test");
}

TEST_F(UserAccessTest, RemovingAnAddressTouchesOnlyThatUser) {
  // The shared address stands twice in Ann's records, so the test also shows that a removal does
  // not stop at the first match.
  AddUser("Ann", {"shared@x.test", "own@x.test", "shared@x.test"});
  AddUser("Bob", {"shared@x.test"});
  InSave([&](auto& hold) {
    web_->WebRemoveInternetAddress(hold, 6, "shared@x.test");
    return 0;
  });
  int ann = 0, bob = 0;
  for (const AddressRecord& r : Records("PRIV.INT")) {
    // Matches not owned by Ann are counted for Bob. The parentheses make the increment act on the
    // counter that was chosen.
    if (r.Address() == "shared@x.test") (r.Owner() == 6 ? ann : bob)++;
  }
  EXPECT_EQ(ann, 0);
  EXPECT_EQ(bob, 1);
  // Six generated records, three of Ann's and one of Bob's make ten. Numbers held elsewhere stay
  // right because no record moves up.
  EXPECT_EQ(Records("PRIV.INT").size(), 10u);   // cleared, never removed
}

TEST_F(UserAccessTest, PlaceholdersAndAppendsGoAfterWholeRecords) {
  // Positions 0 to 5 are taken, so the placeholder becomes record 6 and the file grows to seven
  // records, 1792 bytes.
  EXPECT_EQ(InSave([&](auto& hold) { return web_->WebAppendGatewayPlaceholder(hold, 5); }), 6);
  EXPECT_EQ(SizeOf("PRIV.QOR"), 7 * 256);
  EXPECT_EQ(Records("PRIV.QOR")[6].Address(), "NEW @ PO");
  EXPECT_EQ(InSave([&](auto& hold) { return web_->WebAppendInternetPlaceholder(hold, 5); }), 6);
  EXPECT_EQ(InSave([&](auto& hold) { return web_->WebAppendInternetAddress(hold, 5, "\xE4@x.test"); }), 7);
  // The byte E4 is a small a with umlaut in the ANSI code page and 84 is the same letter in 850.
  EXPECT_EQ(Records("PRIV.INT")[7].Address(), "\x84@x.test");   // stored in code page 850
  // An address for a user who does not exist is refused: the next new user
  // would get it.
  EXPECT_EQ(FaultOf([&] { InSave([&](auto& hold) { return web_->WebAppendInternetPlaceholder(hold, 7); }); }),
            DirectoryFault::kWriteError);
  // Six generated records and the two appended above. The refused placeholder has left nothing
  // behind.
  EXPECT_EQ(Records("PRIV.INT").size(), 8u);
}

TEST_F(UserAccessTest, GroupsByNumberAndName) {
  std::vector<GroupEntry> groups = web_->WebLoadGroups();
  ASSERT_GE(groups.size(), 2u);
  // The leading blank belongs to the stored name, so a lookup by name has to include it.
  EXPECT_EQ(groups[0].name, " Default Group");
  EXPECT_EQ(web_->WebGroupNumberByName(groups[1].name), groups[1].number);
  EXPECT_EQ(web_->WebGroupNumberByName("No such group"), 0);
  EXPECT_EQ(web_->WebReadGroupRecord(1).Id(), 1);
  // A group number past the end gives an empty record, whereas a user number past the end is a
  // fault.
  EXPECT_EQ(web_->WebReadGroupRecord(500), UserRecord());
  EXPECT_EQ(web_->WebLoadInternetAddresses().size(), 6u);
}

TEST_F(UserAccessTest, MissingFileIsAReadErrorOfThatName) {
  fs::Remove(gw_ + "/GATES/GROUP.DB");
  try {
    web_->WebReadGroupRecord(0);
    FAIL();
  } catch (const DirectoryFault& e) {
    EXPECT_EQ(e.GetKind(), DirectoryFault::kReadError);
    // The fault carries the bare file name, without the path of the gateway.
    EXPECT_EQ(e.File(), "GROUP.DB");
  }
}

// PRIV.DB held by another program: a short hold is waited out within the
// retries, a long one gives the read error.
TEST_F(UserAccessTest, HeldFileIsWaitedOutWithinTheRetries) {
  // A second process takes the lock, so the conflict is the one the server meets with other
  // programs.
  auto hold = [&](int millis) {
    std::string ready = dir_.File("ready");
    int pid = platform::kernel::StartProcess({testing::BinDir() + "/fileops", "hold", gw_ + "/GATES/PRIV.DB",
                                              "18", std::to_string(millis), ready});
    for (int i = 0; i < 500 && !fs::Exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(dir_.Read("ready"), "held");
    return pid;
  };
  // At 700 milliseconds the lock goes away while the read is still retrying.
  int pid = hold(700);
  EXPECT_EQ(web_->WebReadUserRecord(2).Id(), 2);
  // The first helper must have ended before the next one asks for the same file.
  platform::kernel::WaitProcess(pid, 10000);
  pid = hold(6000);
  EXPECT_EQ(FaultOf([&] { web_->WebReadUserRecord(2); }), DirectoryFault::kReadError);
  // The fault has been seen, so the helper is stopped instead of waiting out the rest of its six
  // seconds.
  platform::kernel::KillProcess(pid);
}

}  // namespace
}  // namespace qor::sitedesk
