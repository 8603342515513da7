/*
 * Runs the directory lookups, alias substitution, record reads and user deletion against real
 * files that a test gateway writes for each test. A shared fixture lays down users, groups and
 * both address tables whose record numbers refer to each other, so changing one list means
 * checking the others. Lookup tables run first with the in-memory indexes off and then on, against
 * one set of expected results, so that both paths must agree. Tests that need other contents
 * rewrite a file and read it back through the same functions. The alias tests use a gateway of
 * their own without the fixture's directory.
 */
#include "core/address_resolution.h"

#include <gtest/gtest.h>

#include "core/file_mode.h"
#include "core/gateway_settings.h"
#include "core/io_error.h"
#include "core/testing/core_gateway.h"
#include "core/testing/test_ui.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace qor::core {
namespace {

namespace fs = platform::fs;
using testing::CoreGateway;
using testing::MakeGroup;
using testing::MakeUser;
using testing::TestUi;

// A small directory:
//   user 1 joe: one address of each kind
//   user 2 ann: two of each kind, the first primary
//   user 3 inherits GatewayActive from group 1, which is off
//   user 4 deleted (its addresses still owned)
//   user 5 has no primary gateway address, user 6 no primary Internet one
//   user 7 owns "reused" addresses that a freed slot before them also holds
class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserRecord system;
    system.SetFirstName("system");
    UserRecord inactive = MakeUser(3, 4, 4);
    // The marker makes the merge take GatewayActive from the user's group. Group 1 holds 0 there,
    // so user 3 comes out inactive although nothing in its own record says so.
    inactive.SetGatewayActive(kGroupValue8);
    inactive.SetGroupNo(1);
    UserRecord deleted = MakeUser(4, 5, 5);
    // A stored Id of 0 is what marks a record as deleted. The record keeps its place as number 4,
    // so the addresses owned by 4 still lead to it and give -2 rather than -3.
    deleted.SetId(0);
    // A user's place in this list is its record number, counted from 0, which is why the system
    // record must come first. The last two arguments are the numbers of the primary Internet and
    // primary gateway address records, with 0 for none: user 5 has Internet record 6 and no
    // gateway one.
    gw.Users({system, MakeUser(1, 1, 1), MakeUser(2, 2, 2), inactive, deleted, MakeUser(5, 6, 0),
              MakeUser(6, 0, 6), MakeUser(7, 8, 8)});
    gw.Groups({MakeGroup(0, 1), MakeGroup(1, 0)});
    gw.InternetAddresses({{1, "joe@example.com"},
                          {2, "ann@example.com"},
                          {2, "Ann.Other@Example.com"},
                          {3, "inactive@example.com"},
                          {4, "gone@example.com"},
                          {5, "nogw@example.com"},
                          {0, "reused@example.com"},
                          {7, "reused@example.com"}});
    // Records 1 to 5 run parallel to the Internet table; record 6 belongs to user 6 here but to
    // user 5 there. That gives each lookup one user who lacks the other kind of primary address.
    gw.GatewayAddresses({{1, "JOE@PO1"},
                         {2, "ANN@PO1"},
                         {2, "ANN.SECOND@PO2"},
                         {3, "INACTIVE@PO1"},
                         {4, "GONE@PO1"},
                         {6, "SIX@PO1"},
                         {0, "REUSED@PO1"},
                         {7, "REUSED@PO1"}});
  }
  // Switches both indexes together. The tests call it on a live state, so the indexed pass follows
  // an unindexed one over the same files.
  void Indexes(bool on) {
    gw.State().Settings.MemoryInt = on;
    gw.State().Settings.MemoryQor = on;
  }
  // GoogleTest builds a new fixture object for each test, so a deletion or a rewritten file in one
  // test does not reach the next.
  CoreGateway gw;
};

