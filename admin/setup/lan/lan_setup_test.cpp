// Each LAN module dialog's logic on a settings file of its own: what its OK
// writes after a set of actions, compared byte for byte with the files in
// tests/fixtures/setup/lan (the gateway directory written there as @GW@),
// and that Cancel writes nothing.
#include "admin/setup/lan/lan_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "admin/console/testing/admin_gateway.h"
#include "admin/setup/common/setup_prompts.h"
#include "admin/setup/lan/ccmail_setup.h"
#include "admin/setup/lan/exchange_setup.h"
#include "admin/setup/lan/msmail_setup.h"
#include "admin/setup/lan/notes_setup.h"
#include "core/module_ini.h"
#include "core/settings_records.h"
#include "core/settings_text.h"
#include "core/testing/temp_dir.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"

namespace qor::admin::setup {
namespace {

namespace fs = platform::fs;
using Prompt = ScriptedSetupPrompts::Prompt;

std::string FixturePath(const std::string& name) {
  return core::testing::SourcePath("tests/fixtures/setup/lan/" + name);
}

// The span runs from the header up to the next header, or to the end of the text. In
// "[A]\r\nx=1\r\n[B]\r\n" the section A is 0 to 10: the next "\r\n[" is found at 8, and the 2
// added keeps the line end inside the section. An absent section gives an empty span at the end,
// so SectionOf returns "" and WithoutSection removes nothing.
std::pair<std::size_t, std::size_t> SectionSpan(const std::string& text, const std::string& name) {
  std::size_t at = text.find("[" + name + "]\r\n");
  if (at == std::string::npos) return {text.size(), text.size()};
  std::size_t end = text.find("\r\n[", at);
  return {at, end == std::string::npos ? text.size() : end + 2};
}

std::string SectionOf(const std::string& text, const std::string& name) {
  auto [at, end] = SectionSpan(text, name);
  return text.substr(at, end - at);
}

std::string WithoutSection(std::string text, const std::string& name) {
  auto [at, end] = SectionSpan(text, name);
  return text.erase(at, end - at);
}

// A gateway directory with a settings file and the records loaded from it.
struct Gateway {
  // Declared first and therefore destroyed last, after the state and prompts that work in the
  // directory.
  core::testing::ScratchDir dir;
  core::testing::TestUi boxes;
  AdminState s;
  // The callback turns a complaint of the scripted prompts into a failure of the running test.
  ScriptedSetupPrompts prompts{[](const std::string& m) { ADD_FAILURE() << m; }};

