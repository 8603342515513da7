// Groups from the post offices of a copy of the fixture, users moved into
// them, and signature files from a template with placeholders.
#include "admin/console/group_creation.h"

#include <gtest/gtest.h>

#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/normalise.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/fs.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace fs = platform::fs;
namespace cp = platform::codepage;

// The fixture shares one gateway folder and one AdminState among the helpers. Each helper opens a
// record file, does one thing and closes it again, so the command under test finds none of them
// left open. Tests that change QOR3.INI do so before they call Start.
class Bulk : public ::testing::Test {
 protected:
  // A failed assertion here ends Start alone. The calling test runs on, already marked as failed.
  void Start() {
    gw.Prepare(s);
    ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  }
  // Record occurs only as the return type, so it cannot be deduced and callers name both types. A
  // read that fails is reported with the record number, and the file is still closed.
  template <typename File, typename Record>
  Record Get(File& f, std::int32_t n) {
    Record r;
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Read(r), 0) << n;
    f.Close();
    return r;
  }
  // Both types follow from the arguments here, unlike in Get. The record at n is overwritten in
  // place.
  template <typename File, typename Record>
  void Put(File& f, std::int32_t n, const Record& r) {
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Write(r), 0) << n;
    f.Close();
  }
  core::UserRecord User(std::int32_t n) { return Get<core::UserRecordFile, core::UserRecord>(s.gateway.Users.UserFile, n); }
  core::UserRecord Group(std::int32_t n) {
    return Get<core::UserRecordFile, core::UserRecord>(s.gateway.Users.GroupFile, n);
  }
  // Group 0 is counted too, so the result is also the number that the next appended group gets:
  // with 5 records the first new group is number 5.
  std::int32_t GroupCount() {
    s.gateway.Users.GroupFile.Reset();
    std::int32_t n = s.gateway.Users.GroupFile.Size();
    s.gateway.Users.GroupFile.Close();
    return n;
  }
  // The user record holds only the number of its address record. The address is changed there, and
  // the user record itself stays as it was.
  void SetGatewayAddress(std::int32_t user, const std::string& address) {
    core::AddressRecordFile& f = s.gateway.Users.GatewayAddressFile;
    auto a = Get<core::AddressRecordFile, core::AddressRecord>(f, User(user).PrimaryGatewayAddress());
    a.SetAddress(address);
    Put(f, User(user).PrimaryGatewayAddress(), a);
  }
  // A user's names (ANSI), signature field and MCI account.
  void SetUser(std::int32_t n, const std::string& first, const std::string& last, const std::string& sign,
               std::int32_t account, std::int32_t group) {
    // The record is read first and then changed, so fields not named here, such as the address
    // numbers, survive. Names are stored in the OEM code page, hence the conversion from ANSI.
    core::UserRecord r = User(n);
    r.SetFirstName(cp::AnsiToOem(first));
    r.SetLastName(cp::AnsiToOem(last));
    r.SetSignatureFile(sign);
    r.SetMciAccount(account);
    r.SetGroupNo(group);
    Put(s.gateway.Users.UserFile, n, r);
  }

  // Members are destroyed in reverse order, so the state goes before the gateway it was started
  // on.
  AdminGateway gw{true};
  core::testing::TestUi boxes;
  AdminState s;
  testing::NoPasswordHost host;
};