TEST_F(DirectoryTest, InternetLookupInBothIndexModes) {
  struct Case {
    const char* address;
    const char* alias;
    std::int16_t result;
    const char* addressOut;
    const char* gatewayOut;
    std::int32_t userId;
  };
  const Case cases[] = {
      {"joe@example.com", "", 0, "joe@example.com", "JOE@PO1", 1},
      {"JOE@Example.COM ", "", 0, "JOE@Example.COM ", "JOE@PO1", 1},   // matched as normalised, kept
      {"ann.other@example.com", "", 0, "ann@example.com", "ANN@PO1", 2},  // the primary replaces it
      {"joe@corp.example", "corp.example", 0, "joe@corp.example", "JOE@PO1", 1},
      {"joe@corp.example.example.com", "Corp.Example", 0, "joe@corp.example.example.com", "JOE@PO1", 1},
      {"joe@", "", -3, "joe@", "", 0},                 // no alias: no wildcard domain
      {"inactive@example.com", "", -4, "inactive@example.com", "", 3},
      {"gone@example.com", "", -2, "gone@example.com", "", 0},
      {"nogw@example.com", "", -1, "nogw@example.com", "", 5},
      {"nobody@example.com", "", -3, "nobody@example.com", "", 0},
      {"", "", -4, "", "", 0},
      {"reused@example.com", "", 0, "reused@example.com", "REUSED@PO1", 7},  // the freed slot answers for nobody
  };
  for (bool indexed : {false, true}) {
    Indexes(indexed);
    for (const Case& c : cases) {
      std::string address = c.address, gateway;
      // The search starts at the record after position, so each case needs a fresh 0 to cover the
      // whole file.
      std::int32_t position = 0;
      UserRecord user;
      EXPECT_EQ(FindUserByInternetAddress(gw.State(), address, 255, user, c.alias, position, gateway, 255), c.result)
          << c.address << (indexed ? " indexed" : "");
      EXPECT_EQ(address, c.addressOut) << c.address;
      EXPECT_EQ(gateway, c.gatewayOut) << c.address;
      // The Id is compared only where an owner's record is expected in the buffer. Not found and
      // deleted are left out, and so is an empty address, which returns -4 without naming a user.
      if (c.result != -3 && c.result != -2 && *c.address) {
        EXPECT_EQ(user.Id(), c.userId) << c.address;
      }
    }
  }
}

TEST_F(DirectoryTest, GatewayLookupInBothIndexModes) {
  struct Case {
    const char* address;
    std::int16_t result;
    const char* addressOut;
    const char* internetOut;
  };
  const Case cases[] = {
      {"JOE@PO1", 0, "JOE@PO1", "joe@example.com"},
      {"joe@po1 {someone@else.org}", 0, "joe@po1 {someone@else.org}", "joe@example.com"},
      {"ann.second@po2", 0, "ANN@PO1", "ann@example.com"},
      {"INACTIVE@PO1", -4, "INACTIVE@PO1", ""},
      {"GONE@PO1", -2, "GONE@PO1", ""},
      {"SIX@PO1", -1, "SIX@PO1", ""},
      {"NOBODY@PO1", -3, "NOBODY@PO1", ""},
      {"REUSED@PO1", 0, "REUSED@PO1", "reused@example.com"},
  };
  for (bool indexed : {false, true}) {
    Indexes(indexed);
    for (const Case& c : cases) {
      std::string address = c.address, internet;
      UserRecord user;
      EXPECT_EQ(FindUserByGatewayAddress(gw.State(), address, 255, user, internet, 255), c.result)
          << c.address << (indexed ? " indexed" : "");
      EXPECT_EQ(address, c.addressOut) << c.address;
      EXPECT_EQ(internet, c.internetOut) << c.address;
    }
  }
}

TEST_F(DirectoryTest, InactiveUserComesBackMerged) {
  for (bool indexed : {false, true}) {
    Indexes(indexed);
    std::string address = "INACTIVE@PO1", internet;
    UserRecord user;
    // A caller told -4 can still rely on the record: the 0 in GatewayActive is the group's value
    // in place of the marker, and GroupNo stays 1 because group 1 could be read.
    ASSERT_EQ(FindUserByGatewayAddress(gw.State(), address, 255, user, internet, 255), -4);
    EXPECT_EQ(user.Id(), 3);
    EXPECT_EQ(user.GatewayActive(), 0);
    EXPECT_EQ(user.GroupNo(), 1);
  }
}

TEST_F(DirectoryTest, InternetLookupGoesOnFromAPosition) {
  for (bool indexed : {false, true}) {
    Indexes(indexed);
    std::string address = "reused@example.com", gateway;
    UserRecord user;
    std::int32_t position = 0;
    ASSERT_EQ(FindUserByInternetAddress(gw.State(), address, 255, user, "", position, gateway, 255), 0);
    // Record 7 has the same text but no owner, so the match is record 8.
    EXPECT_EQ(position, 8);
    address = "joe@example.com";
    // The search now begins at record 9, past the end, so joe in record 1 is not found although
    // the address exists.
    EXPECT_EQ(FindUserByInternetAddress(gw.State(), address, 255, user, "", position, gateway, 255), -3);
  }
}

