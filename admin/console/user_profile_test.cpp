// The user profile's logic on a copy of the fixture: a new user written from
// every page and read back by qorusers and by the record's bytes, the number
// taken at OK, the immediate address delete, the identity rule, and a save
// whose write is refused leaving the directory as it was.
#include "admin/console/user_profile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/file_mode.h"
#include "core/testing/file_holder.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"
#include "platform/kernel/kernel.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace ui = platform::ui;

// The helpers here go to the files directly, not through the form under test. At and Count each
// open the file, use it and close it again, so they leave no file open that could get in the way
// of a later Save.
struct Started : testing::StartedAdmin {
  template <typename Record>
  Record At(core::RecordFile<Record>& f, std::int32_t n) {
    Record r;
    f.Assign();
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Read(r), 0);
    f.Close();
    return r;
  }
  // Records are numbered from 0, so the count is also the number the next appended record will
  // get.
  std::int32_t Count(core::RecordFileBase& f) {
    f.Assign();
    f.Reset();
    std::int32_t n = f.Size();
    f.Close();
    return n;
  }
  // The listing comes from the separate qorusers program, so a user that only this process
  // believes in does not show up. The paths are passed as arguments to sh ($0, $1, $2) and not
  // pasted into the command, so blanks in them do no harm.
  std::string List() {
    std::string out = gw.File("list.txt");
    auto r = platform::kernel::RunProcess(
        {"sh", "-c", "\"$0\" list \"$1\" > \"$2\"", testing::BinDir() + "/qorusers", gw.Path(), out}, 30000);
    EXPECT_EQ(r.exitCode, 0);
    return gw.Read("list.txt");
  }
};

// Fills in all the pages, each with its Loaded flag where it has one, because a page without the
// flag keeps what is stored. The odd values are deliberate: each one exercises a conversion that
// the first test checks.
ProfileEntries EveryPage() {
  ProfileEntries e;
  e.firstName = "Greta";
  e.lastName = "Lind";
  e.signature = " group file ";
  e.autoReply = "None";
  e.organization = "Harbour";
  e.groupName = "SALES";
  e.addressesLoaded = true;
  // Record -1 marks a row that has no slot in the address file yet; the save appends one. The
  // first row becomes the user's primary address.
  e.gatewayRows = {{"Lind Greta @ SALES", -1}, {"Greta @ HQ", -1}};
  e.optionsLoaded = true;
  e.exportItem = 1;      // Not Included
  e.envelopeItem = 3;    // Group Setting
  e.localSize = "Group";   // not the LAN-LAN marker: 0
  e.internetLoaded = true;
  e.internetSize = "Group";
  e.realNameItem = 0;
  e.internetRows = {{"greta.lind@example.test", -1}};
  e.mciLoaded = true;
  e.account = "123-4567";
  // The five sizes cover the number parsing: "500kb" gives 500, an empty text and "Group Size"
  // give -1, "abc" gives 0 and "7" gives 7.
  e.mailSize = "500kb";
  e.faxSize = "";
  e.telexSize = "abc";
  e.postalSize = "Group Size";
  e.courierSize = "7";
  e.chargeCode = "REQ";
  e.sitedeskLoaded = true;
  e.webPassword = "pw1";
  e.visibleItem = 2;
  e.encryptionLoaded = true;
  e.userId = "Greta <greta.lind@example.test>";
  e.passPhrase = "sea breeze";
  return e;
}