TEST_F(Bulk, PostOfficesAreCutAndCounted) {
  std::string ini = gw.Read("QOR3.INI");
  // The lines cover how a key is matched and a value cut. "gate name" counts despite its case and
  // blank, "GateNameX" counts because it begins like GateName, and "Gate" does not. The 60 letters
  // must come back as 50.
  ini += "\r\n[MSMAIL]\r\nDir=MSMAIL\r\nGateName=  Far East   {MS:FAREAST}\r\ngate name=" + std::string(60, 'L') +
         "\r\nGateNameX=Odd\r\nGate=NotOne\r\n[MHS]\r\nDir=MHS\r\n";
  gw.Write("QOR3.INI", ini);
  Start();
  EXPECT_EQ(CollectPostOffices(s.gateway, "CCMAIL"), (std::vector<std::string>{"HQ", "SALES"}));
  // The section is asked for as "MSMail" but written "[MSMAIL]", so case must not matter. "  Far
  // East   {MS:FAREAST}" loses the brace part and the blanks before it but keeps its two leading
  // blanks.
  EXPECT_EQ(CollectPostOffices(s.gateway, "MSMail"),
            (std::vector<std::string>{"  Far East", std::string(50, 'L'), "Odd"}));
  EXPECT_TRUE(CollectPostOffices(s.gateway, "MHS").empty());
  EXPECT_TRUE(CollectPostOffices(s.gateway, "GROUPWISE").empty());
}

TEST_F(Bulk, GroupsComeOnceAndUsersFollowTheirPostOffice) {
  std::string ini = gw.Read("QOR3.INI");
  ini += "\r\n[MSMAIL]\r\nDir=MSMAIL\r\nGateName=s a l e s\r\nGateName=Växjö Werk\r\nGateName=hq\r\n";
  // The literal is UTF-8 while the settings file is read as ANSI, so the umlauts have to be
  // converted before writing.
  gw.Write("QOR3.INI", cp::Utf8ToAnsi(ini));
  Start();
  const std::int32_t before = GroupCount();
  ASSERT_EQ(before, 5);   // the default group and four of the fixture
  // A user of HQ without an at sign, and one whose post office has no group.
  SetGatewayAddress(1, "Hansen Paul HQ");
  SetGatewayAddress(4, "Keller Lukas @ Nowhere");
  std::vector<std::string> status;
  BulkProgress p;
  // Only status is set. Calling an empty std::function throws, so the commands must cope with
  // missing range and position callbacks.
  p.status = [&](const std::string& t) { status.push_back(t); };
  ASSERT_TRUE(CreateGroupsFromPostOffices(s.gateway, p));
  // HQ and EXAMPLE are new; SALES matches "Sales" and "s a l e s" too, "hq" the new HQ.
  ASSERT_EQ(GroupCount(), before + 3);
  // New groups are appended in the order their post offices are found, so with before at 5 HQ gets
  // number 5, EXAMPLE 6 and Växjö Werk 7.
  EXPECT_EQ(Group(before).FirstName(), "HQ");
  EXPECT_EQ(Group(before).Id(), before);
  EXPECT_EQ(Group(before + 1).FirstName(), "EXAMPLE");
  EXPECT_EQ(cp::OemToAnsi(Group(before + 2).FirstName()), cp::Utf8ToAnsi("Växjö Werk"));
  // A copy of the default group apart from number and name.
  core::UserRecord def = Group(0), made = Group(before);
  // Number and name are set back to those of the default group, so that one comparison covers all
  // the other fields.
  made.SetId(def.Id());
  made.SetFirstName(def.FirstName());
  EXPECT_TRUE(made == def);
  // A second run must add nothing, because the groups made by the first now match their post
  // offices.
  ASSERT_TRUE(CreateGroupsFromPostOffices(s.gateway, p));
  EXPECT_EQ(GroupCount(), before + 3);
  EXPECT_EQ(status.front(), "Creating Groups...");

  EXPECT_EQ(User(2).GroupNo(), 1);   // "Nyström Lukas @ HQ" in Headquarters
  const std::int32_t sales = User(3).GroupNo();
  // User 2 alone makes the count positive: its address ends in "@ HQ", and it goes from group 1 to
  // the new group 5.
  EXPECT_GT(MoveUsersToPostOfficeGroups(s.gateway, p), 0);
  EXPECT_EQ(status.back(), "Moving Users...");
  EXPECT_EQ(User(2).GroupNo(), before);       // now in HQ
  EXPECT_EQ(User(3).GroupNo(), sales);        // SALES stays in Sales
  EXPECT_EQ(User(1).GroupNo(), 1);            // no at sign
  EXPECT_EQ(User(4).GroupNo(), 1);            // no such group
  EXPECT_EQ(User(5).GroupNo(), 4);            // SUPPORT is Support
}

