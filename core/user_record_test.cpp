/*
 * Checks the fixed byte layout of user and address records, both in memory and through the
 * directory files. For each fixture test a script writes fresh database files, whose bytes are
 * kept so that accessors, setters and file round trips can be compared with them. Expected values
 * come from the script's own text file, so the accessors are not tested against themselves. The
 * remaining tests build records directly and check defaults, code page conversion and the cutting
 * of long texts.
 */
#include "core/user_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/dos_time.h"
#include "core/gateway_state.h"
#include "core/testing/local_clock.h"
#include "core/testing/temp_dir.h"
#include "core/user_directory.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::core {
namespace {

using testing::ReadText;
using testing::ScratchDir;

// ---- the fixture written from the layout by an independent script ----------

using Getter = std::function<std::string(const UserRecord&)>;

// Gives a number the form it has in the expected values, so -1 becomes "i:-1".
std::string I(std::int64_t v) { return "i:" + std::to_string(v); }
// Hex keeps blanks and national letters out of the token, because the expected values are read
// with >>, which splits at white space. "Al" becomes "s:416c", and an empty text is still the
// token "s:".
std::string S(const std::string& text) {
  static const char* hex = "0123456789abcdef";
  std::string out = "s:";
  // The loop variable must be unsigned: a plain char may be negative from 0x80 up and would index
  // before the digits.
  for (unsigned char c : text) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// Maps a field name from the expected values to its getter. The macros turn each accessor's name
// into its key, so both always agree. The 40 named fields and 11 numbered ones make the 51 that
// the accessor test multiplies by; a new field changes that count too.
const std::map<std::string, Getter>& UserGetters() {
  static const std::map<std::string, Getter> getters = [] {
    std::map<std::string, Getter> g;
#define INT_FIELD(Name) g[#Name] = [](const UserRecord& r) { return I(r.Name()); };
#define TEXT_FIELD(Name) g[#Name] = [](const UserRecord& r) { return S(r.Name()); };
    INT_FIELD(Id) TEXT_FIELD(FirstName) TEXT_FIELD(LastName) TEXT_FIELD(Organization)
    TEXT_FIELD(SignatureFile) TEXT_FIELD(AutoReplyFile) INT_FIELD(InternetSize)
    INT_FIELD(MciAccount) INT_FIELD(MciMailSize) INT_FIELD(MciFaxSize) INT_FIELD(MciTelexSize)
    INT_FIELD(MciPostalSize) INT_FIELD(MciCourierSize) TEXT_FIELD(MciChargeCode)
    INT_FIELD(LocalSize) INT_FIELD(InternetUsage) INT_FIELD(MciMailUsage) INT_FIELD(MciFaxUsage)
    INT_FIELD(MciTelexUsage) INT_FIELD(MciPostalUsage) INT_FIELD(MciCourierUsage)
    INT_FIELD(LocalUsage) INT_FIELD(StatisticsStart) INT_FIELD(PrimaryInternetAddress)
    INT_FIELD(PrimaryGatewayAddress) INT_FIELD(GroupNo) INT_FIELD(EnvelopeInfo)
    INT_FIELD(GatewayActive) INT_FIELD(ReservedByte) INT_FIELD(UserExport)
    INT_FIELD(MessagesSent) INT_FIELD(WebVisible) INT_FIELD(RealNameInAddress)
    INT_FIELD(TranslatorActive) INT_FIELD(PagehandActive) INT_FIELD(EncryptionActive)
    INT_FIELD(ReservedStatus) TEXT_FIELD(WebPassword) TEXT_FIELD(ReservedText)
    TEXT_FIELD(EncryptionIdentity)
#undef INT_FIELD
#undef TEXT_FIELD
    for (int i = 0; i < 5; ++i)
      g["ReservedLimit" + std::to_string(i)] = [i](const UserRecord& r) {
        // The index is captured by value, because the getter runs long after the loop variable is
        // gone.
        return I(r.ReservedLimit(i));
      };
    for (int i = 0; i < 6; ++i)
      g["ReservedFlag" + std::to_string(i)] = [i](const UserRecord& r) {
        return I(r.ReservedFlag(i));
      };
    return g;
  }();
  return getters;
}

// Each text setter given back what its getter read: for a record whose
// lengths are within their fields nothing may change.
void RewriteTexts(UserRecord& r) {
  r.SetFirstName(r.FirstName());
  r.SetLastName(r.LastName());
  r.SetOrganization(r.Organization());
  r.SetSignatureFile(r.SignatureFile());
  r.SetAutoReplyFile(r.AutoReplyFile());
  r.SetMciChargeCode(r.MciChargeCode());
  r.SetWebPassword(r.WebPassword());
  r.SetReservedText(r.ReservedText());
  r.SetEncryptionIdentity(r.EncryptionIdentity());
}

class FixtureDirectory : public ::testing::Test {
 protected:
  GatewayState state_;
  void SetUp() override {
    const std::string script = testing::SourcePath("tests/fixtures/user_directory/make_fixture.py");
    // A fatal failure in SetUp skips the test body, so no test goes on with missing files;
    // TearDown still runs.
    ASSERT_TRUE(platform::fs::Exists(script)) << script << " not found";
    auto result = platform::kernel::RunProcess({"/usr/bin/python3", script, dir_.Path()}, 60000);
    ASSERT_TRUE(result.started && !result.timedOut && result.exitCode == 0)
        << "fixture script failed: " << script;
    state_.GatewayDir = dir_.Path();
    // Each test starts in file mode with no cache; a test that wants memory mode turns it on
    // itself.
    state_.UserCacheOn = false;
    state_.Users.ReleaseCache();
    for (const char* f : {"GROUP.DB", "PRIV.DB", "PRIV.INT", "PRIV.QOR"})
      original_[f] = ReadText(dir_.Path() + "/GATES/" + f);
  }
  // Runs before the members are destroyed, so the cache is released and the folder name cleared
  // while dir_ still exists.
  void TearDown() override {
    state_.UserCacheOn = false;
    state_.Users.ReleaseCache();
    state_.GatewayDir.clear();
  }

  // Reads every record of every file and writes it back where it was.
  void ReadAllWriteBack() {
    UserDirectory& d = state_.Users;
    // The file is taken by reference and the record by value, as a buffer of the right type for
    // that file. The assertions leave only this lambda, which must therefore return void.
    auto roundTrip = [](auto& file, auto record) {
      file.Assign();
      file.Reset();
      std::int32_t n = file.Size();
      for (std::int32_t i = 0; i < n; ++i) {
        file.Seek(i);
        ASSERT_EQ(file.Read(record), 0) << file.Name() << " record " << i;
        // Seeks again so that the write lands on the record just read, wherever Read left the
        // position.
        file.Seek(i);
        ASSERT_EQ(file.Write(record), 0) << file.Name() << " record " << i;
      }
      file.Close();
    };
    // Groups and users share one record layout, and the two address files share another.
    roundTrip(d.GroupFile, UserRecord{});
    roundTrip(d.UserFile, UserRecord{});
    roundTrip(d.InternetAddressFile, AddressRecord{});
    roundTrip(d.GatewayAddressFile, AddressRecord{});
  }

  // Compares the files on disk with the bytes SetUp kept, and goes on after a difference so that
  // every changed file is named.
  void ExpectFilesUnchanged() {
    for (const auto& [name, bytes] : original_)
      EXPECT_EQ(ReadText(dir_.Path() + "/GATES/" + name), bytes) << name << " changed";
  }

  ScratchDir dir_;
  // File name to the bytes the script wrote, taken before a test can write to the files.
  std::map<std::string, std::string> original_;
};

TEST_F(FixtureDirectory, AccessorsReadEveryFieldAtItsOffset) {
  std::istringstream expected(ReadText(dir_.File("EXPECTED.TXT")));
  std::string file, field, value;
  int recno = 0, checked = 0;
  while (expected >> file >> recno >> field >> value) {
    const std::string& bytes = original_[file];
    if (file == "PRIV.INT" || file == "PRIV.QOR") {
      AddressRecord a;
      // Records lie back to back without a header, so record 2 begins at twice the record size.
      std::memcpy(a.Data(), bytes.data() + std::size_t(recno) * a.Size(), a.Size());
      std::string got = field == "Owner" ? I(a.Owner()) : S(a.Address());
      EXPECT_EQ(got, value) << file << " " << recno << " " << field;
    } else {
      UserRecord u;
      std::memcpy(u.Data(), bytes.data() + std::size_t(recno) * u.Size(), u.Size());
      auto g = UserGetters().find(field);
      ASSERT_NE(g, UserGetters().end()) << "no accessor for " << field;
      EXPECT_EQ(g->second(u), value) << file << " " << recno << " " << field;
    }
    // The count catches an expected file that is missing or cut short, which would just end the
    // loop early. Seven user and group records with 51 fields give 357, six address records with
    // two fields give 12, together 369.
    ++checked;
  }
  // Every field of every record was looked at.
  EXPECT_EQ(checked, (3 + 4) * 51 + (3 + 3) * 2);
}

TEST_F(FixtureDirectory, ReadingAndWritingBackLeavesFilesByteEqualInBothModes) {
  for (bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "memory mode" : "file mode");
    state_.UserCacheOn = memory;
    // The cache is loaded after the mode is switched on, and from the files that the file mode
    // pass has just written back and checked.
    if (memory) LoadUserCacheAtStart(state_);
    ReadAllWriteBack();
    ExpectFilesUnchanged();
  }
}

TEST_F(FixtureDirectory, SettersKeepTheBytesBehindAStringsLength) {
  const std::string& users = original_["PRIV.DB"];
  // Record 2 is left out on purpose: its first name has a length byte of 200, the getter returns
  // 35 characters, and setting those would change the length byte.
  for (int recno : {0, 1, 3}) {
    UserRecord u;
    std::memcpy(u.Data(), users.data() + std::size_t(recno) * u.Size(), u.Size());
    UserRecord copy = u;
    RewriteTexts(copy);
    EXPECT_TRUE(copy == u) << "record " << recno;
  }
  // A shorter text changes the length and the characters it covers only.
  UserRecord u;
  std::memcpy(u.Data(), users.data() + UserRecord::kSize, u.Size());
  UserRecord before = u;
  u.SetFirstName("Al");
  EXPECT_EQ(u.Data()[user_field::kFirstName], 2);
  EXPECT_EQ(std::memcmp(u.Data() + user_field::kFirstName + 1, "Al", 2), 0);
  // Skips the length byte and the two new characters. The 7 is these three bytes plus an offset of
  // 4 for the first name, which makes the comparison end with the record; if that field moves, the
  // number must follow.
  EXPECT_EQ(std::memcmp(u.Data() + user_field::kFirstName + 3,
                        before.Data() + user_field::kFirstName + 3, UserRecord::kSize - 7),
            0);
}

TEST_F(FixtureDirectory, OverlongLengthIsClampedToTheField) {
  UserRecord u;
  std::memcpy(u.Data(), original_["PRIV.DB"].data() + 2 * UserRecord::kSize, u.Size());
  // Makes sure that the script still writes the bad length; without it the checks below would
  // prove nothing.
  ASSERT_EQ(u.Data()[user_field::kFirstName], 200);
  EXPECT_EQ(u.FirstName(), std::string(35, 'B'));
  EXPECT_EQ(u.LastName(), "Overlong");
  // The conversions keep within the field as well.
  RecordFromOem(u);
  RecordToOem(u);
  // Plain ASCII is the same in both code pages, so both conversions must leave these texts alone.
  EXPECT_EQ(u.FirstName(), std::string(35, 'B'));
  EXPECT_EQ(u.LastName(), "Overlong");
}

// ---- defaults -------------------------------------------------------------------

TEST(UserRecordDefaults, NewUserGroupClearedAndDefaultGroup) {
  testing::LocalClock clock;
  // Taken before the records are set up and compared with their start of statistics, so the clock
  // must give one DOS time throughout. It must not be 0, the value expected in a cleared record.
  const std::int32_t now = DosNow();
  ASSERT_NE(now, 0);

  // Holds only what differs between the four records; values common to all are written out in the
  // loop below.
  struct Expect {
    const char* what;
    std::int32_t mciAccount, statStart;
    std::uint8_t envelope, active, exportFlag;
    std::int16_t web, realName, status;
    std::int32_t limit;
    std::uint8_t flag;
  };
  UserRecord user, group, cleared, def;
  InitUserRecord(user, false);
  InitUserRecord(group, true);
  // A cleared record keeps what it had outside the fields it sets.
  cleared.SetMessagesSent(7);
  cleared.SetFirstName("Someone");
  ClearUserRecord(cleared);
  InitDefaultGroupRecord(def);

  // In the unsigned byte fields 255 has all bits set, as -1 has in the signed ones.
  const std::pair<UserRecord*, Expect> cases[] = {
      {&user, {"user", -1, now, 255, 255, 255, -1, -1, -1, -1, 1}},
      {&group, {"group", -1, now, 0, 1, 1, 1, 0, -1, -1, 1}},
      {&cleared, {"cleared", -1, 0, 255, 255, 255, -1, -1, -1, 0, 1}},
      {&def, {"default group", 0, now, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& [r, e] : cases) {
    SCOPED_TRACE(e.what);
    EXPECT_EQ(r->Id(), 0);
    EXPECT_EQ(r->MessagesSent(), 0);
    EXPECT_EQ(r->InternetSize(), -1);
    EXPECT_EQ(r->LocalSize(), -1);
    EXPECT_EQ(r->MciCourierSize(), -1);
    EXPECT_EQ(r->MciAccount(), e.mciAccount);
    EXPECT_EQ(r->InternetUsage(), 0);
    EXPECT_EQ(r->StatisticsStart(), e.statStart);
    EXPECT_EQ(r->EnvelopeInfo(), e.envelope);
    EXPECT_EQ(r->GatewayActive(), e.active);
    EXPECT_EQ(r->UserExport(), e.exportFlag);
    EXPECT_EQ(r->ReservedByte(), 0);
    EXPECT_EQ(r->WebVisible(), e.web);
    EXPECT_EQ(r->RealNameInAddress(), e.realName);
    // Shares the realName column, as both fields have the same default in all four records.
    EXPECT_EQ(r->EncryptionActive(), e.realName);
    EXPECT_EQ(r->ReservedStatus(), e.status);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r->ReservedLimit(i), e.limit);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r->ReservedFlag(i), e.flag);
    EXPECT_EQ(r->LastName(), "");
  }
  EXPECT_EQ(def.FirstName(), " Default Group");
  EXPECT_EQ(cleared.FirstName(), "");
  // Only the length went to 0; the old characters stay behind it.
  EXPECT_EQ(std::memcmp(cleared.Data() + user_field::kFirstName + 1, "Someone", 7), 0);
}

TEST(UserRecordText, ConversionKeepsFullWidthAndRoundTrips) {
  UserRecord r;
  // ANSI "Müller" with a 35-character first name of national letters.
  std::string first(35, '\xE4');   // ä in 1252
  // Fills the field to its last byte, so a conversion that stops one character early shows up.
  r.SetFirstName(first);
  r.SetLastName("M\xFCller");
  r.SetMciChargeCode("\xE4");      // not one of the converted texts
  RecordToOem(r);
  // Each letter is one byte in both code pages, so the length stays 35.
  EXPECT_EQ(r.FirstName(), std::string(35, '\x84'));   // ä in 850
  EXPECT_EQ(r.LastName(), "M\x81ller");
  EXPECT_EQ(r.MciChargeCode(), "\xE4");
  RecordFromOem(r);
  EXPECT_EQ(r.FirstName(), first);
  EXPECT_EQ(r.LastName(), "M\xFCller");
}

TEST(UserRecordText, LongerTextIsCutToTheField) {
  UserRecord r;
  r.SetFirstName(std::string(40, 'a'));
  EXPECT_EQ(r.FirstName(), std::string(35, 'a'));
  EXPECT_EQ(r.LastName(), "");   // the next field is untouched
  AddressRecord a;
  a.SetAddress(std::string(300, 'z'));
  EXPECT_EQ(a.Address().size(), 251u);
  // In two's complement -5 ends in the byte 256 - 5 = 251, or 0xFB. Finding it at offset 0 shows
  // that the owner comes first, low byte first.
  a.SetOwner(-5);
  EXPECT_EQ(a.Owner(), -5);
  EXPECT_EQ(a.Data()[0], 0xFB);
}

}  // namespace
}  // namespace qor::core