TEST(UserProfile, NewUserFromEveryPageTakesItsNumberAtOkAndReadsBack) {
  Started st;
  core::UserDirectory& d = st.s.gateway.Users;
  // A current user of -1 makes Open start a new user instead of loading a record.
  st.s.currentUser = -1;
  st.s.currentGroup = 1;
  std::int32_t before = st.Count(d.UserFile);
  UserProfile p(st.s);
  ASSERT_TRUE(p.Open());
  EXPECT_TRUE(p.IsNew());
  EXPECT_EQ(p.Work().FirstName(), "New");
  EXPECT_EQ(p.Header("", " "), "New User");
  EXPECT_EQ(p.Header("Greta", "Lind"), "Greta Lind");
  // Another program appends a user while the form is open.
  ASSERT_EQ(st.gw.QorUsers("add @GW --first Other --last Admin --address Other@HQ"), 0);
  ProfileEntries e = EveryPage();
  ASSERT_EQ(p.Save(e), ProfileSave::kSaved);
  // The user added by the other program took number `before`. With 10 records at the start, that
  // one is number 10 and the form's user must be 11; a number fixed at Open would have overwritten
  // record 10.
  std::int32_t n = before + 1;
  EXPECT_EQ(st.s.currentUser, n);
  EXPECT_EQ(st.Count(d.UserFile), n + 1);
  EXPECT_NE(st.List().find(std::to_string(n) + "\tGreta\tLind\tLind Greta @ SALES\tgreta.lind@example.test"),
            std::string::npos)
      << st.List();
  core::UserRecord r = st.At(d.UserFile, n);
  EXPECT_EQ(r.Id(), n);
  EXPECT_EQ(r.GroupNo(), 2);   // SALES, chosen by name
  EXPECT_EQ(r.SignatureFile(), "");
  EXPECT_EQ(r.AutoReplyFile(), "None");
  EXPECT_EQ(r.Organization(), "Harbour");
  EXPECT_EQ(r.UserExport(), 0);
  EXPECT_EQ(r.EnvelopeInfo(), 255);
  // The text "Group" was entered for both sizes but is stored differently: 0 for the local size,
  // -1 for the Internet size.
  EXPECT_EQ(r.LocalSize(), 0);
  EXPECT_EQ(r.InternetSize(), -1);
  EXPECT_EQ(r.RealNameInAddress(), 1);
  EXPECT_EQ(r.MciAccount(), 1234567);
  EXPECT_EQ(r.MciMailSize(), 500);
  EXPECT_EQ(r.MciFaxSize(), -1);
  EXPECT_EQ(r.MciTelexSize(), 0);
  EXPECT_EQ(r.MciPostalSize(), -1);
  EXPECT_EQ(r.MciCourierSize(), 7);
  EXPECT_EQ(r.MciChargeCode(), "REQ");
  EXPECT_EQ(r.WebPassword(), "pw1");
  EXPECT_EQ(r.WebVisible(), -1);
  // The pass phrase is stored first and the user id second, with "||" between them.
  // IdentityFields, checked further down, hands them back the other way round.
  EXPECT_EQ(r.EncryptionIdentity(), "sea breeze||Greta <greta.lind@example.test>");
  EXPECT_NE(r.StatisticsStart(), 0);
  // The bytes at the record's offsets.
  EXPECT_EQ(core::record_bytes::GetInt32(r.Data(), core::user_field::kId), n);
  core::AddressRecord primary = st.At(d.GatewayAddressFile, r.PrimaryGatewayAddress());
  EXPECT_EQ(primary.Owner(), n);
  EXPECT_EQ(primary.Address(), "Lind Greta @ SALES");
  EXPECT_EQ(st.At(d.InternetAddressFile, r.PrimaryInternetAddress()).Address(), "greta.lind@example.test");

  // Opened again, the pages show what was stored.
  st.s.currentUser = n;
  UserProfile again(st.s);
  ASSERT_TRUE(again.Open());
  // False asks for the gateway addresses, true for the Internet ones. The rows must come back in
  // the order they were entered, primary first.
  auto rows = again.Addresses(false);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text, "Lind Greta @ SALES");
  EXPECT_EQ(rows[1].text, "Greta @ HQ");
  EXPECT_EQ(again.IdentityFields(), (std::pair<std::string, std::string>{"Greta <greta.lind@example.test>", "sea breeze"}));
  EXPECT_EQ(st.s.currentGroup, 2);
}

TEST(UserProfile, OnlyTheGeneralPageShownKeepsTheRestAsStored) {
  Started st;
  core::UserDirectory& d = st.s.gateway.Users;
  st.s.currentUser = 1;
  core::UserRecord before = st.At(d.UserFile, 1);
  UserProfile p(st.s);
  ASSERT_TRUE(p.Open());
  // None of the Loaded flags is set. The general page has no such flag, so all its fields are
  // filled from the working copy; one left empty would count as an entry of its own.
  ProfileEntries e;
  e.firstName = p.Work().FirstName();
  e.lastName = "Hansen-Berg";
  e.signature = UserProfile::FileShown(p.Work().SignatureFile());
  e.autoReply = UserProfile::FileShown(p.Work().AutoReplyFile());
  e.organization = p.Work().Organization();
  ASSERT_EQ(p.Save(e), ProfileSave::kSaved);
  core::UserRecord after = st.At(d.UserFile, 1);
  EXPECT_EQ(after.LastName(), "Hansen-Berg");
  // Making the one intended change on the earlier copy lets a single comparison of whole records
  // show that nothing else moved.
  before.SetLastName("Hansen-Berg");
  EXPECT_TRUE(before == after);
}

// Another program (the web server) writes record n of PRIV.DB.
void WriteBehindTheForm(const std::string& privDb, std::int32_t n, const core::UserRecord& r) {
  // Opening for both reading and writing keeps the existing contents, where writing alone would
  // empty the file. Record n starts at n times kSize, and the stream closes on return, so the
  // bytes are in place before the next read.
  std::fstream f(privDb, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(n) * core::UserRecord::kSize);
  f.write(reinterpret_cast<const char*>(r.Data()), core::UserRecord::kSize);
}