TEST_F(DirectoryTest, IndexFollowsTheFile) {
  Indexes(true);
  std::string address = "new@example.com", gateway;
  UserRecord user;
  std::int32_t position = 0;
  EXPECT_EQ(FindUserByInternetAddress(gw.State(), address, 255, user, "", position, gateway, 255), -3);
  // The lookup before this ran with the index on and the old contents. The file now has two
  // records, and an index kept from the eight-record file would miss the new address.
  gw.InternetAddresses({{1, "joe@example.com"}, {1, "new@example.com"}});
  position = 0;
  EXPECT_EQ(FindUserByInternetAddress(gw.State(), address, 255, user, "", position, gateway, 255), 0);
  // The match is record 2, but user 1's primary Internet record is 1, so the primary text comes
  // back.
  EXPECT_EQ(address, "joe@example.com");
}

TEST_F(DirectoryTest, ReadUserRecordMergesGroupValues) {
  UserRecord group = MakeGroup(1, 1, 1);
  group.SetMciMailSize(11);
  group.SetMciFaxSize(12);
  group.SetMciTelexSize(13);
  group.SetMciPostalSize(14);
  group.SetMciCourierSize(15);
  group.SetEncryptionActive(1);
  group.SetPagehandActive(1);
  group.SetWebVisible(1);
  UserRecord user = MakeUser(1, 1, 1);
  user.SetGroupNo(1);
  // The list works because these setters share one signature, so a single member pointer type fits
  // them all. A setter with another parameter type has to be called separately, as the ones below
  // are.
  for (auto set : {&UserRecord::SetInternetSize, &UserRecord::SetLocalSize, &UserRecord::SetMciMailSize,
                   &UserRecord::SetMciFaxSize, &UserRecord::SetMciTelexSize, &UserRecord::SetMciPostalSize,
                   &UserRecord::SetMciCourierSize, &UserRecord::SetMciAccount})
    (user.*set)(kGroupValue32);
  user.SetSignatureFile("");
  user.SetAutoReplyFile("");
  user.SetMciChargeCode("");
  user.SetEnvelopeInfo(kGroupValue8);
  user.SetGatewayActive(kGroupValue8);
  user.SetUserExport(kGroupValue8);
  user.SetRealNameInAddress(kGroupValue16);
  user.SetTranslatorActive(kGroupValue16);
  user.SetEncryptionActive(kGroupValue16);
  user.SetPagehandActive(kGroupValue16);
  user.SetWebVisible(kGroupValue16);
  UserRecord system;
  // The blank system record fills number 0 so that the user under test lands at number 1, the Id
  // read below.
  gw.Users({system, user});
  gw.Groups({MakeGroup(0, 1), group});

  UserRecord read;
  read.SetId(1);
  ASSERT_EQ(ReadUserRecord(gw.State(), read), 0);
  EXPECT_EQ(read.InternetSize(), group.InternetSize());
  EXPECT_EQ(read.LocalSize(), group.LocalSize());
  EXPECT_EQ(read.MciMailSize(), 11);
  EXPECT_EQ(read.MciFaxSize(), 12);
  EXPECT_EQ(read.MciTelexSize(), 13);
  EXPECT_EQ(read.MciPostalSize(), 14);
  EXPECT_EQ(read.MciCourierSize(), 15);
  EXPECT_EQ(read.MciAccount(), group.MciAccount());
  EXPECT_EQ(read.SignatureFile(), "SIGN\\G1.SIG");
  EXPECT_EQ(read.AutoReplyFile(), "None");
  EXPECT_EQ(read.MciChargeCode(), "G1");
  EXPECT_EQ(read.EnvelopeInfo(), 2);
  EXPECT_EQ(read.GatewayActive(), 1);
  EXPECT_EQ(read.UserExport(), 1);
  EXPECT_EQ(read.RealNameInAddress(), 1);
  EXPECT_EQ(read.TranslatorActive(), 1);
  EXPECT_EQ(read.EncryptionActive(), 1);
  EXPECT_EQ(read.PagehandActive(), 1);
  EXPECT_EQ(read.WebVisible(), kGroupValue16);   // never filled
}

