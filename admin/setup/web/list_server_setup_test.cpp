// The list server's lists on a copy of the gateway fixture (Dir=LISTSERV,
// lists STAFF.LST "All Staff" and NEWS.SUB "Customer News"): the member file
// name, the files OK writes and keeps, the list's user, and what the web
// server reads back.
#include "admin/setup/web/list_server_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "admin/console/testing/admin_gateway.h"
#include "core/file_mode.h"
#include "core/settings_text.h"
#include "core/testing/file_holder.h"
#include "core/testing/local_clock.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"
#include "sitedesk/list_server.h"
#include "sitedesk/web_log.h"

namespace qor::admin::setup {
namespace {

namespace fs = platform::fs;
namespace ui = platform::ui;
using testing::AdminGateway;

// Cutting to eight characters comes last: "Sales team" loses its blank and becomes SALESTEAM, then
// SALESTEA. "../.." turns into five underscores, so neither dots nor slashes from a display name
// reach the path of the member file. The letter 0xC4 folds to a plain A instead of an underscore.
TEST(SetupListServerNames, MemberFileNames) {
  struct Case {
    const char *display, *base;
  };
  for (const Case& c : {Case{"Sales team", "SALESTEA"}, Case{"a/b&c", "A_B_C"}, Case{"\xc4rger", "ARGER"},
                        Case{"../..", "_____"}, Case{"", "LIST"}, Case{"   ", "LIST"}, Case{"x-y_z", "X-Y_Z"},
                        Case{"Sales*?.SUB", "SALES___"}})
    EXPECT_EQ(ListFileBase(c.display), c.base) << c.display;
  // The result of one try can be fed back in, because the last character of the base is replaced
  // each time: SALESTE1 less its last character plus 2 gives SALESTE2. Try 10 has two digits, so
  // SALESTE9 becomes SALESTE10, a base of nine characters.
  EXPECT_EQ(NextListFileName("SALESTEA.SUB", 1), "SALESTE1.SUB");
  EXPECT_EQ(NextListFileName("SALESTE1.SUB", 2), "SALESTE2.SUB");
  EXPECT_EQ(NextListFileName("SALESTE9.SUB", 10), "SALESTE10.SUB");
  EXPECT_EQ(DefaultWelcome("Sales")[0], "Welcome to Sales list server.\r");
}

// Gives each test its own gateway copy, message box recorder and state. Members are destroyed in
// reverse order, so the state goes before the gateway it was prepared from.
struct SetupListServer : ::testing::Test {
  void Start(bool cached = true) {
    if (!cached) {
      std::string ini = gw.Read("QOR3.INI");
      // The 12 is the length of "ReadUsers=ON". The edit has to come before Prepare and
      // RunStartup, so that startup already finds the changed setting.
      ini.replace(ini.find("ReadUsers=ON"), 12, "ReadUsers=OFF");
      gw.Write("QOR3.INI", ini);
    }
    gw.Prepare(s);
    testing::NoPasswordHost host;
    ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
    // Several tests write member files straight into this directory before any list has been
    // saved, so it has to exist from the start.
    fs::MakeDirectories(gw.File("LISTSERV"));
  }
  // Record numbers start at 0, so the count taken before a save is also the number of the record
  // that the save appends, and the count less one is the last record.
  std::int32_t Count(core::RecordFileBase& f) {
    f.Reset();
    return f.Size();
  }
  core::UserRecord User(std::int32_t n) {
    core::UserRecord r;
    core::UserRecordFile& f = s.gateway.Users.UserFile;
    f.Reset();
    f.Seek(n);
    // A failed read marks the test as failed but does not stop it; the caller then goes on with a
    // default record.
    EXPECT_EQ(f.Read(r), 0);
    return r;
  }
  std::string Address(core::AddressRecordFile& f, std::int32_t n) {
    core::AddressRecord a;
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Read(a), 0);
    return a.Address();
  }
  std::string GroupName(std::int32_t n) {
    core::UserRecord r;
    core::UserRecordFile& f = s.gateway.Users.GroupFile;
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Read(r), 0);
    return r.FirstName();
  }
  // Cuts from the header to the line break right before the next "[". The blank line between
  // sections leaves the last entry its own line end, which is why the expected texts finish with
  // one. With no section after it, the cut runs to the end of the file.
  std::string ListServSection() {
    std::string ini = gw.Read("QOR3.INI");
    std::size_t start = ini.find("[ListServ]");
    return ini.substr(start, ini.find("\r\n[", start + 1) - start);
  }
  bool Exists(const std::string& name) { return fs::Exists(gw.File(name)); }

