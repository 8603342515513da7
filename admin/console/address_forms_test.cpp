// The addresses of the forward-address and post-office dialogs, the group a
// post office brings, the size rule of the profiles, and the gateway's
// encryption identity with its save.
#include "admin/forms/address_forms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "admin/console/encryption_identity.h"
#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/check_file.h"
#include "core/directory_check.h"
#include "core/directory_save.h"
#include "core/file_mode.h"
#include "core/testing/file_holder.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace ui = platform::ui;

TEST(ForwardAddress, InternetAndMciMailAddressesAreBuiltInTheGatewayForm) {
  struct Case {
    const char *conversion, *gate, *address, *expected;
  } cases[] = {
      {"SE  (ISO-646)", "G", "a@b.example", "SE@G {a@b.example}"},
      {"MIME", "", "x@y", "MIME@INTERNET {x@y}"},
      {"", "SMTPGATE", "x@y", "-@SMTPGATE {x@y}"},
      {"MIMEJP7", "NET", "Ann <ann@z>", "MIMEJP7@NET {Ann <ann@z>}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildInternetForward(c.conversion, c.gate, c.address), c.expected) << c.conversion;
  EXPECT_EQ(BuildMciForward("MCI", "Ann Lee", "123-4567", "BOX1"),
            "-@MCI {NAME: Ann Lee | EMS: 123-4567 | MBX: BOX1}");
  // Without MBX the account goes behind "MBX:" and EMS reads "MCI Mail".
  EXPECT_EQ(BuildMciForward("", "Ann Lee", "123-4567", ""),
            "-@MCIMAIL {NAME: Ann Lee | EMS: MCI Mail | MBX: 123-4567}");
  ASSERT_EQ(ConversionNames().size(), 12u);
  for (std::string_view n : ConversionNames()) EXPECT_LE(n.size(), 25u);
  EXPECT_EQ(ConversionCode("UNIX  (ISO-8859-1)"), "UNIX");
  EXPECT_EQ(ConversionCode("MIME7"), "MIME7");
  EXPECT_TRUE(ForwardOkEnabled("a@b", ""));
  EXPECT_TRUE(ForwardOkEnabled("", "Ann"));
  EXPECT_FALSE(ForwardOkEnabled("a@b", "Ann"));
  EXPECT_FALSE(ForwardOkEnabled("", ""));
  EXPECT_EQ(ForwardCaption(0), "Forward Address");
  EXPECT_EQ(ForwardCaption(1), "Add QOR ListServer Subscriber");
  EXPECT_EQ(ForwardHelpContext(0), 132);
  EXPECT_EQ(ForwardHelpContext(1), 350);
}

TEST(PostOffice, LinesSplitIntoTheFieldsAndBuildBack) {
  PostOfficeFields f = ParsePostOfficeLine("SALES {a.example b.example c.example}", 1);
  EXPECT_FALSE(f.twoEdits);
  EXPECT_EQ(f.edit2, "SALES");
  EXPECT_EQ(f.memo, (std::vector<std::string>{"a.example ", "b.example ", "c.example"}));
  EXPECT_EQ(BuildPostOfficeLine(PostOfficeName(f), f.memo), "SALES {a.example b.example c.example}");
  // Two blanks in a row give a line of one blank, dropped again on the way back.
  f = ParsePostOfficeLine("PO {a  b}", 2);
  EXPECT_EQ(f.memo, (std::vector<std::string>{"a ", " ", "b"}));
  EXPECT_EQ(BuildPostOfficeLine(f.edit2, f.memo), "PO {a b}");
  // Memo lines present but all empty: an empty brace group.
  EXPECT_EQ(BuildPostOfficeLine("PO", {"", "  "}), "PO {}");
  EXPECT_EQ(BuildPostOfficeLine("PO", {}), "PO");
  EXPECT_EQ(BuildPostOfficeLine("PO", {"x.example  ", "", "y.example"}), "PO {x.example y.example}");
  f = ParsePostOfficeLine("PLAIN", 3);
  EXPECT_EQ(f.edit2, "PLAIN");
  EXPECT_TRUE(f.memo.empty());
}

TEST(PostOffice, MsMailSplitsNetworkAndPostOffice) {
  PostOfficeFields f = ParsePostOfficeLine("NET1-PO2 {d.example}", kPostOfficeMsMail);
  EXPECT_TRUE(f.twoEdits);
  EXPECT_EQ(f.edit1, "NET1");
  EXPECT_EQ(f.edit2, "PO2");
  EXPECT_TRUE(PostOfficeOkEnabled(f));
  EXPECT_EQ(PostOfficeName(f), "NET1-PO2");
  // Without "-" the network is empty and OK waits for it.
  f = ParsePostOfficeLine("ONLYPO", kPostOfficeMsMail);
  EXPECT_EQ(f.edit1, "");
  EXPECT_EQ(f.edit2, "ONLYPO");
  EXPECT_FALSE(PostOfficeOkEnabled(f));
  f.edit1 = "NET";
  EXPECT_TRUE(PostOfficeOkEnabled(f));
  EXPECT_EQ(PostOfficeLabel1(kPostOfficeMsMail), "MS Mail Network Name:");
  EXPECT_EQ(PostOfficeLabel2(kPostOfficeMsMail), "MS Mail Post Office Name:");
  EXPECT_EQ(PostOfficeLabel1(2), "Lotus Notes domain Name:");
  EXPECT_EQ(PostOfficeLabel2(1), "");
}

struct Started : testing::StartedAdmin {
  std::int32_t Groups() {
    core::UserRecordFile& f = s.gateway.Users.GroupFile;
    f.Assign();
    f.Reset();
    std::int32_t n = f.Size();
    f.Close();
    return n;
  }
  core::UserRecord Record(core::UserRecordFile& f, std::int32_t n) {
    core::UserRecord r;
    f.Assign();
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Read(r), 0);
    f.Close();
    return r;
  }
};

TEST(PostOffice, GroupOfThePostOfficeIsAddedOnceWhateverItsCaseAndBlanks) {
  Started st;
  std::int32_t before = st.Groups();
  EXPECT_TRUE(EnsurePostOfficeGroup(st.s.gateway, "Branch Office"));
  ASSERT_EQ(st.Groups(), before + 1);
  core::UserRecord g = st.Record(st.s.gateway.Users.GroupFile, before);
  EXPECT_EQ(g.Id(), before);
  EXPECT_EQ(g.FirstName(), "Branch Office");
  EXPECT_EQ(g.UserExport(), 1);
  EXPECT_FALSE(EnsurePostOfficeGroup(st.s.gateway, "BRANCHOFFICE"));
  EXPECT_FALSE(EnsurePostOfficeGroup(st.s.gateway, " branch  office "));
  EXPECT_EQ(st.Groups(), before + 1);
}

// Another program's save holds the directory while the post office's group
// is added: the group waits for it, then takes the record after that
// program's own new group instead of writing over it or failing.
TEST(PostOffice, GroupWaitsForAnotherWritersSaveAndKeepsItsGroup) {
  Started st;
  const std::int32_t before = st.Groups();
  std::promise<void> held;
  std::thread other([&] {
    core::DirectorySave save(core::DirectoryPaths::Of(st.s.gateway));
    held.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    core::UserRecord g;
    core::InitUserRecord(g, true);
    g.SetId(before);
    g.SetFirstName("Web Group");
    save.PutGroup(before, g);
    save.Commit();
  });
  held.get_future().wait();
  bool added = false;
  EXPECT_NO_THROW(added = EnsurePostOfficeGroup(st.s.gateway, "Branch Office"));
  other.join();
  EXPECT_TRUE(added);
  // As on disk (the other program's group is not in this one's memory copy).
  core::DirectorySave disk(core::DirectoryPaths::Of(st.s.gateway));
  ASSERT_EQ(disk.Count(core::DirectoryFileKind::kGroup), before + 2);
  EXPECT_EQ(disk.Group(before).FirstName(), "Web Group");
  EXPECT_EQ(disk.Group(before + 1).FirstName(), "Branch Office");
  EXPECT_EQ(disk.Group(before + 1).Id(), before + 1);
  EXPECT_EQ(core::CheckUserDirectory(core::DirectoryPaths::Of(st.s.gateway)), std::vector<std::string>{});
}

TEST(ProfileRules, SizeRuleReadsTheLeadingNumberOrTheGroupMarker) {
  struct Case {
    const char* text;
    const char* marker;
    std::int32_t stored;
  } cases[] = {
      {"500", "GROUP", 500},       {"Group Size", "GROUPSIZE", -1}, {"group size", "GROUP", -1},
      {"", "GROUP", -1},           {"   ", "GROUP", -1},           {"12kb", "GROUP", 12},
      {"-5", "GROUP", -5},         {"-5x", "GROUP", 0},            {"abc", "GROUP", 0},
      {"0", "GROUP", 0},           {"1 000", "GROUP", 1000},       {"99999999999", "GROUP", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeStored(c.text, c.marker), c.stored) << c.text;
  EXPECT_EQ(SizeShown(0), "0");
  EXPECT_EQ(SizeShown(250), "250");
  EXPECT_EQ(SizeShown(-1), "");
}

TEST(EncryptionIdentity, SplitAndJoinAtTheFirstBars) {
  EXPECT_EQ(JoinIdentity("", ""), "||");
  EncryptRec r = SplitIdentity("secret||CORP-1");
  EXPECT_EQ(r.passPhrase, "secret");
  EXPECT_EQ(r.corporateId, "CORP-1");
  r = SplitIdentity("a||b||c");
  EXPECT_EQ(r.passPhrase, "a");
  EXPECT_EQ(r.corporateId, "b||c");
  r = SplitIdentity("no bars");
  EXPECT_EQ(r.passPhrase, "");
  EXPECT_EQ(r.corporateId, "");
  // Too long together: the end of the corporate ID goes first.
  std::string joined = JoinIdentity(std::string(200, 'p'), std::string(100, 'c'));
  EXPECT_EQ(joined.size(), 255u);
  EXPECT_EQ(joined, std::string(200, 'p') + "||" + std::string(53, 'c'));
}

TEST(EncryptionIdentity, SaveWritesRecordZeroOnlyAndTheStateAfterTheFile) {
  Started st;
  core::UserRecordFile& users = st.s.gateway.Users.UserFile;
  core::UserRecord before = st.Record(users, 0);
  ASSERT_EQ(SaveEncryptionIdentity(st.s, "CORP \x84", "pass phrase"), IdentitySave::kSaved);
  core::UserRecord after = st.Record(users, 0);
  // Stored as typed (no code-page conversion); every other byte as before.
  EXPECT_EQ(after.EncryptionIdentity(), "pass phrase||CORP \x84");
  before.SetEncryptionIdentity("pass phrase||CORP \x84");
  EXPECT_TRUE(before == after);
  EXPECT_EQ(st.s.encryptIdentity.corporateId, "CORP \x84");
  EXPECT_EQ(st.s.encryptIdentity.passPhrase, "pass phrase");

  // "||" inside the pass phrase would be split there at the next start.
  EXPECT_EQ(SaveEncryptionIdentity(st.s, "X", "a||b"), IdentitySave::kBarsInPassPhrase);
  EXPECT_EQ(st.Record(users, 0).EncryptionIdentity(), "pass phrase||CORP \x84");
  EXPECT_EQ(st.s.encryptIdentity.passPhrase, "pass phrase");
}

TEST(EncryptionIdentity, HeldFileLeavesFileAndMemoryAsTheyWere) {
  Started st;
  std::string file = core::DirectoryFileName(st.s.gateway, core::DirectoryFileKind::kUser);
  std::string bytes = st.gw.Read("GATES/PRIV.DB");
  st.s.encryptIdentity = {"OLD", "old"};
  core::testing::FileHolder holder(file, core::kModeExclusive, 60000);
  ASSERT_TRUE(holder.Held()) << holder.Report();
  // The fixture keeps the directory in memory: the open test passes at once
  // and the refusal comes with the write-through.
  EXPECT_EQ(SaveEncryptionIdentity(st.s, "NEW", "new"), IdentitySave::kWriteFailed);
  holder.Release();
  EXPECT_EQ(st.gw.Read("GATES/PRIV.DB"), bytes);
  EXPECT_EQ(st.s.encryptIdentity.corporateId, "OLD");
  EXPECT_EQ(st.s.encryptIdentity.passPhrase, "old");
}

}  // namespace
}  // namespace qor::admin