TEST_F(DirectoryTest, ReadUserRecordStates) {
  UserRecord user;
  user.SetId(3);
  EXPECT_EQ(ReadUserRecord(gw.State(), user), -2);
  // The call reads into the same object that carries the record number, so the number is set again
  // before each read.
  user.SetId(4);
  EXPECT_EQ(ReadUserRecord(gw.State(), user), -1);
  user.SetId(0);
  EXPECT_EQ(ReadUserRecord(gw.State(), user), -1);
  EXPECT_EQ(user.FirstName(), "system");   // the record read stays in the buffer

  // A group past the end of GROUP.DB: the default group's values, GroupNo 0.
  UserRecord lost = MakeUser(1, 1, 1);
  lost.SetGroupNo(99);
  lost.SetInternetSize(kGroupValue32);
  // GROUP.DB still has only groups 0 and 1, so group 99 cannot be read. The 100 expected below is
  // therefore the default group's size, and GroupNo changes from 99 to 0 to show which group was
  // used.
  gw.Users({UserRecord(), lost});
  user.SetId(1);
  EXPECT_EQ(ReadUserRecord(gw.State(), user), 0);
  EXPECT_EQ(user.GroupNo(), 0);
  EXPECT_EQ(user.InternetSize(), 100);

  user.SetId(50);
  // PRIV.DB now holds two records. A user number past the end is an error that throws, unlike an
  // address record past the end, which gives -1.
  EXPECT_THROW(ReadUserRecord(gw.State(), user), IoError);
}

TEST_F(DirectoryTest, DeleteUserFreesAddressesAndKeepsTheirText) {
  const std::string qorBefore = gw.Read("GATES/PRIV.QOR");
  UserRecord ann;
  ann.SetId(2);
  ASSERT_EQ(ReadUserRecord(gw.State(), ann), 0);
  ASSERT_TRUE(DeleteUser(gw.State(), ann));

  UserRecord read;
  read.SetId(2);
  // Deletion clears the mark of a live user but not the rest of the record, so the first name is
  // still readable.
  EXPECT_EQ(ReadUserRecord(gw.State(), read), -1);
  EXPECT_EQ(read.FirstName(), "User2");
  std::string text;
  ASSERT_EQ(ReadGatewayAddressRecord(gw.State(), 3, text, 255), 0);
  EXPECT_EQ(text, "ANN.SECOND@PO2");
  // Only the owner words of ann's four slots changed.
  const std::string qorAfter = gw.Read("GATES/PRIV.QOR");
  ASSERT_EQ(qorAfter.size(), qorBefore.size());
  // Record n starts at byte n * 256 with its owner, so ann's records 2 and 3 may differ at bytes
  // 512 and 768. Her number 2 fits in one byte, so replacing it by 0 alters just the first byte of
  // each owner. The loop permits these changes; the lookups below prove that they happened.
  for (std::size_t i = 0; i < qorBefore.size(); ++i)
    if (qorBefore[i] != qorAfter[i]) {
      EXPECT_TRUE(i == 2 * 256 || i == 3 * 256) << "byte " << i;
    }

  for (bool indexed : {false, true}) {
    Indexes(indexed);
    std::string address = "ann@example.com", gateway;
    UserRecord user;
    std::int32_t position = 0;
    EXPECT_EQ(FindUserByInternetAddress(gw.State(), address, 255, user, "", position, gateway, 255), -3);
    address = "ANN.SECOND@PO2";
    EXPECT_EQ(FindUserByGatewayAddress(gw.State(), address, 255, user, gateway, 255), -3);
  }
}

TEST_F(DirectoryTest, DeleteUserRefusesTheSystemRecord) {
  const std::string db = gw.Read("GATES/PRIV.DB");
  const std::string qor = gw.Read("GATES/PRIV.QOR");
  const std::string inet = gw.Read("GATES/PRIV.INT");
  // Owner 0 also stands for a freed slot, and -1 is no record number. The files are compared byte
  // for byte afterwards, so a refusal that had already written something would show.
  for (std::int32_t id : {0, -1}) {
    UserRecord user;
    user.SetId(id);
    EXPECT_FALSE(DeleteUser(gw.State(), user)) << id;
  }
  EXPECT_EQ(gw.Read("GATES/PRIV.DB"), db);
  EXPECT_EQ(gw.Read("GATES/PRIV.QOR"), qor);
  EXPECT_EQ(gw.Read("GATES/PRIV.INT"), inet);
}