  AdminGateway gw{true};
  core::testing::TestUi boxes;
  AdminState s;
};

// Follows one new list through everything a save touches: member file, texts, queue directories,
// ini section, settings record and user directory. The later parts build on the list saved first,
// so their order matters.
TEST_F(SetupListServer, NewListGetsItsFilesDisplayLineAndServiceUser) {
  Start();
  const std::int32_t users = Count(s.gateway.Users.UserFile);
  ListServerSetup d(s.gateway);
  d.Open(0);
  EXPECT_TRUE(d.IsNew());
  EXPECT_EQ(d.displayName, "Untitled");
  EXPECT_EQ(d.MemberCaption(), "Subscribers: 0 ");
  EXPECT_TRUE(d.Subscribers());
  d.displayName = "Sales team";
  d.internetAddress = "sales@x.test";
  d.AddMember("-@SMTP {a@x.test}");
  d.AddMember("");
  EXPECT_EQ(d.MemberCaption(), "Subscribers: 1 ");
  ASSERT_EQ(d.Save(), 0);
  EXPECT_EQ(gw.Read("LISTSERV/SALESTEA.SUB"), "-@SMTP {a@x.test}\r\n");
  EXPECT_TRUE(Exists("LISTSERV/SALESTEA.WCM"));
  EXPECT_TRUE(fs::IsDirectory(gw.File("LISTSERV/IN")));
  EXPECT_TRUE(fs::IsDirectory(gw.File("LISTSERV/OUT")));
  // Adding a list leaves the two older Display lines where they stand; the new line goes to the
  // end of the section, after MemberCheck.
  EXPECT_EQ(ListServSection(),
            "[ListServ]\r\nDir=LISTSERV\r\nGateName=LISTSERV\r\nDisplay=STAFF.LST:All Staff\r\n"
            "Display=NEWS.SUB:Customer News\r\nMemberCheck=OFF\r\nDisplay=SALESTEA.SUB:Sales team\r\n");
  // DisplayList counts from 0 while Open counts from 1, so the third list is entry 2 here and is
  // opened with 3 further down.
  EXPECT_EQ(s.Records().ListServSettings.DisplayList[2], "SALESTEA.SUB:Sales team");

  ASSERT_EQ(Count(s.gateway.Users.UserFile), users + 1);
  core::UserRecord u = User(users);
  EXPECT_EQ(u.Id(), users);
  EXPECT_EQ(u.FirstName(), "Sales team");
  EXPECT_EQ(u.LastName(), "ListServer");
  EXPECT_EQ(GroupName(u.GroupNo()), "Services");
  // The address is the member file's base without its extension, then the GateName of the section:
  // SALESTEA.SUB and LISTSERV give "SALESTEA @ LISTSERV".
  EXPECT_EQ(Address(s.gateway.Users.GatewayAddressFile, u.PrimaryGatewayAddress()), "SALESTEA @ LISTSERV");
  EXPECT_EQ(Address(s.gateway.Users.InternetAddressFile, u.PrimaryInternetAddress()), "sales@x.test");

  // A second list of that name takes the next file name and the one
  // Services group.
  const std::int32_t groups = Count(s.gateway.Users.GroupFile);
  ListServerSetup again(s.gateway);
  again.Open(0);
  again.displayName = "Sales team";
  ASSERT_EQ(again.Save(), 0);
  // SALESTEA.SUB is taken by the first list, so the first retry name is used. The display name may
  // occur twice; the file name may not.
  EXPECT_EQ(again.FileName(), "SALESTE1.SUB");
  EXPECT_EQ(Count(s.gateway.Users.GroupFile), groups);
  EXPECT_EQ(Address(s.gateway.Users.GatewayAddressFile, User(users + 1).PrimaryGatewayAddress()),
            "SALESTE1 @ LISTSERV");
  // No Internet address was entered for this list, and record number 0 stands for none.
  EXPECT_EQ(User(users + 1).PrimaryInternetAddress(), 0);

  // The web server's loader reads the lists back.
  sitedesk::WebLogger log{gw.Path(), false};
  sitedesk::ListServerData lists = sitedesk::WebLoadListServer(gw.File("QOR3.INI"), log);
  EXPECT_EQ(lists.dir, "LISTSERV");
  // The lookup ignores case, and of the two lists called "Sales team" it returns the one that
  // comes first. The size of 4 below is the two fixture lists plus the two made here.
  EXPECT_EQ(lists.table.LookupNameValue("sales team"), "SALESTEA.SUB");
  EXPECT_EQ(lists.table.LookupNameValue("All Staff"), "STAFF.LST");
  EXPECT_EQ(lists.table.Size(), 4u);

  // Opened again, the list shows its user's address and its members.
  ListServerSetup open(s.gateway);
  open.Open(3);
  EXPECT_FALSE(open.IsNew());
  EXPECT_EQ(open.displayName, "Sales team");
  EXPECT_EQ(open.internetAddress, "sales@x.test");
  ASSERT_EQ(open.members.size(), 1u);
  EXPECT_EQ(open.members[0], "-@SMTP {a@x.test}");
}