TEST(UserProfile, AChangeMadeElsewhereWhileTheFormWasOpenIsNotWrittenOverUnasked) {
  Started st;
  core::UserDirectory& d = st.s.gateway.Users;
  st.s.currentUser = 1;
  UserProfile p(st.s);
  ASSERT_TRUE(p.Open());
  core::UserRecord web = st.At(d.UserFile, 1);
  web.SetFirstName("Sophie2");
  WriteBehindTheForm(st.gw.File("GATES/PRIV.DB"), 1, web);
  // Taken after the outside write, so the comparison below proves that the refused save wrote
  // nothing and left "Sophie2" standing.
  const std::string changed = st.gw.Read("GATES/PRIV.DB");

  ProfileEntries e;
  e.firstName = "Sophie";
  e.lastName = p.Work().LastName();
  e.signature = UserProfile::FileShown(p.Work().SignatureFile());
  e.autoReply = UserProfile::FileShown(p.Work().AutoReplyFile());
  e.organization = p.Work().Organization();
  EXPECT_EQ(p.Save(e), ProfileSave::kChangedElsewhere);
  EXPECT_EQ(st.gw.Read("GATES/PRIV.DB"), changed);
  // Asked and told to, the form's values go in; a second OK finds its own write.
  ASSERT_EQ(p.Save(e, true), ProfileSave::kSaved);
  EXPECT_EQ(st.At(d.UserFile, 1).FirstName(), "Sophie");
  // After a save the form must compare against the record it has just written; if it still held
  // the one from Open, this call would report kChangedElsewhere.
  EXPECT_EQ(p.Save(e), ProfileSave::kSaved);
}

TEST(UserProfile, DeletedAddressIsFreedAtOnceAndCancelKeepsTheRest) {
  Started st;
  core::UserDirectory& d = st.s.gateway.Users;
  st.s.currentUser = 1;
  UserProfile p(st.s);
  ASSERT_TRUE(p.Open());
  auto rows = p.Addresses(true);
  ASSERT_FALSE(rows.empty());
  core::UserRecord user = st.At(d.UserFile, 1);
  // The delete goes to the address file at once, without waiting for Save. The slot stays in the
  // file but reads back as a blank record.
  ASSERT_TRUE(p.DeleteStored(true, rows[0].record));
  EXPECT_TRUE(st.At(d.InternetAddressFile, rows[0].record) == core::AddressRecord());
  // No save (Cancel): the user record is untouched.
  EXPECT_TRUE(st.At(d.UserFile, 1) == user);
}

TEST(UserProfile, RefusedWriteKeepsTheDirectoryAsItWas) {
  Started st;
  core::UserDirectory& d = st.s.gateway.Users;
  st.s.currentUser = -1;
  st.s.currentGroup = 1;
  std::string users = st.gw.Read("GATES/PRIV.DB");
  std::int32_t addresses = st.Count(d.GatewayAddressFile);
  UserProfile p(st.s);
  ASSERT_TRUE(p.Open());
  ProfileEntries e = EveryPage();
  {
    // The holder lives only in this block. It must be gone before the file is read below and
    // before the second Save, which needs the access refused here.
    core::testing::FileHolder holder(st.gw.File("GATES/PRIV.DB"), core::kModeExclusive, 60000);
    ASSERT_TRUE(holder.Held()) << holder.Report();
    st.boxes->Expect("The user was not saved.", ui::kIdOk, "Error");
    EXPECT_EQ(p.Save(e), ProfileSave::kRefused);
  }
  EXPECT_EQ(st.gw.Read("GATES/PRIV.DB"), users);
  // The address slots this attempt appended are free again.
  for (std::int32_t i = addresses; i < st.Count(d.GatewayAddressFile); ++i)
    EXPECT_TRUE(st.At(d.GatewayAddressFile, i) == core::AddressRecord()) << i;
  // The failed save must put the row back to -1; otherwise the retry would take it for an address
  // already stored, although its slot has been freed.
  EXPECT_EQ(e.gatewayRows[0].record, -1);
  // Once the file is free again the same entries save.
  ASSERT_EQ(p.Save(e), ProfileSave::kSaved);
  EXPECT_NE(st.List().find("Greta\tLind\tLind Greta @ SALES"), std::string::npos);
}