TEST_F(Bulk, SignatureNamesPlaceholdersAndOverwrite) {
  Start();
  const std::string aasa = cp::Utf8ToAnsi("Åsa"), oeberg = cp::Utf8ToAnsi("Öberg");
  core::UserRecord g = Group(2);
  // Group 2 gets an account so that the users show the three cases: user 1 with -1 takes 4711 from
  // the group, user 2 with 0 has none, and user 3 has its own 1234.
  g.SetMciAccount(4711);
  Put(s.gateway.Users.GroupFile, 2, g);
  SetUser(1, "Anna", "Berg", "", -1, 2);
  // Users 1 and 2 have the same name and so the same stem BERGANN. Only the number behind it keeps
  // their files apart.
  SetUser(2, "Anna", "Berg", "", 0, 2);
  SetUser(3, aasa, oeberg, "SIGN\\OLD.TXT", 1234, 2);
  SetUser(4, "Bo", "Li", "", 99, 3);
  const std::string tail(600, 'x');   // far past any old cut
  gw.Write("SIGN/_DEFAULT.SIG", "<FIRSTNAME> <LASTNAME> <MBX>|<MBX>" + tail +
                                    "\r\nMCI#: <MCIACCOUNT>\r\nX.400: <X400>\r\n<INTERNET> <INTERNET>\r\n");

  SignatureRun run;
  run.scope = 2;
  run.group = 2;
  // Group 2 holds users 1, 2 and 3, but user 3 already has a signature file and overwrite is off,
  // which leaves two.
  EXPECT_EQ(CreateSignatureFiles(s.gateway, run, {}), 2);
  EXPECT_EQ(User(1).SignatureFile(), "SIGN\\BERGANN1.TXT");
  EXPECT_EQ(User(2).SignatureFile(), "SIGN\\BERGANN2.TXT");
  EXPECT_EQ(User(3).SignatureFile(), "SIGN\\OLD.TXT");   // kept without Overwrite
  EXPECT_EQ(User(4).SignatureFile(), "");                // another group

  // Gateway addresses are stored as OEM text and the signature file is ANSI, so the expected text
  // is converted first.
  const std::string mbx = cp::OemToAnsi(
      Get<core::AddressRecordFile, core::AddressRecord>(s.gateway.Users.GatewayAddressFile, User(1).PrimaryGatewayAddress())
          .Address());
  const std::string inet =
      Get<core::AddressRecordFile, core::AddressRecord>(s.gateway.Users.InternetAddressFile, User(1).PrimaryInternetAddress())
          .Address();
  // Both <MBX> on the first line are filled, but <INTERNET> only once, so its second occurrence
  // stays in the file as text.
  EXPECT_EQ(gw.Read("SIGN/BERGANN1.TXT"), "Anna Berg " + mbx + "|" + mbx + tail + "\r\nMCI#: 4711\r\nX.400: S=Berg/G=Anna/DDA:MBX1=" +
                                              mbx + "/DDA:EMS=4711/C=US/A=MCI\r\n" + inet + " <INTERNET>\r\n");
  const std::string second = gw.Read("SIGN/BERGANN2.TXT");
  // Account 0 leaves the placeholder empty but keeps its line, while the X.400 form drops the
  // whole DDA:EMS part.
  EXPECT_NE(second.find("\r\nMCI#: \r\n"), std::string::npos);
  EXPECT_EQ(second.find("DDA:EMS"), std::string::npos);

  run.scope = 1;
  run.selectedUsers = {3};
  EXPECT_EQ(CreateSignatureFiles(s.gateway, run, {}), 0);
  run.overwrite = true;
  run.selectedUsers = {3, 1};
  EXPECT_EQ(CreateSignatureFiles(s.gateway, run, {}), 2);
  EXPECT_EQ(User(3).SignatureFile(), "SIGN\\OBERASA1.TXT");
  // Overwrite replaces the user's field, not the old file: BERGANN1 and BERGANN2 exist, so user 1
  // gets number 3.
  EXPECT_EQ(User(1).SignatureFile(), "SIGN\\BERGANN3.TXT");   // the next free number
  EXPECT_TRUE(fs::Exists(gw.File("SIGN/BERGANN1.TXT")));
  EXPECT_NE(gw.Read("SIGN/OBERASA1.TXT").find(aasa + " " + oeberg), std::string::npos);

  // No template lines: nothing written.
  gw.Write("SIGN/_DEFAULT.SIG", "");
  run.scope = 3;
  // Overwrite is still on and the scope is all users, so only the empty template can be the reason
  // for 0.
  EXPECT_EQ(CreateSignatureFiles(s.gateway, run, {}), 0);
}