// Turning off automatic subscription changes the extension from .SUB to .LST. The save has to
// carry the members over to the new file and remove the old one together with both texts.
TEST_F(SetupListServer, ClosingAListRenamesItsMemberFileAndDropsItsTexts) {
  Start();
  // A member in code page 850 (u umlaut is 0x81), blank lines around it.
  gw.Write("LISTSERV/NEWS.SUB", "-@SMTP {m\x81ller@x.test}\r\n\r\n  \r\nQUARRY @ HQ\r\n");
  gw.Write("LISTSERV/NEWS.WCM", "Hello\r\n");
  gw.Write("LISTSERV/NEWS.BYE", "Bye\r\n");
  ListServerSetup d(s.gateway);
  d.Open(2);
  // Four lines went in, but the empty one and the one holding just spaces are dropped, which
  // leaves two members.
  ASSERT_EQ(d.members.size(), 2u);
  // Members are held in ANSI, where the u umlaut is 0xFC. The save turns it back into 0x81, so the
  // stored byte is the same as before.
  EXPECT_EQ(d.members[0], "-@SMTP {m\xfcller@x.test}");
  EXPECT_EQ(d.MemberCaption(), "Subscribers: 2 ");
  EXPECT_EQ(d.welcome, std::vector<std::string>{"Hello"});
  d.SetSubscribers(false);
  ASSERT_EQ(d.Save(), 0);
  EXPECT_EQ(gw.Read("LISTSERV/NEWS.LST"), "-@SMTP {m\x81ller@x.test}\r\nQUARRY @ HQ\r\n");
  EXPECT_FALSE(Exists("LISTSERV/NEWS.SUB"));
  EXPECT_FALSE(Exists("LISTSERV/NEWS.WCM"));
  EXPECT_FALSE(Exists("LISTSERV/NEWS.BYE"));
  // Changing a list writes the Display lines anew behind MemberCheck, in their old order, so the
  // slot numbers of the lists stay as they were.
  EXPECT_EQ(ListServSection(),
            "[ListServ]\r\nDir=LISTSERV\r\nGateName=LISTSERV\r\nMemberCheck=OFF\r\nDisplay=STAFF.LST:All Staff\r\n"
            "Display=NEWS.LST:Customer News\r\n");
}

// The member file is named once, when the list is made. A later display name changes the Display
// line and the user's first name, but neither the file name nor the number of users.
TEST_F(SetupListServer, RenamingKeepsTheFileAndTheOneServiceUser) {
  Start();
  ListServerSetup first(s.gateway);
  first.Open(2);   // the fixture's list has no user yet: OK makes it
  ASSERT_EQ(first.Save(), 0);
  const std::int32_t users = Count(s.gateway.Users.UserFile);
  const std::int32_t internet = Count(s.gateway.Users.InternetAddressFile);

  ListServerSetup d(s.gateway);
  d.Open(2);
  d.displayName = "Customer News Weekly Edition For Everyone";
  d.internetAddress = "news@x.test";
  ASSERT_EQ(d.Save(), 0);
  EXPECT_EQ(d.FileName(), "NEWS.SUB");
  EXPECT_NE(ListServSection().find("Display=NEWS.SUB:Customer News Weekly Edition For Everyone\r\n"),
            std::string::npos);
  EXPECT_EQ(Count(s.gateway.Users.UserFile), users);
  core::UserRecord u = User(users - 1);
  // The new name has 41 characters. The ini line keeps them all, while the user record cuts the
  // first name at 35, in the middle of "Everyone".
  EXPECT_EQ(u.FirstName(), "Customer News Weekly Edition For Ev");   // 35 characters
  EXPECT_EQ(Address(s.gateway.Users.InternetAddressFile, u.PrimaryInternetAddress()), "news@x.test");
  // The first save had no Internet address, so this one appends a record. The save after it finds
  // that record through the user and overwrites it, so the count stays the same.
  EXPECT_EQ(Count(s.gateway.Users.InternetAddressFile), internet + 1);
  // Another OK writes the address in place.
  d.internetAddress = "news2@x.test";
  ASSERT_EQ(d.Save(), 0);
  EXPECT_EQ(Count(s.gateway.Users.InternetAddressFile), internet + 1);
  EXPECT_EQ(Count(s.gateway.Users.UserFile), users);
}