// A PRIV.DB two bytes short: the next Create New User must not land on the
// administrator's record (nor behind the partial one); the box says why.
TEST(UserProfile, ADamagedDirectoryRefusesTheSaveAndSaysWhy) {
  Started st;
  st.s.currentUser = -1;
  st.s.currentGroup = 1;
  std::string users = st.gw.Read("GATES/PRIV.DB");
  // Open still succeeds on the shortened file; it is Save that refuses. Both files are then
  // compared byte for byte, so a refusal that padded or extended PRIV.DB, or touched PRIV.QOR,
  // would fail.
  users.resize(users.size() - 2);
  st.gw.Write("GATES/PRIV.DB", users);
  const std::string qor = st.gw.Read("GATES/PRIV.QOR");
  UserProfile p(st.s);
  ASSERT_TRUE(p.Open());
  ProfileEntries e = EveryPage();
  st.boxes->Expect("PRIV.DB is damaged: " , ui::kIdOk, "Error");
  EXPECT_EQ(p.Save(e), ProfileSave::kRefused);
  EXPECT_EQ(st.gw.Read("GATES/PRIV.DB"), users);
  EXPECT_EQ(st.gw.Read("GATES/PRIV.QOR"), qor);
}

TEST(UserProfile, ComboRulesOfThePages) {
  EXPECT_EQ(UserProfile::FileStored("group file"), "");
  EXPECT_EQ(UserProfile::FileStored(" Group File"), "");
  EXPECT_EQ(UserProfile::FileStored("None"), "None");
  EXPECT_EQ(UserProfile::FileStored("/srv/SIGN/A.TXT"), "/srv/SIGN/A.TXT");
  EXPECT_EQ(UserProfile::FileShown(""), "Group File");
  // The item is top minus value, valid from 0 to top + 1. With top 2, value -1 gives item 3; value
  // 5 with top 1 gives -4, which is out of range and becomes -1, no selection.
  struct Case {
    int value, top, item;
  } items[] = {{1, 1, 0}, {0, 1, 1}, {-1, 1, 2}, {5, 1, -1}, {2, 2, 0}, {1, 2, 1}, {0, 2, 2}, {-1, 2, 3}, {-7, 2, -1}};
  for (const Case& c : items) EXPECT_EQ(UserProfile::ItemOf(c.value, c.top), c.item) << c.value << "/" << c.top;
  std::vector<std::string> accounts = {"123-4567", "765-4321"};
  EXPECT_EQ(UserProfile::AccountText(1234567, accounts), "123-4567");
  // An account that is not in the list shows the same text as 0, so the text alone does not tell
  // the two apart.
  EXPECT_EQ(UserProfile::AccountText(9999999, accounts), "None");
  EXPECT_EQ(UserProfile::AccountText(-1, accounts), "Group Account");
  EXPECT_EQ(UserProfile::AccountText(0, accounts), "None");
  EXPECT_EQ(UserProfile::AccountValue("765-4321"), 7654321);
  EXPECT_EQ(UserProfile::AccountValue("Group Account"), -1);
  EXPECT_EQ(UserProfile::AccountValue("None"), 0);
  // One name that is not blank is enough to enable OK.
  EXPECT_TRUE(UserProfile::OkEnabled(" ", "x"));
  EXPECT_FALSE(UserProfile::OkEnabled(" ", "  "));
}

TEST(UserProfile, MciAccountsComeFromTheSettingsFileWithOrWithoutTheDash) {
  Started st;
  std::string ini = st.gw.Read("QOR3.INI");
  // The first two sections are written without and with the dash and must both come out with it;
  // the third must give no entry.
  st.gw.Write("QOR3.INI", ini + "[MCI:1234567]\r\nPW=x\r\n[MCI:765-4321]\r\n[mci:000-0000]\r\n");
  UserProfile p(st.s);
  st.s.currentUser = 1;
  ASSERT_TRUE(p.Open());
  EXPECT_EQ(p.MciAccounts(), (std::vector<std::string>{"123-4567", "765-4321"}));
}

TEST(UserProfile, StatusChoicesWriteTheWorkingCopyWithTheMarkers) {
  Started st;
  st.s.currentUser = 1;
  UserProfile p(st.s);
  ASSERT_TRUE(p.Open());
  // Item 2 is the group marker, and it is stored by field: 255 for the gateway, which is -1 in an
  // unsigned byte, and -1 for Pagehand. Reading the gateway's item must turn 255 back into 2.
  // Nothing is saved here.
  p.SetStatusItem(Application::kGateway, 2);
  EXPECT_EQ(p.Work().GatewayActive(), 255);
  EXPECT_EQ(p.StatusItem(Application::kGateway), 2);
  p.SetStatusItem(Application::kTranslator, 1);
  EXPECT_EQ(p.Work().TranslatorActive(), 0);
  p.SetStatusItem(Application::kPagehand, 2);
  EXPECT_EQ(p.Work().PagehandActive(), -1);
  EXPECT_EQ(p.StatusItem(Application::kTranslator), 1);
}

}  // namespace
}  // namespace qor::admin