TEST_F(DirectoryTest, AddressRecordReads) {
  std::string text = "stale";
  EXPECT_EQ(ReadInternetAddressRecord(gw.State(), 3, text, 5), 0);
  EXPECT_EQ(text, "Ann.O");
  EXPECT_EQ(ReadInternetAddressRecord(gw.State(), 99, text, 255), -1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(ReadGatewayAddressRecord(gw.State(), -1, text, 255), -1);
}

TEST_F(DirectoryTest, LockedFileIsWaitedForBoundedly) {
  testing::LocalClock clock;
  TestUi ui;
  fs::File holder;
  // Holding the file exclusively makes each attempt of the lookup fail until its wait runs out.
  ASSERT_EQ(OpenWithMode(gw.File("GATES/PRIV.INT"), kModeExclusive, fs::Disposition::kOpenExisting, &holder), 0);
  const std::int64_t started = platform::clock::MonotonicMillis();
  std::string address = "joe@example.com", gateway;
  UserRecord user;
  std::int32_t position = 0;
  try {
    FindUserByInternetAddress(gw.State(), address, 255, user, "", position, gateway, 255);
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.Code(), 5);
  }
  // The wait is real time, so this test takes at least ten seconds. The pump count shows that
  // interface messages kept running meanwhile.
  EXPECT_GE(platform::clock::MonotonicMillis() - started, kDirectoryWaitMs);
  EXPECT_GT(ui->PumpCount(), 0);
  holder.Close();
  // The same lookup succeeds once the holder is closed, so the lock was the only cause of the
  // error. Without the close it would wait out the full time again.
  EXPECT_EQ(FindUserByInternetAddress(gw.State(), address, 255, user, "", position, gateway, 255), 0);

  fs::Remove(gw.File("GATES/PRIV.QOR"));
  try {
    FindUserByGatewayAddress(gw.State(), address, 255, user, gateway, 255);
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    // A missing file reports 2 and a locked one 5, which lets callers tell the two apart.
    EXPECT_EQ(e.Code(), 2);
  }
}

TEST(ResolveAliasTest, AliasTable) {
  CoreGateway gw;
  // Each row is a key and its replacement. A key that begins with @ stands for a domain and
  // replaces only that part; the others stand for a whole address. The braced sue@x row comes
  // first in the file yet last in the result, so rows with the same key are gathered before the
  // answer is put together.
  gw.Write("GATES/DOMAINS.CNV",
           "joe@old=fred@new.example\r\n"
           "@OLD.COM=@new.com\r\n"
           "bob@x=bob@y {braced}\r\n"
           "sue@x={sue foreign}\r\n"
           "sue@x=sue@plain\r\n"
           "sue@x=sue@second\r\n");
  struct Case {
    const char* address;
    std::size_t max;
    const char* result;
  };
  const Case cases[] = {
      {"joe@old", 255, "fred@new.example"},
      {"JOE @ OLD", 255, "fred@new.example"},           // the key is compared normalised
      {"joe@old", 4, "fred"},
      {"Joe.Smith@Old.Com", 255, "Joe.Smith@new.com"},  // local part as written
      {"joe@old.com {x@y}", 255, "joe@new.com {x@y}"},  // the part behind the domain stays
      {"joe @ old.com {x@y}", 255, "joe @new.com {x@y}"},  // blanks in the written domain
      {"joe@old.company.org", 255, "joe@old.company.org"},  // a domain alias matches whole domains
      {"joe@mail.old.com", 255, "joe@mail.old.com"},
      {"bob@x", 255, "bob@y {braced}"},                 // an address before the brace: alone
      {"sue@x", 255, "sue@plain{sue foreign}"},         // first plain alias, then the braces
      {"nobody@z", 255, "nobody@z"},
  };
  for (const Case& c : cases) {
    std::string address = c.address;
    ResolveAlias(gw.State(), address, c.max);
    EXPECT_EQ(address, c.result) << c.address;
  }
}

TEST(ResolveAliasTest, NicknamesWhenThereIsNoDomainFile) {
  CoreGateway gw;
  std::string address = "joe@old";
  // With neither alias file present the address is left alone and nothing is thrown, unlike a
  // lookup whose directory file is missing.
  ResolveAlias(gw.State(), address, 255);
  EXPECT_EQ(address, "joe@old");
  // The key is in capitals and the line ends without a carriage return; both must still match
  // "joe@old", which the first call left unchanged.
  gw.Write("GATES/NICKNAMS.TXT", "JOE@OLD=joe@nick\n");
  ResolveAlias(gw.State(), address, 255);
  EXPECT_EQ(address, "joe@nick");
}

}  // namespace
}  // namespace qor::core