TEST_F(SetupListServer, MissingWelcomeShowsTheDefaultAndOkWritesIt) {
  Start();
  gw.Write("LISTSERV/NEWS.SUB", "");
  ListServerSetup d(s.gateway);
  d.Open(2);
  EXPECT_EQ(d.welcome, DefaultWelcome("Customer News"));
  EXPECT_EQ(d.goodbye, DefaultGoodbye());
  ASSERT_EQ(d.Save(), 0);
  // The first welcome line ends in its own carriage return and the file adds a full line end,
  // which gives two carriage returns before the line feed. Reading must strip just one of them for
  // the round trip below to hold.
  EXPECT_EQ(gw.Read("LISTSERV/NEWS.WCM"),
            "Welcome to Customer News list server.\r\r\nThis message confirms that you have been added\r\n"
            "to this list server.\r\nTo unsubscribe, send a reply message with\r\n"
            "the word UNSUBSCRIBE in the subject field.\r\n");
  EXPECT_EQ(gw.Read("LISTSERV/NEWS.BYE"),
            "This message confirms that you have been\r\ndeleted from this list server.\r\n");
  // Read back, the inner carriage return stays where it was.
  ListServerSetup again(s.gateway);
  again.Open(2);
  EXPECT_EQ(again.welcome, DefaultWelcome("Customer News"));
}

// A user directory that cannot be read must stop the save before the first write. Otherwise a list
// could be stored without its user, or get a second one.
TEST_F(SetupListServer, LockedUserDirectoryAtOpeningRefusesOk) {
  Start(false);
  gw.Write("LISTSERV/NEWS.SUB", "A @ HQ\r\nB @ HQ\r\n");
  const std::string ini = gw.Read("QOR3.INI");
  const std::int32_t users = Count(s.gateway.Users.UserFile);
  core::testing::LocalClock clock;
  clock.Set(2026, 3, 2, 10, 0, 0);
  ListServerSetup d(s.gateway);
  // Our own open file variables would keep the holder out.
  for (core::RecordFileBase* f : {static_cast<core::RecordFileBase*>(&s.gateway.Users.UserFile),
                                  static_cast<core::RecordFileBase*>(&s.gateway.Users.GroupFile)})
    f->Close();
  {
    core::testing::FileHolder holder(gw.File("GATES/PRIV.DB"), core::kModeExclusive, 60000);
    ASSERT_TRUE(holder.Held()) << holder.Report();
    // A box has to be announced before the call that shows it, so the opening and the save each
    // have their own expectation.
    boxes->Expect("File access denied!");
    d.Open(2);
    // Members and texts are there all the same.
    EXPECT_EQ(d.members.size(), 2u);
    EXPECT_FALSE(d.welcome.empty());
    boxes->Expect("File access denied!");
    EXPECT_NE(d.Save(), 0);
    EXPECT_EQ(gw.Read("LISTSERV/NEWS.SUB"), "A @ HQ\r\nB @ HQ\r\n");
    EXPECT_EQ(gw.Read("QOR3.INI"), ini);
    EXPECT_FALSE(Exists("LISTSERV/NEWS.WCM"));
  }
  // Once the directory is free, OK goes through and makes one user.
  ASSERT_EQ(d.Save(), 0);
  EXPECT_EQ(gw.Read("LISTSERV/NEWS.SUB"), "A @ HQ\r\nB @ HQ\r\n");
  EXPECT_EQ(Count(s.gateway.Users.UserFile), users + 1);
  ASSERT_EQ(d.Save(), 0);
  EXPECT_EQ(Count(s.gateway.Users.UserFile), users + 1);
}

TEST_F(SetupListServer, TwentyFirstListIsRefused) {
  Start();
  // The fixture brings two lists, and i running from 2 to 19 adds 18 more, which fills the 20
  // slots.
  for (std::size_t i = 2; i < 20; ++i) {
    ListServerSetup d(s.gateway);
    d.Open(0);
    d.displayName = "List " + std::to_string(i);
    ASSERT_EQ(d.Save(), 0) << i;
  }
  const std::string ini = gw.Read("QOR3.INI");
  const std::int32_t users = Count(s.gateway.Users.UserFile);
  ListServerSetup d(s.gateway);
  d.Open(0);
  d.displayName = "One too many";
  boxes->Expect("20 lists already", ui::kIdOk, "QOR ListServer");
  EXPECT_NE(d.Save(), 0);
  EXPECT_EQ(gw.Read("QOR3.INI"), ini);
  // "One too many" would have become ONETOOMA.SUB. Its absence, with the ini file and the user
  // count unchanged, shows that the limit is checked before anything is written.
  EXPECT_FALSE(Exists("LISTSERV/ONETOOMA.SUB"));
  EXPECT_EQ(Count(s.gateway.Users.UserFile), users);
}