  // The file has to be written before the records are loaded from it. With empty settings neither
  // happens, and the test must run the start-up before it opens a dialog.
  explicit Gateway(const std::string& settings) {
    s.gateway.GatewayDir = dir.File("gw");
    fs::MakeDirectories(s.gateway.GatewayDir);
    if (settings.empty()) return;   // the start-up makes the file
    core::testing::WriteText(Ini(), settings);
    core::LoadSettingRecords(s.gateway, core::kDefaultIniFile);
  }
  std::string Ini() const { return s.gateway.GatewayDir + "/QOR3.INI"; }
  // The settings file with the gateway directory as @GW@.
  std::string Settings() const {
    std::string text = core::testing::ReadText(Ini());
    const std::string& gw = s.gateway.GatewayDir;
    // Each round searches from the beginning again. The loop ends because every replacement
    // removes one occurrence of the path and "@GW@" does not bring it back.
    for (std::size_t at; (at = text.find(gw)) != std::string::npos;) text.replace(at, gw.size(), "@GW@");
    return text;
  }
  // The section of that name, from its header to the next one.
  std::string Section(const std::string& name) const { return SectionOf(Settings(), name); }
  bool Exists(const std::string& name) const { return fs::Exists(s.gateway.GatewayDir + "/" + name); }
  // Directories are left out, so queue directories made by an OK do not disturb a comparison of
  // the files.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const fs::DirEntry& e : fs::FindFiles(s.gateway.GatewayDir, "*"))
      if (!e.is_directory) names.push_back(e.name);
    return names;
  }
};

template <typename Logic>
struct OkCase {
  const char* name;
  const char* expected;   // the module's section after OK, in tests/fixtures/setup/lan
  // Runs between Show and Ok, in the place of the user: it may check what was loaded, script
  // prompts and boxes, and change fields.
  std::function<void(Logic&, Gateway&)> act;
};

// Each case on a fresh copy of the fixture: its section is the expected
// file, every other section is as it was.
template <typename Logic>
void RunOkCases(const std::vector<OkCase<Logic>>& cases) {
  // The fixture is read once and serves both as the start of every case and as the reference for
  // the sections that must not change.
  const std::string fixture = core::testing::ReadText(FixturePath("QOR3.INI"));
  for (const OkCase<Logic>& c : cases) {
    SCOPED_TRACE(c.name);
    // A new gateway directory for each case keeps the changes of one OK out of the next.
    Gateway gw(fixture);
    Logic logic(gw.s.gateway, gw.prompts);
    const std::string section = logic.Info().section;
    logic.Show();
    c.act(logic, gw);
    EXPECT_EQ(logic.Ok(), 1);
    EXPECT_EQ(gw.Section(section), core::testing::ReadText(FixturePath(c.expected)));
    // Comparing everything outside the module's section catches a key written into the wrong
    // section, which the check above would not see.
    EXPECT_EQ(WithoutSection(gw.Settings(), section), WithoutSection(fixture, section));
    EXPECT_EQ(gw.Files(), std::vector<std::string>{"QOR3.INI"});   // no working file left
  }
}

TEST(SetupCcMail, OkWritesTheShownPages) {
  RunOkCases<CcMailSetup>({
      {"General only: the rules stay, a blank post office goes", "ccmail-general.ini",
       [](CcMailSetup& l, Gateway&) {
         EXPECT_EQ(l.dataDir, "ccmail\\data");
         EXPECT_EQ(l.password, "cc Secret\\");
         // The blank before the brace belongs to the name: a line "HQ {hq.example.com}" gives "HQ
         // ".
         EXPECT_EQ(l.PostOffices().Names(), (std::vector<std::string>{"HQ ", "BRANCH "}));
         // The blank after the last separator is deliberate: it covers both the removal of blanks
         // and the removal of the separator they would hide. The password below also ends in a
         // blank.
         l.dataDir = "c:\\cc mail\\data\\ ";
         l.password = "New Pass ";
       }},
      {"a post office moved up and the address page seen", "ccmail-moved.ini",
       [](CcMailSetup& l, Gateway&) {
         l.PostOffices().Select(1);
         EXPECT_TRUE(l.MovePostOfficeUp());
         // The selection moves with the post office, so the domains shown are still those of
         // BRANCH.
         EXPECT_EQ(l.PostOffices().SelectedDomains(), std::vector<std::string>{"branch.example.com"});
         EXPECT_TRUE(l.ShowPage(1));
         EXPECT_EQ(l.Rules().primary, (RuleSelection{AddressForm::kFirstLast, 1, 0, Separator::kDash}));
         EXPECT_EQ(l.Rules().sampleName, SampleName(true));   // LastName=1: surname first
         // The example still uses hq.example.com although BRANCH now stands first, because
         // LoadRules reads the GateName from the file and the move has not been written yet.
         EXPECT_EQ(l.Rules().PrimaryExample(), "M-Joerg@hq.example.com");   // AE=ON
         l.Rules().ae = false;
         // Changing ae does not refresh the example by itself; MakeExample does, and "Joerg"
         // becomes "Jorg".
         l.Rules().MakeExample();
         EXPECT_EQ(l.Rules().PrimaryExample(), "M-Jorg@hq.example.com");
       }},
      {"added and edited post offices", "ccmail-edited.ini",
       [](CcMailSetup& l, Gateway& gw) {
         ScriptedSetupPrompts& p = gw.prompts;
         // The answers are used in order: NEW for the Add and HQ2 for the Edit.
         p.PostOffice("NEW {new.example.com}").PostOffice("HQ2");
         EXPECT_TRUE(l.AddPostOffice());
         EXPECT_EQ(p.Calls().back().title, "Add cc:Mail Post office");
         // Title and number both come from the texts in the module's table row, here the 1 that
         // ends the ccMail texts.
         EXPECT_EQ(p.Calls().back().number, 1);
         l.PostOffices().Select(0);
         EXPECT_TRUE(l.EditPostOffice());
         // Edit opens the prompt with the whole line, the domains in braces included, and not just
         // the name.
         EXPECT_EQ(p.Calls().back().text, "HQ {hq.example.com sales.example.com}");
       }},
  });
}

// Mixed separators are all taken off: "d:\mhs\/\" loses three characters. The lone "/" stays
// because it is the root, and an empty field stays empty.
TEST(SetupLan, DirectoryFieldsLoseTheirTrailingSeparators) {
  struct Case {
    const char* field;
    const char* stored;
  } cases[] = {{"c:\\cc mail\\data\\ ", "C:\\CCMAIL\\DATA"},
               {"/srv/mhs/api/", "/SRV/MHS/API"},   // as the Linux chooser gives it
               {"d:\\mhs\\/\\", "D:\\MHS"},
               {"/", "/"},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(NormalisedDirectory(c.field), c.stored) << c.field;
}

// A blank typed in a directory goes when the field is normalised, and the
// connector would look in a directory that is not there: OK asks first.
TEST(SetupCcMail, OkAsksBeforeStoringADirectoryThatDoesNotExist) {
  const std::string fixture = core::testing::ReadText(FixturePath("QOR3.INI"));
  Gateway gw(fixture);
  // The directory exists under a name with a blank, which normalising turns into DATADIR, a name
  // that does not exist.
  const std::string data = gw.s.gateway.GatewayDir + "/Data Dir";
  ASSERT_EQ(fs::MakeDirectories(data), 0);
  ASSERT_EQ(fs::MakeDirectories(gw.s.gateway.GatewayDir + "/prog"), 0);
  std::string stored = NormalisedDirectory(data + "/");
  // The last 8 characters are compared, the length of "/DATADIR". If normalising kept the blank,
  // the questions expected below would have no cause.
  ASSERT_EQ(stored.substr(stored.size() - 8), "/DATADIR");
  CcMailSetup logic(gw.s, gw.prompts);
  logic.Show();
  logic.dataDir = data + "/";
  // With this directory present, the data directory is the one left to ask about, and one box per
  // OK is enough.
  logic.programDir = gw.s.gateway.GatewayDir + "/prog";   // exists, in any case
  gw.boxes->Expect(stored + " does not exist. Keep it?", platform::ui::kIdNo, "QOR cc:Mail Setup");
  EXPECT_EQ(logic.OkClick(), 0);
  EXPECT_EQ(gw.Settings(), fixture) << "No keeps the dialog open and writes nothing";
  // The same object is used again after the No: the dialog stayed open with its fields as typed,
  // so the question comes back.
  gw.boxes->Expect(stored + " does not exist. Keep it?", platform::ui::kIdYes, "QOR cc:Mail Setup");
  EXPECT_EQ(logic.OkClick(), 1);
  EXPECT_NE(gw.Section("ccMail").find("ccDir=" + stored + "\r\n"), std::string::npos) << gw.Section("ccMail");
  logic.dataDir = gw.s.gateway.GatewayDir + "/prog/";   // upper-cased, still found
  EXPECT_EQ(logic.OkClick(), 1) << "an existing directory asks nothing";
}

// Cancel has no method of its own. The logic object simply goes out of scope without Ok, after the
// list, a page and a field have been changed.
TEST(SetupCcMail, CancelLeavesTheFileAsItWas) {
  Gateway gw(core::testing::ReadText(FixturePath("QOR3.INI")));
  const std::string before = gw.Settings();
  {
    CcMailSetup logic(gw.s.gateway, gw.prompts);
    logic.Show();
    // Two answers are scripted, one for each of the two list commands that follow.
    gw.prompts.PostOffice("X").PostOffice("Y");
    logic.AddPostOffice();
    logic.EditPostOffice();
    logic.ShowPage(1);
    logic.dataDir = "Z";
  }
  EXPECT_EQ(gw.Settings(), before);
  EXPECT_EQ(gw.Files(), std::vector<std::string>{"QOR3.INI"});
  EXPECT_FALSE(gw.Exists("CCMAIL"));
}

class Host : public StartupHost {
 public:
  // Refuses every password question, so the start-up can go on only where it needs no password.
  bool AskPassword(std::string*) override { return false; }
};

// The start-up has to make the settings file and load the records before the dialog is built on
// them, hence the switch that allows the creation and the assertion that the outcome is kRun.
TEST(SetupCcMail, FirstOkOnAnEmptyGatewayMakesTheSectionForItsOwnerOnly) {
  Gateway gw("");
  gw.s.commandLine.gatewayDir = gw.s.gateway.GatewayDir;
  gw.s.commandLine.createIniSwitch = true;
  Host host;
  // The start-up says what it is about to create.
  gw.boxes->Expect("QOR3.INI could not be found!", platform::ui::kIdOk, "I/O Error #2");
  gw.boxes->Expect("GROUP.DB could not be found!", platform::ui::kIdOk, "I/O Error #2");
  ASSERT_EQ(RunStartup(host, gw.s), StartupOutcome::kRun);
  CcMailSetup logic(gw.s.gateway, gw.prompts);
  logic.Show();
  // The directory is stored as C:\CCDATA, whereas the password keeps its case and both of its
  // inner blanks.
  logic.dataDir = "c:\\ccdata\\ ";
  logic.password = "Two  Words";
  gw.prompts.PostOffice("HQ {hq.example.com}");
  logic.AddPostOffice();
  // The first post office added to an empty list becomes the selected one.
  EXPECT_EQ(logic.PostOffices().Selected(), 0);
  EXPECT_EQ(logic.Ok(), 1);
  std::string settings = gw.Settings();
  // The whole start of the section is compared, so the order of the keys counts as well as their
  // values. Fields that were not filled in are written as empty keys, such as Prg and QOR.
  EXPECT_NE(settings.find("[ccMail]\r\nInt=2\r\nFirstName=1\r\nLastName=2\r\nDirSync=ON\r\n"
                          "Dir=@GW@\\GATES\\CCMAIL\r\nccDir=C:\\CCDATA\r\nPrg=\r\nQOR=\r\nPW=Two  Words\r\n"
                          "GateName=HQ {hq.example.com}\r\n"),
            std::string::npos)
      << settings;
  // Dir is stored with backslashes, yet the queue directories are nested ones below the gateway,
  // not single names containing backslashes.
  EXPECT_TRUE(fs::IsDirectory(gw.s.gateway.GatewayDir + "/GATES/CCMAIL/IN"));
  EXPECT_TRUE(fs::IsDirectory(gw.s.gateway.GatewayDir + "/GATES/CCMAIL/OUT"));
  core::GenerateModuleInis(gw.s.gateway);
  using std::filesystem::perms;
  // Masking with perms::all leaves out file type information. The settings file stays writable for
  // its owner, while the module file made from it can just be read.
  EXPECT_EQ(std::filesystem::status(gw.Ini()).permissions() & perms::all, perms::owner_read | perms::owner_write);
  EXPECT_EQ(std::filesystem::status(gw.s.gateway.GatewayDir + "/GATES/CCMAIL/QORCC.INI").permissions() & perms::all,
            perms::owner_read);
}

// The address, domain or channel page is shown as well, so that OK has that page's rows to write
// besides those of the first page. The permissions must hold after the last of these writes.
TEST(SetupLan, APasswordWrittenAtOkLeavesTheSettingsFileToItsOwnerOnly) {
  // A settings file others may read, as an older gateway left it; every OK
  // rewrites it several times after the password.
  struct Case {
    const char* module;
    std::function<void(Gateway&)> ok;
  } cases[] = {
      {"cc:Mail", [](Gateway& gw) { CcMailSetup l(gw.s.gateway, gw.prompts); l.Show(); l.ShowPage(1); l.Ok(); }},
      {"Lotus Notes",
       [](Gateway& gw) {
         // No library stands in this gateway directory, so a work station's OK warns; the box has
         // to be scripted before Ok runs.
         gw.boxes->Expect("NOTESGLU.DLL could not be copied", platform::ui::kIdOk, "Warning");
         NotesSetup l(gw.s.gateway, gw.prompts);
         l.Show();
         l.ShowPage(1);
         l.Ok();
       }},
      {"MS Mail", [](Gateway& gw) { MsMailSetup l(gw.s.gateway, gw.prompts); l.Show(); l.ShowPage(1); l.Ok(); }},
  };
  using std::filesystem::perms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    Gateway gw(core::testing::ReadText(FixturePath("QOR3.INI")));
    // The wider permissions are set after the constructor has written the file, otherwise there
    // would be nothing to set them on.
    std::filesystem::permissions(gw.Ini(), perms::owner_read | perms::owner_write | perms::group_read |
                                               perms::others_read);
    c.ok(gw);
    EXPECT_EQ(std::filesystem::status(gw.Ini()).permissions() & perms::all, perms::owner_read | perms::owner_write);
  }
}

TEST(SetupLan, AQueueDirectoryThatCannotBeMadeIsReportedAndOkGoesOn) {
  // The module directory stands below a file: neither IN nor OUT can be made.
  Gateway gw("[ccMail]\r\nDir=QOR3.INI\\SUB\r\n");
  CcMailSetup l(gw.s.gateway, gw.prompts);
  l.Show();
  l.password = "pw";
  gw.boxes->Expect("SUB/IN could not be created.", platform::ui::kIdOk, "I/O error #3");
  gw.boxes->Expect("SUB/OUT could not be created.", platform::ui::kIdOk, "I/O error #3");
  // Both boxes appear and OK still returns 1; a failed directory does not stop the rows from being
  // written.
  EXPECT_EQ(l.Ok(), 1);
  // The Dir already present keeps its place and the new keys follow it. There is no GateName
  // because the list is empty, and there are no rule keys because the address page was not shown.
  EXPECT_EQ(gw.Section("ccMail"),
            "[ccMail]\r\nDir=QOR3.INI\\SUB\r\nInt=2\r\nFirstName=1\r\nLastName=2\r\nDirSync=ON\r\n"
            "ccDir=\r\nPrg=\r\nQOR=\r\nPW=pw\r\n");
}

TEST(SetupMhs, OkWritesTheDirectoryAndHostsOnly) {
  RunOkCases<MhsSetup>({
      {"General only", "mhs-general.ini",
       [](MhsSetup& l, Gateway&) {
         EXPECT_EQ(l.apiDir, "MHS\\API");
         l.apiDir = "d:\\mhs api\\\\";
       }},
      {"the address page seen, a secondary rule chosen", "mhs-addresses.ini",
       [](MhsSetup& l, Gateway&) {
         EXPECT_TRUE(l.ShowPage(1));
         // The rule is set after the page is shown. WriteRules ignores the rules of a page that
         // was not shown, and a later first showing would load the stored ones over this choice.
         l.Rules().secondary = {AddressForm::kLastFirst, 0, 3, Separator::kUnderscore};
       }},
  });
}


TEST(SetupNotes, OkWritesTheModeAndTheDomainPage) {
  RunOkCases<NotesSetup>({
      {"work station, General only: NOTESGLU.DLL missing is reported", "notes-general.ini",
       [](NotesSetup& l, Gateway& gw) {
         EXPECT_TRUE(l.workStation);
         EXPECT_EQ(l.mailBoxNew, "NOTES\\NEW");
         // The box is cleared after the check that it was loaded, so the case covers a stored
         // value being emptied.
         l.mailBoxNew = "";
         gw.boxes->Expect("NOTESGLU.DLL could not be copied from", platform::ui::kIdOk, "Warning");
       }},
      {"server mode and the domain page: organization level 2, one book left", "notes-server.ini",
       [](NotesSetup& l, Gateway& gw) {
         l.workStation = false;
         EXPECT_TRUE(l.ShowPage(1));
         EXPECT_EQ(l.importFrom, NotesSetup::kFullName);
         EXPECT_EQ(l.addressBooks, (std::vector<std::string>{"names.nsf", "Other Book.nsf"}));
         l.importFrom = NotesSetup::kOrganization;
         l.orgLevel = 2;
         // The deletion works on the selected index, here names.nsf, and leaves "Other Book.nsf"
         // before the new book is added.
         l.selectedBook = 0;
         gw.boxes->Expect("Delete Address Book from QOR Setup?", platform::ui::kIdYes, "Delete");
         EXPECT_TRUE(l.DeleteBook());
         gw.prompts.Input("New Book.nsf");
         EXPECT_TRUE(l.AddBook());
         EXPECT_EQ(gw.prompts.Calls().back().caption, "Add Address Book Name:");
       }},
      {"common name and no books: the keys go", "notes-common.ini",
       [](NotesSetup& l, Gateway& gw) {
         gw.boxes->Expect("NOTESGLU.DLL could not be copied", platform::ui::kIdOk, "Warning");
         // The page is shown before the fields are cleared, so its first showing cannot fill them
         // again before OK.
         l.ShowPage(1);
         l.importFrom = NotesSetup::kCommonName;
         l.addressBooks.clear();
         l.exportBook.clear();
       }},
  });
}

TEST(SetupNotes, AnEarlierMailBoxMeansServerAndTheLibraryIsCopiedForAWorkStation) {
  {
    // The position of the key decides. A MailBox in a section before [Notes] means server mode,
    // and the value in [Notes] is not taken for mailBox; in the second gateway the key stands in
    // [Notes] alone and the dialog opens as a work station.
    Gateway gw("[Other]\r\nMailBox=x.nsf\r\n\r\n[Notes]\r\nMailBox=y.nsf\r\n");
    NotesSetup l(gw.s.gateway, gw.prompts);
    l.Show();
    EXPECT_FALSE(l.workStation);
    EXPECT_EQ(l.mailBox, "");
  }
  Gateway gw("[Notes]\r\nPrg=PRG\r\nMailBox=y.nsf\r\n");
  core::testing::WriteText(gw.s.gateway.GatewayDir + "/NOTESGLU.DLL", "MZ library");
  // The program directory must exist for the copy to succeed. Prg is relative, so PRG is looked
  // for below the gateway directory.
  fs::MakeDirectories(gw.s.gateway.GatewayDir + "/PRG");
  NotesSetup l(gw.s.gateway, gw.prompts);
  l.Show();
  EXPECT_TRUE(l.workStation);
  EXPECT_EQ(l.MailBoxNewStart(), "PRG");
  l.Ok();
  EXPECT_EQ(core::testing::ReadText(gw.s.gateway.GatewayDir + "/PRG/NOTESGLU.DLL"), "MZ library");
}

TEST(SetupNotes, AWorkStationWithoutAProgramDirectoryInstallsTheLibraryNowhereAndSaysSo) {
  // "\NOTESGLU.DLL" would be the root of the file system, where no Notes
  // program looks for it.
  ASSERT_FALSE(fs::Exists("/NOTESGLU.DLL"));
  Gateway gw("[Notes]\r\nMailBox=y.nsf\r\n");
  // The source of the copy is present, so the warning comes from the empty program directory and
  // not from an absent library.
  core::testing::WriteText(gw.s.gateway.GatewayDir + "/NOTESGLU.DLL", "MZ library");
  NotesSetup l(gw.s.gateway, gw.prompts);
  l.Show();
  ASSERT_TRUE(l.workStation);
  gw.boxes->Expect("NOTESGLU.DLL could not be copied from", platform::ui::kIdOk, "Warning");
  EXPECT_EQ(l.Ok(), 1);
  // The result is kept before the cleaning up, so a stray copy is removed from the root and still
  // reported.
  const bool strayCopy = fs::Exists("/NOTESGLU.DLL");
  if (strayCopy) fs::Remove("/NOTESGLU.DLL");
  EXPECT_FALSE(strayCopy);
  EXPECT_NE(gw.Settings().find("MailBox=y.nsf\r\n"), std::string::npos);   // OK went on
}

TEST(SetupMsMail, OkWritesChannelsAndThePasswordAsTyped) {
  RunOkCases<MsMailSetup>({
      {"General only: the password keeps its case and blanks", "msmail-general.ini",
       [](MsMailSetup& l, Gateway&) {
         // The separator after the drive stays, since "m:" alone would not name its root.
         EXPECT_EQ(l.mailData, "m:\\");
         EXPECT_EQ(l.admin, "ADMIN");
         EXPECT_EQ(l.password, "lower pw");
         EXPECT_TRUE(l.lastNameFirst);
         l.lastNameFirst = false;
       }},
      {"channels: QOR addressing off keeps MHS and MCI", "msmail-channels.ini",
       [](MsMailSetup& l, Gateway&) {
         EXPECT_TRUE(l.ShowPage(1));
         EXPECT_TRUE(l.mhs);
         EXPECT_FALSE(l.smtp);
         EXPECT_TRUE(l.mci);
         EXPECT_TRUE(l.qorAddressing);
         EXPECT_EQ(l.channels, std::vector<std::string>{"NET-PO"});
         l.qorAddressing = false;
         l.smtp = true;
       }},
      {"a channel asked for until it holds a dash", "msmail-added-channel.ini",
       [](MsMailSetup& l, Gateway& gw) {
         l.ShowPage(1);
         // The first answer has no dash and is refused with the box below; the prompt then opens
         // again and takes the second.
         gw.prompts.Input("NOPE").Input("lan-Sales");
         gw.boxes->Expect("A proper QOR Address Channel should have\ra Network name and a Post office name.\r"
                          "Example:  QOR-CCMAIL",
                          platform::ui::kIdOk, "Error");
         EXPECT_TRUE(l.AddChannel());
         ASSERT_EQ(gw.prompts.Calls().size(), 2u);
         EXPECT_EQ(gw.prompts.Calls()[0].title, "QOR Address Channel");
         EXPECT_EQ(gw.prompts.Calls()[1].text, "NOPE");   // asked again with the rejected text
         // Cancelling ends the asking, and false tells the form that no channel was added.
         gw.prompts.Cancel(Prompt::kInput);
         EXPECT_FALSE(l.AddChannel());
         l.selectedChannel = 0;
         EXPECT_TRUE(l.DeleteChannel());
       }},
  });
}

TEST(SetupMsMail, ThePostOfficeProposalComesFromMasterGlb) {
  std::string bytes(100, 'x');
  bytes.replace(70, 10, "NETWORK123");
  bytes.replace(81, 10, std::string("PO1\0rest??", 10));
  EXPECT_EQ(MasterGlbPostOffice(bytes), "NETWORK123-PO1");
  // A short file is read as far as it goes: of 75 bytes, 5 lie from offset 70 on, the second name
  // is empty and the dash is still put in.
  EXPECT_EQ(MasterGlbPostOffice(std::string(75, 'n')), "nnnnn-");

  Gateway gw("[MSMail]\r\nMailData=DATA\r\n");
  fs::MakeDirectories(gw.s.gateway.GatewayDir + "/DATA/GLB");
  core::testing::WriteText(gw.s.gateway.GatewayDir + "/DATA/GLB/MASTER.GLB", bytes);
  MsMailSetup l(gw.s.gateway, gw.prompts);
  l.Show();
  // The scripted answers are what the user returns; the proposal itself is checked through the
  // text each prompt was opened with.
  gw.prompts.PostOffice("NETWORK123-PO1").PostOffice("OTHER-PO");
  EXPECT_TRUE(l.AddPostOffice());
  EXPECT_EQ(gw.prompts.Calls()[0].text, "NETWORK123-PO1");
  EXPECT_EQ(gw.prompts.Calls()[0].number, 5);
  EXPECT_TRUE(l.AddPostOffice());
  EXPECT_EQ(gw.prompts.Calls()[1].text, "");   // a post office is listed: nothing proposed
}

// A drive without a separator gains one and a drive root keeps its own, while longer paths lose
// all their trailing separators.
TEST(SetupMsMail, RootRuleAndChannelFormList) {
  EXPECT_EQ(MailDataRootRule("C:"), "C:\\");
  EXPECT_EQ(MailDataRootRule("C:\\"), "C:\\");
  EXPECT_EQ(MailDataRootRule("C:\\MAIL\\\\"), "C:\\MAIL");
  EXPECT_EQ(MailDataRootRule("/srv/maildata/"), "/srv/maildata");
  Gateway gw("[SMTP]\r\nGateName=INTERNET {*}\r\n[MSMail]\r\nGateName=NET-PO\r\n[ccMail]\r\nGateName=HQ  \r\n");
  // The name ends before the domains in braces, trailing blanks are cut, and the post office of
  // the MSMail section is not in the list.
  EXPECT_EQ(FfapiGateNames(gw.s.gateway), (std::vector<std::string>{"INTERNET", "HQ"}));
}

TEST(SetupExchange, OkWritesSiteRulesAndAdvanced) {
  RunOkCases<ExchangeSetup>({
      {"General only: the markers in lower case, the directory normalised", "exchange-general.ini",
       [](ExchangeSetup& l, Gateway&) {
         EXPECT_EQ(l.organization, "Acme Corp");
         EXPECT_EQ(l.site, "Head Office");
         l.apiDir = "exch api\\";
       }},
      {"all pages: EXCHANGE deletes the secondary, QOR for an unknown type", "exchange-all.ini",
       [](ExchangeSetup& l, Gateway&) {
         EXPECT_TRUE(l.ShowPage(1));
         EXPECT_EQ(l.Rules().primary.form, AddressForm::kExchangeSmtp);
         EXPECT_TRUE(l.ShowPage(2));
         EXPECT_FALSE(l.smtpAddresses);
         EXPECT_EQ(l.container, "Recipients");
         // The fields are emptied after pages 1 and 2 have been shown, so the case covers an OK
         // with container, organization and site all blank.
         l.container.clear();
         l.organization.clear();
         l.site.clear();
       }},
  });
  // A container without any marker is returned unchanged, and a site name holding just the "/o="
  // part still gives its organization.
  EXPECT_EQ(ParseContainer("Recipients"), "Recipients");
  EXPECT_EQ(ParseSiteName("/o=Org").organization, "Org");
}

// The ticked boxes are joined by commas in a fixed order. With none ticked the value is "System",
// the same as for that box alone. Show is not called, so the boxes hold exactly what the case
// sets.
TEST(SetupGroupWise, VisibilityValueOfTheBoxes) {
  struct Case {
    bool system, domain, postOffice;
    const char* value;
  } cases[] = {{true, true, true, "System,Domain,Post-Office"},
               {false, true, false, "Domain"},
               {true, true, false, "System,Domain"},
               {false, false, false, "System"}};
  for (const Case& c : cases) {
    Gateway gw("[GroupWise]\r\n");
    GroupWiseSetup l(gw.s.gateway, gw.prompts);
    l.visibleSystem = c.system;
    l.visibleDomain = c.domain;
    l.visiblePostOffice = c.postOffice;
    EXPECT_EQ(l.VisibilityValue(), c.value);
  }
}

TEST(SetupGroupWise, VisibilityAndTheUniqueBox) {
  RunOkCases<GroupWiseSetup>({
      {"stored post-office opens with that box alone; all three written", "groupwise-all.ini",
       [](GroupWiseSetup& l, Gateway&) {
         EXPECT_FALSE(l.visibleSystem);
         EXPECT_FALSE(l.visibleDomain);
         EXPECT_TRUE(l.visiblePostOffice);
         EXPECT_TRUE(l.uniquePostOffices);
         EXPECT_TRUE(l.extraAddress);
         l.visibleSystem = l.visibleDomain = true;
         l.apiDir = "G:\\API\\NEW\\\\";
       }},
      {"not unique: DomainInAddress ON, ExtraQORAddress left alone", "groupwise-not-unique.ini",
       [](GroupWiseSetup& l, Gateway&) {
         l.uniquePostOffices = false;
         l.extraAddress = false;
         l.visiblePostOffice = false;
         // The stored value opened with the post-office box alone, so after these two changes just
         // the domain box is ticked and the visibility value is "Domain".
         l.visibleDomain = true;
       }},
  });
}

}  // namespace
}  // namespace qor::admin::setup