TEST(SignatureTemplate, ForEditingItIsTheFileOrTheDefaultWithItsFolderMade) {
  AdminGateway gw(false);
  core::GatewayState g;
  g.GatewayDir = gw.Path();
  EXPECT_EQ(SignatureTemplateForEditing(g), DefaultSignatureTemplate());
  // The folder is there for the template's first write, the template not yet.
  EXPECT_TRUE(platform::fs::IsDirectory(gw.File("SIGN")));
  EXPECT_FALSE(platform::fs::Exists(gw.File("SIGN/_DEFAULT.SIG")));
  // The text comes with a bare LF and must read back as two lines without any trace of the line
  // ending.
  ASSERT_EQ(WriteSignatureTemplate(g, "Regards\n<FIRSTNAME>"), 0);
  EXPECT_EQ(SignatureTemplateForEditing(g), (std::vector<std::string>{"Regards", "<FIRSTNAME>"}));
}

TEST(SignatureText, PlaceholdersAndTheX400Form) {
  struct Case {
    SignatureValues v;
    std::string x400;
  };
  // Empty values drop their part together with its slash, while "C=US/A=MCI" always closes the
  // form. The Internet address is given in the first case but has no place in the result.
  const Case cases[] = {
      {{"Anna", "Berg", "a@x", "Berg Anna @ HQ", "12"}, "S=Berg/G=Anna/DDA:MBX1=Berg Anna @ HQ/DDA:EMS=12/C=US/A=MCI"},
      {{"", "Berg", "", "", ""}, "S=Berg/C=US/A=MCI"},
      {{"Anna", "", "", "", "7"}, "G=Anna/DDA:EMS=7/C=US/A=MCI"},
      {{}, "C=US/A=MCI"},
  };
  for (const Case& c : cases) EXPECT_EQ(X400Form(c.v), c.x400);
  EXPECT_EQ(MciAccountText(-1, 55), "55");
  EXPECT_EQ(MciAccountText(-1, 0), "");
  EXPECT_EQ(MciAccountText(0, 55), "");
  EXPECT_EQ(MciAccountText(9, 55), "9");
  EXPECT_EQ(SignatureStem("Anna", "Berg"), "BERGANN");
  EXPECT_EQ(SignatureStem(cp::Utf8ToAnsi("Åsa"), cp::Utf8ToAnsi("Öberg")), "OBERASA");
  // The blank in "van Dyk" yields VAN and not VAND: letters behind it do not fill up the four.
  EXPECT_EQ(SignatureStem("Jo", "van Dyk"), "VANJO");
  // Each placeholder once, <MBX> twice, nothing of a long line lost.
  const std::string tail(1000, 'y');
  EXPECT_EQ(FillSignatureLine("<MBX><MBX><MBX> <LASTNAME>" + tail + "<LASTNAME>", cases[0].v),
            "Berg Anna @ HQBerg Anna @ HQ<MBX> Berg" + tail + "<LASTNAME>");
  const std::vector<std::string> def = DefaultSignatureTemplate();
  ASSERT_EQ(def.size(), 11u);
  EXPECT_EQ(def[0], std::string(53, '*'));
  EXPECT_EQ(def[9], "X.400: <X400>");
}

}  // namespace
}  // namespace qor::admin