TEST_F(SetupListServer, WriteFailureKeepsTheDialogOpenAndLosesNothing) {
  Start();
  gw.Write("blocker", "a file where the list directory should be");
  // An ordinary file stands where the list directory is expected, so neither directories nor
  // member files can be created below it.
  s.Records().ListServSettings.Dir = gw.File("blocker");
  const std::int32_t users = Count(s.gateway.Users.UserFile);
  ListServerSetup d(s.gateway);
  d.Open(0);
  d.displayName = "Sales";
  boxes->Expect("could not be created", ui::kIdOk, "I/O error #3");
  boxes->Expect("could not be created", ui::kIdOk, "I/O error #3");
  boxes->Expect("Could not write", ui::kIdOk, "Error");
  EXPECT_NE(d.Save(), 0);
  EXPECT_EQ(ListServSection().find("Display=SALES"), std::string::npos);
  EXPECT_EQ(Count(s.gateway.Users.UserFile), users);
  // The list must still count as new after the failure; otherwise the next save would look for a
  // stored entry that does not exist.
  EXPECT_TRUE(d.IsNew());
  // Pointed at a usable directory, the same dialog saves.
  s.Records().ListServSettings.Dir = "LISTSERV";
  ASSERT_EQ(d.Save(), 0);
  // The failed attempt used up no name, so the retry gets SALES.SUB and not a numbered one.
  EXPECT_EQ(d.FileName(), "SALES.SUB");
  EXPECT_EQ(Count(s.gateway.Users.UserFile), users + 1);
}

TEST_F(SetupListServer, MemberCommands) {
  Start();
  ListServerSetup made(s.gateway);
  made.Open(0);
  made.displayName = "Sales";
  ASSERT_EQ(made.Save(), 0);
  // The save above appended the list's own user as the last record. That user has a gateway
  // address, which makes it a handy member to add below.
  const std::int32_t listUser = Count(s.gateway.Users.UserFile) - 1;

  ListServerSetup d(s.gateway);
  d.Open(2);
  EXPECT_TRUE(d.AddGatewayUser(listUser));
  // Record 0 is no user with a gateway address.
  boxes->Expect("Selected user does not have a QOR address.", ui::kIdOk, "No Address");
  EXPECT_FALSE(d.AddGatewayUser(0));
  // List 2 has no member file in this test, so the dialog opened empty and the one line comes from
  // AddGatewayUser. The refused record 0 added nothing.
  ASSERT_EQ(d.members, std::vector<std::string>{"SALES @ LISTSERV"});
  d.ReplaceMember(0, "-@INTERNET {x@y.test}");
  // The SMTP channel's gate name wins over UUCP's; blank lines are skipped.
  gw.Write("import.txt", "a@x.test\r\n\r\nb@x.test\r\n");
  boxes->Expect("Users have been imported", ui::kIdOk, "ListServer");
  EXPECT_TRUE(d.ImportUsers("import.txt"));
  // Imported addresses go behind the members already there, each wrapped in the gate name as
  // "-@INTERNET {address}".
  EXPECT_EQ(d.members, (std::vector<std::string>{"-@INTERNET {x@y.test}", "-@INTERNET {a@x.test}",
                                                  "-@INTERNET {b@x.test}"}));
  boxes->Expect("Delete Subscriber?", ui::kIdNo, "Delete");
  EXPECT_FALSE(d.DeleteMember(1));
  boxes->Expect("Delete Subscriber?", ui::kIdYes, "Delete");
  EXPECT_TRUE(d.DeleteMember(1));
  EXPECT_EQ(d.members.size(), 2u);
  // Without an active Internet channel there is nothing to import into.
  s.Records().UucpSettings.Active = false;
  s.Records().ChannelSettings[0].Active = false;
  boxes->Expect("The Internet module is not setup properly!", ui::kIdOk, "Error");
  EXPECT_FALSE(d.ImportUsers("import.txt"));
  EXPECT_EQ(d.members.size(), 2u);
}

}  // namespace
}  // namespace qor::admin::setup
