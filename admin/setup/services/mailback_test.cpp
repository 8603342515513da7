/*
 * Exercises the setup and editor logic without any widgets, against a started gateway with real
 * files. Each test prepares a service, changes the public fields or answers questions through
 * callbacks, and then saves or cancels. The outcome is read back from the settings file, the
 * service directory and the user directory's record files, not just from the object under test.
 * Message boxes must be announced with Expect before the call that shows them. Tests that write
 * settings lines directly call Reload before setting up a service, because the slots come from the
 * loaded records.
 */
#include "admin/setup/services/mailback.h"

#include <gtest/gtest.h>

#include "admin/console/testing/admin_gateway.h"
#include "core/file_mode.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/testing/file_holder.h"
#include "core/testing/local_clock.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"

namespace qor::admin::setup {
namespace {

namespace fs = platform::fs;
using testing::StartedAdmin;

// Services MB1 and MB3 in slots 1 and 2: MB2 was deleted before a restart.
struct Mailback : StartedAdmin {
  Mailback() {
    // Added behind the fixture's own MB1, so slot numbers and name numbers differ from here on:
    // slot 2 holds MB3.
    core::IniAppendValue(s.gateway, "ZUMA", "Display", "MB3:Support", core::kDefaultIniFile);
    Reload();
  }
  void Reload() {
    // The records are emptied first, so nothing from an earlier load can survive the new one.
    s.Records() = core::SettingRecords();
    core::LoadSettingRecords(s.gateway, s.Records(), core::kDefaultIniFile);
  }
  std::vector<std::string> Displays() const {
    std::vector<std::string> out;
    std::string all = core::IniReadAllValues(s.gateway, "ZUMA", "Display", core::kDefaultIniFile);
    // Every value ends in "\r", so "MB1:Price List\rMB3:Support\r" gives two entries and no empty
    // third.
    for (std::size_t start = 0, cr; (cr = all.find('\r', start)) != std::string::npos; start = cr + 1)
      out.push_back(all.substr(start, cr - start));
    return out;
  }
  // Records are numbered from 0, so the count is also the number the next new record will get. The
  // file is closed again to leave it free for the code under test.
  std::int32_t Count(core::RecordFileBase& f) {
    f.Reset();
    std::int32_t n = f.Size();
    f.Close();
    return n;
  }
  template <typename R>
  R Read(core::RecordFile<R>& f, std::int32_t n) {
    // Opens, reads record n and closes within one call, so no test keeps a directory file open.
    R r;
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Read(r), 0);
    f.Close();
    return r;
  }
  core::UserDirectory& d() { return s.gateway.Users; }
};

// The doubled "\r" in two places belongs to the expected bytes; the comparison is exact.
const char kMenu[] =
    "Welcome To the Mailback Service!\r\r\n"
    "Type the topic key in the subject field of your message.\r\n"
    "You will then receive the information you have requested.\r\r\n"
    "TOPIC KEY         TOPIC\r\n"
    "MENU              This is the mailback menu.\r\n";

TEST(SetupMailback, ANewServiceTakesTheLowestSlotAndTheLowestFreeName) {
  Mailback t;
  const std::int32_t users = t.Count(t.d().UserFile), groups = t.Count(t.d().GroupFile);
  MailbackSetup m(t.s.gateway);
  ASSERT_TRUE(m.Prepare(0));
  // Slot and name are chosen separately. Slots 1 and 2 are filled, which gives slot 3, while the
  // lowest unused number among MB1 and MB3 is 2.
  EXPECT_EQ(m.Slot(), 3);
  EXPECT_EQ(m.ShortName(), "MB2");
  EXPECT_EQ(m.Caption(), "QOR Mailback Setup  (MB2)");
  EXPECT_EQ(m.displayName, "Untitled");
  EXPECT_EQ(m.internetAddress, "mailback@example.test") << "SMTP's domain wins over UUCP's";
  EXPECT_EQ(t.gw.Read("GATES/MAILBACK/OUT/MB2/MENU"), kMenu);
  EXPECT_TRUE(fs::IsDirectory(t.gw.File("GATES/MAILBACK/OUT/MB2/LOG")));
  EXPECT_TRUE(fs::IsDirectory(t.gw.File("GATES/MAILBACK/IN")));
  // The LOG directory made beside MENU is not listed, since only plain files are.
  EXPECT_EQ(m.MessageFiles(), std::vector<std::string>{"MENU"});
  EXPECT_TRUE(m.AttachedFiles().empty());

  m.displayName = "Help Desk";
  ASSERT_EQ(m.Save(), 0);
  // The new line goes to the end, so the order in the file agrees with the slots. DisplayList
  // counts from 0, which puts slot 3 at index 2.
  EXPECT_EQ(t.Displays(), (std::vector<std::string>{"MB1:Price List", "MB3:Support", "MB2:Help Desk"}));
  EXPECT_EQ(t.s.Records().MailbackSettings.DisplayList[2], "MB2:Help Desk");

  // The service user: a new user in a new group "Services".
  ASSERT_EQ(t.Count(t.d().UserFile), users + 1);
  ASSERT_EQ(t.Count(t.d().GroupFile), groups + 1);
  // The count taken before saving is the number of the new record; the same holds for the group
  // below.
  core::UserRecord u = t.Read(t.d().UserFile, users);
  EXPECT_EQ(u.Id(), users);
  EXPECT_EQ(u.FirstName(), "Help Desk");
  EXPECT_EQ(u.LastName(), "Mailback");
  EXPECT_EQ(u.GroupNo(), groups);
  core::UserRecord g = t.Read(t.d().GroupFile, groups);
  EXPECT_EQ(g.FirstName(), "Services");
  EXPECT_EQ(g.Id(), groups);
  EXPECT_EQ(g.GatewayActive(), 1);
  core::AddressRecord q = t.Read(t.d().GatewayAddressFile, u.PrimaryGatewayAddress());
  EXPECT_EQ(q.Address(), "UNIQUE.MB2@MAILBACK");
  // Address records point back to their user by number, so the link is checked in both directions.
  EXPECT_EQ(q.Owner(), users);
  core::AddressRecord i = t.Read(t.d().InternetAddressFile, u.PrimaryInternetAddress());
  EXPECT_EQ(i.Address(), "mailback@example.test");
  EXPECT_EQ(i.Owner(), users);

  // The next one (MB4, slot 4) joins the same group.
  MailbackSetup next(t.s.gateway);
  // The first service has been saved, so MB1 to MB3 are taken and three slots are filled.
  ASSERT_TRUE(next.Prepare(0));
  EXPECT_EQ(next.ShortName(), "MB4");
  next.internetAddress.clear();
  ASSERT_EQ(next.Save(), 0);
  EXPECT_EQ(t.Count(t.d().GroupFile), groups + 1);
  core::UserRecord v = t.Read(t.d().UserFile, users + 1);
  EXPECT_EQ(v.GroupNo(), groups);
  EXPECT_EQ(v.PrimaryInternetAddress(), 0) << "no Internet address, no record";
}

TEST(SetupMailback, CancelOfANewServiceLeavesNothingBehind) {
  Mailback t;
  const std::string ini = t.gw.Read("QOR3.INI");
  const std::int32_t users = t.Count(t.d().UserFile);
  MailbackSetup m(t.s.gateway);
  ASSERT_TRUE(m.Prepare(0));
  // Files are put into the directory and its LOG subdirectory after preparation, so Cancel has to
  // remove a tree that is not empty.
  t.gw.Write("GATES/MAILBACK/OUT/MB2/TOPIC", "text\r\n");
  t.gw.Write("GATES/MAILBACK/OUT/MB2/LOG/MB2.LOG", "log\r\n");
  m.Cancel();
  EXPECT_FALSE(fs::Exists(t.gw.File("GATES/MAILBACK/OUT/MB2")));
  EXPECT_EQ(t.gw.Read("QOR3.INI"), ini);
  EXPECT_EQ(t.Count(t.d().UserFile), users);
  // The slot is empty in memory too, so the next new service can take it.
  EXPECT_EQ(t.s.Records().MailbackSettings.DisplayList[2], "");
  // An existing service keeps its files.
  MailbackSetup old(t.s.gateway);
  ASSERT_TRUE(old.Prepare(1));
  old.Cancel();
  EXPECT_TRUE(fs::Exists(t.gw.File("GATES/MAILBACK/OUT/MB1/MENU")));
}

TEST(SetupMailback, ARenameRewritesItsLineInPlaceAndFindsTheUserWithALowerCaseGateName) {
  Mailback t;
  {
    MailbackSetup m(t.s.gateway);
    ASSERT_TRUE(m.Prepare(0));
    m.displayName = "Help Desk";
    ASSERT_EQ(m.Save(), 0);
  }
  // The user's address was stored with the gate name MAILBACK. With the setting now in lower case,
  // the user can be found only if case is ignored.
  core::IniWriteValue(t.s.gateway, "ZUMA", "GateName", "mailback", core::kDefaultIniFile);
  // A Display line for MB2 outside [ZUMA] is none of the service's.
  core::IniWriteValue(t.s.gateway, "Other", "Display", "MB2:elsewhere", core::kDefaultIniFile);
  t.Reload();
  const std::int32_t users = t.Count(t.d().UserFile);

  MailbackSetup m(t.s.gateway);
  // After the reload slot 3 is filled from the third Display line, so this opens an existing
  // service.
  ASSERT_TRUE(m.Prepare(3));
  EXPECT_FALSE(m.IsNew());
  EXPECT_EQ(m.displayName, "Help Desk");
  EXPECT_EQ(m.internetAddress, "mailback@example.test") << "found through the service's user";
  m.displayName = "Service Desk";
  m.internetAddress = "desk@example.test";
  ASSERT_EQ(m.Save(), 0);
  // The changed line keeps its third place. Removing and appending it would look the same here,
  // but the refusal test renames the first line and shows the order kept.
  EXPECT_EQ(t.Displays(), (std::vector<std::string>{"MB1:Price List", "MB3:Support", "MB2:Service Desk"}));
  EXPECT_EQ(core::IniReadValue(t.s.gateway, "Other", "Display", core::kDefaultIniFile), "MB2:elsewhere");
  EXPECT_EQ(t.Count(t.d().UserFile), users) << "the user was found, not made again";
  // No user was added, so the service's user is still the last record, one below the count.
  core::UserRecord u = t.Read(t.d().UserFile, users - 1);
  EXPECT_EQ(u.FirstName(), "Service Desk");
  EXPECT_EQ(t.Read(t.d().InternetAddressFile, u.PrimaryInternetAddress()).Address(), "desk@example.test");
}

TEST(SetupMailback, ARefusedSettingsFileChangesNothingAndSaysWhy) {
  Mailback t;
  MailbackSetup m(t.s.gateway);
  ASSERT_TRUE(m.Prepare(1));
  m.displayName = "Prices";
  const std::string ini = t.gw.Read("QOR3.INI");
  {
    core::testing::LocalClock clock;   // the open test's ten seconds pass at once
    clock.Set(2026, 3, 2, 10, 0, 0);
    // Another holder keeps the settings file exclusively open, so Save cannot write it. The holder
    // lives only in this block, which frees the file for the second attempt.
    core::testing::FileHolder holder(t.gw.File("QOR3.INI"), core::kModeExclusive, 60000);
    ASSERT_TRUE(holder.Held()) << holder.Report();
    t.boxes->Expect("File access denied!");
    EXPECT_NE(m.Save(), 0);
  }
  EXPECT_EQ(t.gw.Read("QOR3.INI"), ini);
  // The list in memory must keep the old name as well; otherwise it would disagree with the file
  // after the failed write.
  EXPECT_EQ(t.s.Records().MailbackSettings.DisplayList[0], "MB1:Price List");
  // Once the file is free, the same OK goes through.
  ASSERT_EQ(m.Save(), 0);
  EXPECT_EQ(t.Displays(), (std::vector<std::string>{"MB1:Prices", "MB3:Support"}));
}

TEST(SetupMailback, TypedNamesStayInsideTheServiceDirectory) {
  // Names with separators, a colon, a space or a wildcard are refused, as are a leading dot and a
  // second dot. "TOOLONGNAME.TXT" fails at 15 characters. "NOEXT" fails for lack of a dot; files
  // without one, such as MENU, are listed as messages.
  const std::vector<std::pair<const char*, bool>> attached = {
      {"PRICES.TXT", true}, {"a-b_c.1", true},   {"Price list.txt", false}, {"..\\x", false},
      {"a/b", false},       {"c:d", false},      {"..", false},             {".", false},
      {"NOEXT", false},     {"A.B.C", false},    {"TOOLONGNAME.TXT", false}, {"", false},
      {".hidden", false},   {"x\\y.txt", false}, {"*.*", false}};
  for (const auto& [name, ok] : attached) EXPECT_EQ(IsAttachedFileName(name), ok) << name;
  // TopicNameOf only cuts and does not judge: "verylongname" keeps eight letters, "..\x" is cut
  // before its first dot to nothing, and "a/b" passes unchanged. Refusing that last one is the
  // task of IsTopicName.
  const std::vector<std::pair<const char*, const char*>> topics = {
      {"HELP.TXT", "HELP"}, {"verylongname", "verylong"}, {".txt", ""}, {"a/b", "a/b"}, {"..\\x", ""}};
  for (const auto& [typed, name] : topics) EXPECT_EQ(TopicNameOf(typed), name) << typed;
  for (const char* bad : {"", "a/b", "c:d", "x y", "ABCDEFGHI"}) EXPECT_FALSE(IsTopicName(bad)) << bad;
  EXPECT_TRUE(IsTopicName("Help_2-a"));
}

TEST(SetupMailback, AnAttachedFileIsRenamedUntilItsNameIsSafe) {
  Mailback t;
  t.gw.Write("in/Price list.txt", "prices\r\n");
  MailbackSetup m(t.s.gateway);
  ASSERT_TRUE(m.Prepare(1));
  std::vector<std::string> offers;
  // The first answer is unacceptable on purpose, to make the question come a second time.
  std::vector<std::string> answers = {"..\\x", "PRICES.TXT"};
  auto ask = [&](std::string& text) {
    offers.push_back(text);
    text = answers[offers.size() - 1];
    return true;
  };
  ASSERT_TRUE(m.AddAttachedFile(t.gw.File("in/Price list.txt"), ask));
  // The space in "Price list.txt" rules the file's own name out, so a ready-made name is offered
  // first. The second question offers the refused answer for correction.
  EXPECT_EQ(offers, (std::vector<std::string>{"FILENAME.ATT", "..\\x"}));
  EXPECT_EQ(t.gw.Read("GATES/MAILBACK/OUT/MB1/PRICES.TXT"), "prices\r\n");
  EXPECT_EQ(m.AttachedFiles(), std::vector<std::string>{"PRICES.TXT"});
  // The refused "..\x" would have landed one level up, next to the service directories.
  EXPECT_FALSE(fs::Exists(t.gw.File("GATES/MAILBACK/OUT/x")));

  // Cancelling the question adds nothing.
  EXPECT_FALSE(m.AddAttachedFile(t.gw.File("in/Price list.txt"), [](std::string&) { return false; }));
  EXPECT_EQ(m.AttachedFiles().size(), 1u);

  // Deleting asks first.
  t.boxes->Expect("The operation can not be undone.", platform::ui::kIdNo, "Delete File");
  EXPECT_FALSE(m.DeleteFile("PRICES.TXT"));
  t.boxes->Expect("Would you like to proceed?", platform::ui::kIdYes, "Delete File");
  // Once the question is answered with Yes, the read-only attribute must not stop the deletion.
  fs::SetReadOnly(t.gw.File("GATES/MAILBACK/OUT/MB1/PRICES.TXT"), true);
  EXPECT_TRUE(m.DeleteFile("PRICES.TXT"));
  EXPECT_TRUE(m.AttachedFiles().empty());
}

TEST(SetupMailback, TheEditorSavesATopicUnderItsKey) {
  Mailback t;
  MailbackSetup m(t.s.gateway);
  ASSERT_TRUE(m.Prepare(1));
  const std::string dir = t.s.gateway.Path(m.ServiceDir());
  MailbackEditor e(dir + "\\*.*");
  EXPECT_EQ(e.FileName(), "Untitled");
  EXPECT_EQ(e.Caption(), "Untitled - Mailback");
  e.Changed();
  // "a/b" is refused and brings a second question; "HELP.TXT" is then cut to HELP, which makes two
  // questions in all.
  std::vector<std::string> answers = {"a/b", "HELP.TXT"};
  std::size_t asked = 0;
  auto ask = [&](std::string& text) {
    text = answers[asked++];
    return true;
  };
  ASSERT_TRUE(e.Save("Line one\n\tTabbed", ask));
  EXPECT_EQ(asked, 2u);
  EXPECT_FALSE(e.Modified());
  EXPECT_EQ(e.Caption(), "HELP - Mailback");
  EXPECT_EQ(t.gw.Read("GATES/MAILBACK/OUT/MB1/HELP"), "Line one\r\n\tTabbed\r\n");
  // The editor writes to the directory without telling the setup object, so the list shows HELP
  // only after a refill.
  m.Refill();
  EXPECT_EQ(m.MessageFiles(), (std::vector<std::string>{"HELP", "MENU"}));

  // An existing topic opens with its text; closing with changes asks.
  MailbackEditor again(dir + "\\HELP");
  EXPECT_EQ(again.FileName(), "HELP");
  // Loading reverses what saving did: "\r\n" becomes "\n" and the final line end is dropped.
  EXPECT_EQ(again.LoadedText(), "Line one\n\tTabbed");
  again.Changed();
  t.boxes->Expect("File has been changed.\rSave file?", platform::ui::kIdYes, "Save File");
  // The topic already has its key, so the Yes alone is enough to write it; being asked for a name
  // fails the test.
  again.Close("New text", [](std::string&) {
    ADD_FAILURE() << "a named topic is saved without a question";
    return false;
  });
  EXPECT_EQ(t.gw.Read("GATES/MAILBACK/OUT/MB1/HELP"), "New text\r\n");
}

TEST(SetupMailback, NineServicesLeaveNoRoomForANewOne) {
  Mailback t;
  // Together with MB1 and MB3 these seven lines fill all nine slots.
  for (int n : {2, 4, 5, 6, 7, 8, 9})
    core::IniAppendValue(t.s.gateway, "ZUMA", "Display", "MB" + std::to_string(n) + ":S", core::kDefaultIniFile);
  t.Reload();
  const std::string ini = t.gw.Read("QOR3.INI");
  t.boxes->Expect("All nine QOR Mailback services are in use.", platform::ui::kIdOk);
  MailbackSetup m(t.s.gateway);
  EXPECT_FALSE(m.Prepare(0));
  // The refusal comes before anything is written, so the settings file keeps its exact content.
  EXPECT_EQ(t.gw.Read("QOR3.INI"), ini);
}

}  // namespace
}  // namespace qor::admin::setup
